// The dependent studies of one study: which of the owner's values each dependant takes and under which
// of its input names it receives it. Rows keep the order of adding and are never taken off; the list
// holds its studies strongly. Value names compare exactly here (case counts). Used by the study
// foundation, the input study and any other publisher of study values. User-interface thread only.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "studies/framework/Inlining.h"
#include "studies/framework/PassScope.h"
#include "studies/framework/ReusedEventRecord.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class Study;
class StudyBase;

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
        if (takes(key, output)) notifyRows(key, ev, output);
    }
    // library-only: notify for a raw value of the output-th name (no source, bar number 0, bar start time
    // 0), built straight into the working record.
    void notifyRaw(platform::LibraryKey key, int32_t output, const platform::Variant& value, platform::Date timestamp) {
        if (takes(key, output)) notifyRawRows<false>(output, value, timestamp);
    }
    // library-only: notifyRaw from a deliverer that has a delivery under way (a PassScope of its own),
    // which holds every study the list reaches.
    void notifyRawInPass(platform::LibraryKey key, int32_t output, const platform::Variant& value,
                         platform::Date timestamp) {
        if (takes(key, output)) notifyRawRows<true>(output, value, timestamp);
    }
    // library-only: notify(ev, output) for an output that a row is known to take.
    INDICORE_INLINING(always) void notifyTaken(platform::LibraryKey key, const StudyValueEvent& ev, int32_t output) {
        notifyRows(key, ev, output);
    }
    // library-only: whether any row takes the output-th value.
    bool takes(platform::LibraryKey, int32_t output) const { return taken_.test(output); }
    // library-only: moves on whenever the rows or the outputs change, and with them what soleTaker says.
    uint64_t version(platform::LibraryKey) const noexcept { return version_; }
    // library-only: a counter this list moves on together with its version, shared with the listeners
    // list of the same outputs, so that a publisher sees a change of either in one compare.
    void shareVersion(platform::LibraryKey, std::shared_ptr<uint64_t> counter) { sharedVersion_ = std::move(counter); }
    // library-only: the base study of the one row that takes the output-th value, when no other does
    // (and no row's name is matched on each value), with the input name it receives it under; else
    // nothing. The name refers to the row, and both hold while the version stays.
    Study* soleTaker(platform::LibraryKey, int32_t output, const KnownName*& inputName) const noexcept {
        if (static_cast<size_t>(output) >= dispatch_.size()) return nullptr;
        const Dispatch& dispatch = dispatchOf(output);
        if (!dispatch.sole) return nullptr;
        inputName = &routes_[dispatch.first].inputName;
        return routes_[dispatch.first].study;
    }
    int32_t numberOfBarsRequired();
    void notifyValueTicksize(const std::string& valueName, double tickSize);

    int32_t count() const { return static_cast<int32_t>(rows_.size()); }
    // Whether what the list keeps for its passes still says what its rows say: each row matched to the
    // output its value name names, each output marked taken exactly when a row takes it, and each
    // output's routes the rows that take it, in the order a pass visits them, with their studies, input
    // names and places to go on from. Worked out again from the rows, so it costs as much as a change of
    // the list; the checked build asks it after every change.
    bool verify() const;
    // library-only: whether no row was ever added (rows are never taken off).
    bool empty(platform::LibraryKey) const noexcept { return rows_.empty(); }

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
    // Per output: the rows that take it, in the order a pass visits them (a row taking it both as the
    // default value and by position appears twice), when each takes it by position or as the default
    // value alone (no row's value name is ambiguous); set again whenever rows or outputs change, which
    // also moves version_ on. A pass walks the list while the version stays; should a receiver change
    // the rows or outputs meanwhile, the rest of the pass goes row by row as the general one does.
    struct Route {
        Study* study = nullptr;
        StudyBase* numbers = nullptr; // the study, when it takes Double values as they are
        KnownName inputName;
        // Where a pass goes on, row by row, when the list is made again during this route's call: the
        // row to go on from and whether that row's plain delivery is still to come, in one word, so that
        // a pass reads it before each call in one load.
        uint64_t resume = 0;
        static constexpr uint64_t resumeOf(uint32_t row, bool asDefault) noexcept {
            return uint64_t{asDefault} << 32 | (asDefault ? row : row + 1);
        }
        static constexpr uint32_t resumeRow(uint64_t resume) noexcept { return static_cast<uint32_t>(resume); }
        static constexpr bool resumeAfterDefault(uint64_t resume) noexcept { return (resume >> 32) != 0; }
    };
    struct Dispatch {
        uint32_t first = 0; // in routes_
        uint32_t end = 0;
        bool listed = false;        // no list: the rows are matched one by one
        bool isDefaultName = false; // the output's name is the default value name
        bool sole = false;          // listed, with one route
        bool numbers = false;       // listed, every route's study taking Double values as they are
    };
    // Whether a row takes the output-th value, whose name is *valueName (nothing: the output's own name).
    // The output's being the default value is taken as the pass starts, the rows' own matches on each
    // visit.
    struct Match {
        const Studies* list;
        int32_t output;
        const std::string* valueName;
        bool isDefaultName;
        bool operator()(const Row& row, bool asDefault) const {
            if (asDefault) return isDefaultName && row.isDefault;
            if (row.output != kAmbiguous) return row.output == output;
            // Looked up by position each time: a receiver may add outputs meanwhile.
            return row.valueName == (valueName ? *valueName : list->outputs_[static_cast<size_t>(output)]);
        }
    };

    void append(const std::shared_ptr<indicore::Study>& study, const std::string& valueName,
                const std::string& inputName);
    int32_t outputOf(const std::string& valueName) const;
    void matchOutputs();
    void markTaken(const Row& row);
    void listRoutes();
    void listRoutesAgain();
    Match match(int32_t output, const std::string* valueName) const {
        return Match{this, output, valueName, isDefaultOutput_[static_cast<size_t>(output)] != 0};
    }
    // Read before the study is called: a receiver may change the table.
    const Dispatch& dispatchOf(int32_t output) const noexcept { return dispatch_[static_cast<size_t>(output)]; }
    static void copyForDelivery(platform::LibraryKey key, StudyValueEvent& record, const StudyValueEvent& ev);
    INDICORE_INLINING(always) void notifyRows(platform::LibraryKey key, const StudyValueEvent& ev, int32_t output);
    INDICORE_INLINING(never) void notifyRowsInGeneral(const StudyValueEvent& ev, int32_t output);
    // InPass: the caller has a delivery under way, which need not be asked for.
    template <bool InPass>
    INDICORE_INLINING(always)
    void notifyRawRows(int32_t output, const platform::Variant& value, platform::Date timestamp);
    INDICORE_INLINING(never)
    void notifyRawRowsInGeneral(int32_t output, const platform::Variant& value, platform::Date timestamp);
    INDICORE_INLINING(never)
    void notifyRawRowsListed(int32_t output, const platform::Variant& value, platform::Date timestamp);
    // notifyRawRowsListed for a Double, inside a delivery, to an output whose every route takes numbers.
    INDICORE_INLINING(never)
    void notifyRawNumbers(int32_t output, const Dispatch& dispatch, const platform::Variant& value,
                          platform::Date timestamp);
    static void fillRaw(StudyValueEvent& record, const platform::Variant& value, platform::Date timestamp);
    // The route's study gets the working record under the route's input name.
    void deliverTo(const Route& route, StudyValueEvent& record);
    // The same for a raw value: a study that takes numbers gets a Double without the record's name set.
    INDICORE_INLINING(always) inline void deliverRawTo(const Route& route, StudyValueEvent& record);
    // The rows that take the output-th value, whose name is *valueName (nothing: the output's own name),
    // each get the working record that fill sets up.
    template <class Fill> void notifyOutput(int32_t output, const std::string* valueName, Fill&& fill);
    // Each route of the output's list gets the record that fill sets up, by give (the output's name is
    // *valueName, as for notifyOutput).
    template <class Fill, class DeliverTo>
    void deliverListed(int32_t output, const std::string* valueName, const Dispatch& dispatch, Fill&& fill,
                       DeliverTo&& give);
    // Row by row from row on (from its plain delivery when afterDefault), up to count.
    template <class Takes>
    void deliverFrom(StudyValueEvent& working, size_t row, bool afterDefault, size_t count, Takes&& takes);
    // Rows before first take nothing of this value.
    template <class Takes> void deliver(StudyValueEvent& working, size_t first, size_t count, Takes&& takes) {
        deliverFrom(working, first, false, count, std::forward<Takes>(takes));
    }

    std::string defaultValueName_;
    std::vector<Row> rows_;
    std::vector<std::string> outputs_;
    // Per output: whether its name is the default value name, and whether a row takes it.
    std::vector<char> isDefaultOutput_;
    TakenOutputs taken_;
    std::vector<Dispatch> dispatch_;
    std::vector<Route> routes_;
    uint64_t version_ = 0;
    std::shared_ptr<uint64_t> sharedVersion_;
    // Reused by notify so that a warm pass allocates nothing; a nested pass uses a copy of its own.
    ReusedEventRecord working_;
};

// The raw values of an input study, inline: they are on the path of every value.
template <bool InPass>
inline void Studies::notifyRawRows(int32_t output, const platform::Variant& value, platform::Date timestamp) {
    // Most outputs that feed anything feed rows that take them by position alone.
    const Dispatch& dispatch = dispatchOf(output);
    if (!dispatch.listed || !working_.idle()) [[unlikely]] {
        notifyRawRowsInGeneral(output, value, timestamp);
        return;
    }
    if (dispatch.end - dispatch.first != 1) {
        // Inside a delivery (which holds every study the list reaches) a Double goes to studies that all
        // take numbers without asking, study by study, what the record holds or whether a delivery is
        // under way.
        if (dispatch.numbers && value.VarType() == platform::vbDouble && (InPass || PassScope::active())) [[likely]]
            notifyRawNumbers(output, dispatch, value, timestamp);
        else
            notifyRawRowsListed(output, value, timestamp);
        return;
    }
    ReusedEventRecord::Use use(working_);
    StudyValueEvent& record = use.record();
    fillRaw(record, value, timestamp);
    deliverTo(routes_[dispatch.first], record);
}

// The values a study publishes to its dependants, inline for the common case: one row takes the output.
inline void Studies::notifyRows(platform::LibraryKey key, const StudyValueEvent& ev, int32_t output) {
    const Dispatch& dispatch = dispatchOf(output);
    if (!dispatch.sole || !working_.idle()) [[unlikely]] {
        notifyRowsInGeneral(ev, output);
        return;
    }
    ReusedEventRecord::Use use(working_);
    StudyValueEvent& record = use.record();
    copyForDelivery(key, record, ev);
    deliverTo(routes_[dispatch.first], record);
}

// The working copy names the same publisher as ev, which outlives the delivery; its value name is set
// for each row before the row's study receives it.
inline void Studies::copyForDelivery(platform::LibraryKey key, StudyValueEvent& record, const StudyValueEvent& ev) {
    record.source.borrow(key, ev.source);
    record.value = ev.value;
    record.timestamp = ev.timestamp;
    record.barNumber = ev.barNumber;
    record.barStartTime = ev.barStartTime;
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
