#include "studies/framework/Studies.h"

#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"

namespace indicore {

namespace {
const char* const kSource = "Indicore25.Studies::addEx";
}

Studies::Studies() {
    rows_.reserve(11);
}

void Studies::append(const std::shared_ptr<indicore::Study>& study, const std::string& valueName,
                     const std::string& inputName) {
    if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.size() + 10);
    rows_.push_back(
        Row{study, study->baseStudy(), valueName, inputName, outputOf(valueName), valueName == DefaultValueName});
    markTaken(rows_.back());
    findSoleRows();
}

void Studies::findSoleRows() {
    for (auto& route : nearRoutes_)
        route = Route{};
    farRoutes_.assign(outputs_.size() > kNearRoutes ? outputs_.size() - kNearRoutes : 0, Route{});
    for (size_t i = 0; i < outputs_.size(); ++i) {
        int32_t sole = -1;
        bool plain = true;
        for (size_t r = 0; r < rows_.size() && plain; ++r) {
            const Row& row = rows_[r];
            const bool asDefault = row.isDefault && isDefaultOutput_[i];
            if (row.output == kAmbiguous || asDefault) plain = false;
            if (row.output != static_cast<int32_t>(i) || !plain) continue;
            if (sole >= 0) plain = false;
            sole = static_cast<int32_t>(r);
        }
        if (!plain || sole < 0) continue;
        const Row& row = rows_[static_cast<size_t>(sole)];
        (i < kNearRoutes ? nearRoutes_[i] : farRoutes_[i - kNearRoutes]) =
            Route{row.baseStudy.get(), KnownName(row.inputName)};
    }
}

void Studies::markTaken(const Row& row) {
    for (size_t i = 0; i < taken_.size(); ++i)
        if (row.output == kAmbiguous || row.output == static_cast<int32_t>(i) || (row.isDefault && isDefaultOutput_[i]))
            taken_.set(i);
}

int32_t Studies::outputOf(const std::string& valueName) const {
    int32_t found = kNoOutput;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (outputs_[i] != valueName) continue;
        if (found != kNoOutput) return kAmbiguous;
        found = static_cast<int32_t>(i);
    }
    return found;
}

void Studies::matchOutputs() {
    for (auto& row : rows_)
        row.output = outputOf(row.valueName);
    isDefaultOutput_.assign(outputs_.size(), 0);
    for (size_t i = 0; i < outputs_.size(); ++i)
        isDefaultOutput_[i] = outputs_[i] == defaultValueName_;
    taken_.reset(outputs_.size());
    for (const auto& row : rows_)
        markTaken(row);
    findSoleRows();
}

void Studies::defaultValueName(const std::string& value) {
    defaultValueName_ = value;
    matchOutputs();
}

void Studies::outputs(platform::LibraryKey, const std::vector<std::string>& names) {
    outputs_ = names;
    matchOutputs();
}

void Studies::add(const std::shared_ptr<indicore::Study>& Study, const std::vector<std::string>& valueNames) {
    if (!Study) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Indicore25.Studies::add");
    auto inputs = Study->StudyDefinition()->StudyInputDefinitions();
    for (size_t i = 0; i < valueNames.size(); ++i) {
        if (valueNames[i].empty()) continue;
        append(Study, valueNames[i], inputs->Item(static_cast<int32_t>(i + 1))->name());
    }
}

void Studies::addEx(const std::shared_ptr<indicore::Study>& Study, const std::vector<std::string>& valueNames,
                    const std::vector<std::string>& notifyNames) {
    if (!Study) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, kSource);
    for (size_t i = 0; i < valueNames.size(); ++i) {
        if (valueNames[i].empty()) continue;
        if (i >= notifyNames.size()) platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, kSource);
        append(Study, valueNames[i], notifyNames[i]);
    }
}

template <class Fill> void Studies::notifyOutput(int32_t output, const std::string* valueName, Fill&& fill) {
    // Most outputs that feed anything feed one row that takes them by position alone.
    if (const Route& route = soleRoute(output); route.study && working_.idle()) [[likely]] {
        ReusedEventRecord::Use use(working_);
        StudyValueEvent& record = use.record();
        fill(record);
        deliverTo(route, record);
        return;
    }
    const size_t count = rows_.size();
    const bool isDefaultName = isDefaultOutput_[static_cast<size_t>(output)] != 0;
    // Most outputs of a study feed no dependant: then there is no record to set up.
    size_t first = 0;
    while (first < count && rows_[first].output != output && rows_[first].output != kAmbiguous &&
           !(isDefaultName && rows_[first].isDefault))
        ++first;
    if (first == count) return;
    working_.pass(std::forward<Fill>(fill), [&](StudyValueEvent& record) {
        deliver(record, first, count, [&](const Row& row, bool asDefault) {
            if (asDefault) return isDefaultName && row.isDefault;
            if (row.output != kAmbiguous) return row.output == output;
            // Looked up by position each time: a receiver may add outputs meanwhile.
            return row.valueName == (valueName ? *valueName : outputs_[static_cast<size_t>(output)]);
        });
    });
}

template <class Takes> void Studies::deliver(StudyValueEvent& working, size_t first, size_t count, Takes&& takes) {
    for (size_t i = first; i < count; ++i) {
        // Rows are never removed, so a row's study outlives a reallocation of the table during the call.
        if (takes(rows_[i], true)) {
            if (!sameName(working.valueName, rows_[i].inputName)) working.valueName = rows_[i].inputName;
            rows_[i].baseStudy->notify(working);
        }
        if (takes(rows_[i], false)) {
            if (!sameName(working.valueName, rows_[i].inputName)) working.valueName = rows_[i].inputName;
            rows_[i].baseStudy->notify(working);
        }
    }
}

void Studies::notifyRawRowsInGeneral(int32_t output, const platform::Variant& value, platform::Date timestamp) {
    notifyOutput(output, nullptr, [&](StudyValueEvent& record) { fillRaw(record, value, timestamp); });
}

// The working copy names the same publisher as ev, which outlives the delivery; its value name is set
// for each row before the row's study receives it.
void Studies::copyForDelivery(StudyValueEvent& record, const StudyValueEvent& ev) {
    record.source.borrow(platform::libraryKey, ev.source);
    record.value = ev.value;
    record.timestamp = ev.timestamp;
    record.barNumber = ev.barNumber;
    record.barStartTime = ev.barStartTime;
}

void Studies::notify(const StudyValueEvent& ev) {
    const size_t count = rows_.size();
    if (count == 0) return;
    const bool isDefaultName = ev.valueName == defaultValueName_;
    working_.pass([&](StudyValueEvent& record) { copyForDelivery(record, ev); },
                  [&](StudyValueEvent& record) {
                      deliver(record, 0, count, [&](const Row& row, bool asDefault) {
                          return asDefault ? isDefaultName && row.isDefault : row.valueName == ev.valueName;
                      });
                  });
}

void Studies::notifyRows(const StudyValueEvent& ev, int32_t output) {
    notifyOutput(output, &ev.valueName, [&](StudyValueEvent& record) { copyForDelivery(record, ev); });
}

int32_t Studies::numberOfBarsRequired() {
    int32_t result = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int32_t n = rows_[i].study->numberOfBarsRequired();
        if (n > result) result = n;
    }
    return result;
}

void Studies::notifyValueTicksize(const std::string& valueName, double tickSize) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].valueName == valueName) rows_[i].study->setInputTicksize(rows_[i].inputName, tickSize);
    }
}

} // namespace indicore
