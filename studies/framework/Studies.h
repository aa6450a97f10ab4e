// The dependent studies of one study: which of the owner's values each dependant takes and under which
// of its input names it receives it. Rows keep the order of adding and are never taken off; the list
// holds its studies strongly. Value names compare exactly here (case counts). Used by the study
// foundation, the input study and any other publisher of study values. User-interface thread only.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "studies/framework/ReusedEventRecord.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class Study;

class Studies : public platform::Object {
public:
    Studies();

    // The value name that rows for "$DEFAULT" are matched against; empty until a client sets it.
    void defaultValueName(const std::string& value);

    // Appends a row per non-empty value name, the i-th received under Study's i-th input name. Fails at
    // the first position without an input definition; the rows appended before it stay.
    void add(const std::shared_ptr<indicore::Study>& Study, const std::vector<std::string>& valueNames);
    // As add, with the input name of position i given as notifyNames[i].
    void addEx(const std::shared_ptr<indicore::Study>& Study, const std::vector<std::string>& valueNames,
               const std::vector<std::string>& notifyNames);
    // Delivers ev to the base study of every row that takes it, renamed to the row's input name. One
    // working copy of ev serves every row; rows added meanwhile are not visited in this pass.
    void notify(const StudyValueEvent& ev);
    // library-only: the names of the owner's values, in order, so that each row is matched to the value
    // it takes once, when it is added (or when the names change), rather than by name on every value.
    void outputs(platform::LibraryKey, const std::vector<std::string>& names);
    // library-only: notify for an event whose valueName is the output-th of those names.
    void notify(platform::LibraryKey key, const StudyValueEvent& ev, int32_t output) {
        if (takes(key, output)) notifyRows(ev, output);
    }
    // library-only: notify for a raw value of the output-th name (no source, bar number 0, bar start time
    // 0), built straight into the working record.
    void notifyRaw(platform::LibraryKey key, int32_t output, const platform::Variant& value, platform::Date timestamp) {
        if (takes(key, output)) notifyRawRows(output, value, timestamp);
    }
    // library-only: notify(ev, output) for an output that a row is known to take.
    void notifyTaken(platform::LibraryKey, const StudyValueEvent& ev, int32_t output) { notifyRows(ev, output); }
    // library-only: whether any row takes the output-th value.
    bool takes(platform::LibraryKey, int32_t output) const { return taken_.test(output); }
    int32_t numberOfBarsRequired();
    void notifyValueTicksize(const std::string& valueName, double tickSize);

    int32_t count() const { return static_cast<int32_t>(rows_.size()); }

private:
    // What a row's value name matches among the outputs: none, one (its position), or more than one, in
    // which case the names are compared on each value.
    static constexpr int32_t kNoOutput = -1;
    static constexpr int32_t kAmbiguous = -2;
    struct Row {
        std::shared_ptr<indicore::Study> study;
        std::shared_ptr<indicore::Study> baseStudy;
        std::string valueName;
        std::string inputName;
        int32_t output = kNoOutput;
        bool isDefault = false; // the value name is "$DEFAULT"
    };
    void append(const std::shared_ptr<indicore::Study>& study, const std::string& valueName,
                const std::string& inputName);
    int32_t outputOf(const std::string& valueName) const;
    void matchOutputs();
    void markTaken(const Row& row);
    void findSoleRows();
    static void copyForDelivery(StudyValueEvent& record, const StudyValueEvent& ev);
    void notifyRows(const StudyValueEvent& ev, int32_t output);
    [[gnu::always_inline]] void notifyRawRows(int32_t output, const platform::Variant& value, platform::Date timestamp);
    [[gnu::noinline]] void notifyRawRowsInGeneral(int32_t output, const platform::Variant& value,
                                                  platform::Date timestamp);
    static void fillRaw(StudyValueEvent& record, const platform::Variant& value, platform::Date timestamp);
    struct Route;
    // The route's study gets the working record under the route's input name.
    void deliverTo(const Route& route, StudyValueEvent& record);
    // The rows that take the output-th value, whose name is *valueName (nothing: the output's own name),
    // each get the working record that fill sets up.
    template <class Fill> void notifyOutput(int32_t output, const std::string* valueName, Fill&& fill);
    // Rows before first take nothing of this value.
    template <class Takes> void deliver(StudyValueEvent& working, size_t first, size_t count, Takes&& takes);

    std::string defaultValueName_;
    std::vector<Row> rows_;
    std::vector<std::string> outputs_;
    // Per output: whether its name is the default value name, and whether a row takes it.
    std::vector<char> isDefaultOutput_;
    TakenOutputs taken_;
    // Per output: the one row that takes it, when that row takes it by position alone (not as the
    // default value, not by an ambiguous name): its study and input name, set again whenever rows or
    // outputs change; else no study. The first outputs' routes are held in the list itself: one load
    // fewer on the way to the study.
    struct Route {
        Study* study = nullptr;
        KnownName inputName;
    };
    static constexpr size_t kNearRoutes = 4;
    // Read before the study is called: a receiver may change the table.
    const Route& soleRoute(int32_t output) const noexcept {
        const auto at = static_cast<size_t>(output);
        return at < kNearRoutes ? nearRoutes_[at] : farRoutes_[at - kNearRoutes];
    }
    Route nearRoutes_[kNearRoutes];
    std::vector<Route> farRoutes_;
    // Reused by notify so that a warm pass allocates nothing; a nested pass uses a copy of its own.
    ReusedEventRecord working_;
};

// The raw values of an input study, inline: they are on the path of every value.
inline void Studies::notifyRawRows(int32_t output, const platform::Variant& value, platform::Date timestamp) {
    // Most outputs that feed anything feed one row that takes them by position alone.
    const Route& route = soleRoute(output);
    if (!route.study || !working_.idle()) [[unlikely]] {
        notifyRawRowsInGeneral(output, value, timestamp);
        return;
    }
    ReusedEventRecord::Use use(working_);
    StudyValueEvent& record = use.record();
    fillRaw(record, value, timestamp);
    deliverTo(route, record);
}

inline void Studies::fillRaw(StudyValueEvent& record, const platform::Variant& value, platform::Date timestamp) {
    // The record names no source: a pass leaves none behind.
    record.value = value;
    record.timestamp = timestamp;
    record.barNumber = 0;
    record.barStartTime = 0;
}

inline void Studies::deliverTo(const Route& route, StudyValueEvent& record) {
    // Rows are never removed, so the row's study outlives a change of the table during the call (the
    // route is not looked at again).
    if (!route.inputName.isIn(record.valueName)) [[unlikely]]
        record.valueName = route.inputName.name();
    route.study->notify(record);
}

} // namespace indicore
