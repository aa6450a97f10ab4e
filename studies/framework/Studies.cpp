/*
 * Keeps a table of dependent studies and hands each published value to the rows that take it.
 * Adding a row, or changing the output names or the default value name, matches rows to outputs by
 * position and rebuilds a flat route list, moving a version number on. A delivery fills one
 * working record and walks the output's routes. It falls back to visiting rows one by one when a
 * row's name is ambiguous, the record is already in use, or the version moves during a call.
 * Receivers may therefore add rows or publish back into the list in the middle of a delivery.
 */
#include "studies/framework/Studies.h"

#include "platform/Check.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyBase.h"
#include "studies/framework/StudyDefinition.h"

namespace indicore {

namespace {
const char* const kSource = "Indicore25.Studies::addEx";
}

// Room for the first rows is set aside here; append then grows the table in steps of ten.
Studies::Studies() {
    rows_.reserve(11);
}

// The base study is looked up once, here, and deliveries go to it, while the bar count and tick
// size calls use the study itself. The caller has already ruled out a null study.
void Studies::append(const std::shared_ptr<indicore::Study>& study, const std::string& valueName,
                     const std::string& inputName) {
    if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.size() + 10);
    rows_.push_back(
        Row{study, study->baseStudy(), valueName, inputName, outputOf(valueName), valueName == DefaultValueName});
    // Marking only the new row is enough, because rows are never taken off and the outputs have
    // not changed. It has to come before listRoutes, whose check compares the taken marks with the
    // rows.
    markTaken(rows_.back());
    listRoutes();
}

void Studies::listRoutes() {
    // Every change of the rows or the outputs ends here: a pass under way sees it by the version.
    const uint64_t before = version_;
    // Without a shared counter both sides of the later comparison are skipped, so zero is only a
    // placeholder.
    const uint64_t sharedBefore = sharedVersion_ ? *sharedVersion_ : 0;
    listRoutesAgain();
    TK_CHECK(version_ != before && (!sharedVersion_ || *sharedVersion_ != sharedBefore));
    TK_CHECK(verify());
}

// Clears every dispatch entry to unlisted before anything else, so that the early return for an
// ambiguous row leaves no routes and sends every output through the row-by-row pass. Appending may
// also have moved the rows, so the routes are built afresh from where the rows are now.
void Studies::listRoutesAgain() {
    ++version_;
    if (sharedVersion_) ++*sharedVersion_;
    dispatch_.assign(outputs_.size(), Dispatch{});
    routes_.clear();
    // A row matched by name on each value may take any output: then no output is listed.
    for (const Row& row : rows_)
        if (row.output == kAmbiguous) return;
    // Routes of one output lie next to each other in routes_. With outputs A and B and rows taking
    // A, B, A, the routes of A fill positions 0 to 2 (end excluded) and B gets 2 to 3, which makes
    // B's entry sole.
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const auto first = static_cast<uint32_t>(routes_.size());
        for (size_t r = 0; r < rows_.size(); ++r) {
            const Row& row = rows_[r];
            auto* base = dynamic_cast<StudyBase*>(row.baseStudy.get());
            StudyBase* numbers = base && base->takesNumbers(platform::libraryKey) ? base : nullptr;
            // The default match is listed before the plain one, the order in which deliverFrom
            // offers a row. For row 3 the default route resumes at row 3 with its plain delivery
            // still to come, and the plain route resumes at row 4.
            if (row.isDefault && isDefaultOutput_[i])
                routes_.push_back(Route{row.baseStudy.get(), numbers, KnownName(row.inputName),
                                        Route::resumeOf(static_cast<uint32_t>(r), true)});
            if (row.output == static_cast<int32_t>(i))
                routes_.push_back(Route{row.baseStudy.get(), numbers, KnownName(row.inputName),
                                        Route::resumeOf(static_cast<uint32_t>(r), false)});
        }
        const auto end = static_cast<uint32_t>(routes_.size());
        // An output that no row takes is still listed, with first equal to end; starting from that
        // test keeps its numbers flag false.
        bool numbers = end != first;
        for (uint32_t r = first; r < end; ++r)
            numbers = numbers && routes_[r].numbers;
        dispatch_[i] = Dispatch{first, end, true, isDefaultOutput_[i] != 0, end - first == 1, numbers};
    }
}

// Works each match out again by name instead of trusting the stored positions, then compares the
// stored tables with the result.
bool Studies::verify() const {
    if (isDefaultOutput_.size() != outputs_.size() || taken_.size() != outputs_.size() ||
        dispatch_.size() != outputs_.size())
        return false;
    bool ambiguous = false;
    for (const Row& row : rows_) {
        if (row.output != outputOf(row.valueName) || row.isDefault != (row.valueName == DefaultValueName)) return false;
        ambiguous = ambiguous || row.output == kAmbiguous;
    }
    // Runs on across all outputs, so each output's routes must begin where the previous one's
    // ended and none may be left over. With an ambiguous row it stays 0, which requires routes_ to
    // be empty.
    size_t listed = 0;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const auto output = static_cast<int32_t>(i);
        const bool isDefaultName = outputs_[i] == defaultValueName_;
        if ((isDefaultOutput_[i] != 0) != isDefaultName) return false;
        bool taken = false;
        for (const Row& row : rows_)
            taken = taken || row.output == kAmbiguous || row.output == output || (row.isDefault && isDefaultName);
        if (taken_.test(output) != taken) return false;
        const Dispatch& dispatch = dispatch_[i];
        // A row matched by name on each value leaves every output unlisted.
        if (ambiguous) {
            if (dispatch.listed) return false;
            continue;
        }
        if (!dispatch.listed || dispatch.first != listed || dispatch.isDefaultName != isDefaultName) return false;
        bool numbers = true;
        for (size_t r = 0; r < rows_.size(); ++r) {
            const Row& row = rows_[r];
            for (const bool asDefault : {true, false}) {
                if (asDefault ? !(row.isDefault && isDefaultName) : row.output != output) continue;
                if (listed >= dispatch.end || listed >= routes_.size()) return false;
                const Route& route = routes_[listed++];
                auto* base = dynamic_cast<StudyBase*>(row.baseStudy.get());
                StudyBase* const takesNumbers = base && base->takesNumbers(platform::libraryKey) ? base : nullptr;
                if (route.study != row.baseStudy.get() || route.numbers != takesNumbers ||
                    route.inputName.name() != row.inputName ||
                    route.resume != Route::resumeOf(static_cast<uint32_t>(r), asDefault))
                    return false;
                numbers = numbers && takesNumbers;
            }
        }
        if (dispatch.end != listed || dispatch.sole != (dispatch.end - dispatch.first == 1) ||
            dispatch.numbers != (numbers && dispatch.end != dispatch.first))
            return false;
    }
    return listed == routes_.size();
}

// Only sets marks and never clears them, so matchOutputs resets them first. A row without an
// output holds -1, which equals no position, and can mark an output only as the default value.
void Studies::markTaken(const Row& row) {
    for (size_t i = 0; i < taken_.size(); ++i)
        if (row.output == kAmbiguous || row.output == static_cast<int32_t>(i) || (row.isDefault && isDefaultOutput_[i]))
            taken_.set(i);
}

// Stops at the second match. With outputs Close, High, Close, the name High gives 1, Close gives
// kAmbiguous and Low gives kNoOutput.
int32_t Studies::outputOf(const std::string& valueName) const {
    int32_t found = kNoOutput;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (outputs_[i] != valueName) continue;
        if (found != kNoOutput) return kAmbiguous;
        found = static_cast<int32_t>(i);
    }
    return found;
}

// The order matters: markTaken reads the rows' positions and the default flags, and listRoutes
// reads all of these. Every row is matched again because a new list of names can shift any
// position.
void Studies::matchOutputs() {
    for (auto& row : rows_)
        row.output = outputOf(row.valueName);
    isDefaultOutput_.assign(outputs_.size(), 0);
    for (size_t i = 0; i < outputs_.size(); ++i)
        isDefaultOutput_[i] = outputs_[i] == defaultValueName_;
    taken_.reset(outputs_.size());
    for (const auto& row : rows_)
        markTaken(row);
    listRoutes();
}

// May be called before or after outputs: each stores its part and matches everything again, so the
// result is the same in either order.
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
        // Item counts from 1 while the vector counts from 0. An empty name skips its input without
        // shifting the later ones: an empty name followed by High puts High under the second
        // input.
        append(Study, valueNames[i], inputs->Item(static_cast<int32_t>(i + 1))->name());
    }
}

void Studies::addEx(const std::shared_ptr<indicore::Study>& Study, const std::vector<std::string>& valueNames,
                    const std::vector<std::string>& notifyNames) {
    if (!Study) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, kSource);
    for (size_t i = 0; i < valueNames.size(); ++i) {
        if (valueNames[i].empty()) continue;
        // Checked only for a non-empty value name, so notifyNames may be shorter when the
        // remaining value names are empty. Rows appended before the error stay.
        if (i >= notifyNames.size()) platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, kSource);
        append(Study, valueNames[i], notifyNames[i]);
    }
}

inline void Studies::deliverRawTo(const Route& route, StudyValueEvent& record) {
    // The value as the record holds it now: an earlier row's study may have changed it.
    if (StudyBase* const numbers = route.numbers; numbers && record.value.VarType() == platform::vbDouble) {
        numbers->notifyNumber(platform::libraryKey, platform::CDbl(record.value), record);
        return;
    }
    deliverTo(route, record);
}

// Needs a listed output and an idle working record, which the callers check. The dispatch fields
// are copied first because dispatch refers into a table that a receiver can cause to be rebuilt.
template <class Fill, class DeliverTo>
void Studies::deliverListed(int32_t output, const std::string* valueName, const Dispatch& dispatch, Fill&& fill,
                            DeliverTo&& give) {
    const uint32_t first = dispatch.first;
    const uint32_t end = dispatch.end;
    if (first == end) return;
    const bool isDefaultName = dispatch.isDefaultName;
    // As the general pass: rows added meanwhile are not visited.
    const size_t count = rows_.size();
    const uint64_t version = version_;
    // Holding the record makes it busy, so a receiver publishing back into this list is sent to
    // the general pass with a record of its own.
    ReusedEventRecord::Use use(working_);
    StudyValueEvent& record = use.record();
    fill(record);
    for (uint32_t i = first; i < end; ++i) {
        // Read before the call: the list may be made again during it.
        const uint64_t resume = routes_[i].resume;
        give(routes_[i], record);
        // Once the version has moved, routes_ may have been refilled and its positions mean
        // nothing; row numbers still hold. If the call was row 2's default delivery, the pass goes
        // on with row 2's plain one, then row 3.
        if (version_ != version) [[unlikely]] {
            // The rest of the pass row by row, with the match the pass started with.
            deliverFrom(record, Route::resumeRow(resume), Route::resumeAfterDefault(resume), count,
                        Match{this, output, valueName, isDefaultName});
            return;
        }
    }
}

template <class Fill> void Studies::notifyOutput(int32_t output, const std::string* valueName, Fill&& fill) {
    // Most outputs that feed anything feed rows that take them by position alone.
    if (const Dispatch& dispatch = dispatchOf(output); dispatch.listed && working_.idle()) [[likely]] {
        deliverListed(output, valueName, dispatch, std::forward<Fill>(fill),
                      [this](const Route& route, StudyValueEvent& record) { this->deliverTo(route, record); });
        return;
    }
    // Reached when the output is unlisted or a pass is already running on this list.
    const Match takes = match(output, valueName);
    const size_t count = rows_.size();
    // Most outputs of a study feed no dependant: then there is no record to set up.
    size_t first = 0;
    while (first < count && !takes(rows_[first], true) && !takes(rows_[first], false))
        ++first;
    if (first == count) return;
    working_.pass(std::forward<Fill>(fill),
                  [&](StudyValueEvent& record) { deliverFrom(record, first, false, count, takes); });
}

// Rows are reached by index on every visit, since a receiver that adds rows can move the table.
// Whether a row takes the value is asked just before its own call.
template <class Takes>
void Studies::deliverFrom(StudyValueEvent& working, size_t row, bool afterDefault, size_t count, Takes&& takes) {
    // Rows are never removed, so a row's study outlives a reallocation of the table during the call.
    auto offer = [&](size_t i, bool asDefault) {
        if (!takes(rows_[i], asDefault)) return;
        // Compared with what the record holds now, so the name is copied only when it differs,
        // even if an earlier receiver changed it.
        if (!sameName(working.valueName, rows_[i].inputName)) working.valueName = rows_[i].inputName;
        rows_[i].baseStudy->notify(working);
    };
    size_t i = row;
    // Finishes a row whose default delivery is already done. From row 2 with a count of 4, this
    // offers row 2 plainly, then the loop offers row 3 as default and plainly.
    if (afterDefault && i < count) offer(i++, false);
    for (; i < count; ++i) {
        offer(i, true);
        offer(i, false);
    }
}

void Studies::notifyRawRowsInGeneral(int32_t output, const platform::Variant& value, platform::Date timestamp) {
    notifyOutput(output, nullptr, [&](StudyValueEvent& record) { fillRaw(record, value, timestamp); });
}

void Studies::notifyRawRowsListed(int32_t output, const platform::Variant& value, platform::Date timestamp) {
    deliverListed(
        output, nullptr, dispatchOf(output), [&](StudyValueEvent& record) { fillRaw(record, value, timestamp); },
        [this](const Route& route, StudyValueEvent& record) { deliverRawTo(route, record); });
}

// The caller has made sure that the value is a Double, every route takes numbers, the record is
// idle and a delivery is under way. The record's value name is not set on this path.
void Studies::notifyRawNumbers(int32_t output, const Dispatch& dispatch, const platform::Variant& value,
                               platform::Date timestamp) {
    // As deliverListed, walking the routes by pointer: they stay where they are while the version holds.
    const uint32_t first = dispatch.first;
    const uint32_t end = dispatch.end;
    // The loop below calls before it tests, so an empty range must not reach it.
    if (first == end) return;
    const bool isDefaultName = dispatch.isDefaultName;
    const size_t count = rows_.size();
    const uint64_t version = version_;
    // The value is read before anything is delivered; the studies are handed the record as constant, so
    // it holds that Double throughout.
    const double number = platform::CDbl(value);
    ReusedEventRecord::Use use(working_);
    StudyValueEvent& record = use.record();
    fillRaw(record, value, timestamp);
    const Route* route = routes_.data() + first;
    const Route* const last = routes_.data() + end;
    do {
        // Read before the call: the list may be made again during it.
        const uint64_t resume = route->resume;
        route->numbers->notifyNumberInPass(platform::libraryKey, number, record);
        // Must be tested before the pointer is advanced or used again, as a rebuilt list may have
        // moved the routes.
        if (version_ != version) [[unlikely]] {
            // The rest of the pass row by row, with the match the pass started with.
            deliverFrom(record, Route::resumeRow(resume), Route::resumeAfterDefault(resume), count,
                        Match{this, output, nullptr, isDefaultName});
            return;
        }
    } while (++route != last);
}

// Matches by name alone and consults neither the taken marks nor the routes, so it also serves
// values that are not among the outputs. The names are read from ev at each row, so ev must stay
// unchanged until the pass ends.
void Studies::notify(const StudyValueEvent& ev) {
    const size_t count = rows_.size();
    if (count == 0) return;
    const bool isDefaultName = ev.valueName == defaultValueName_;
    working_.pass([&](StudyValueEvent& record) { copyForDelivery(platform::libraryKey, record, ev); },
                  [&](StudyValueEvent& record) {
                      deliver(record, 0, count, [&](const Row& row, bool asDefault) {
                          return asDefault ? isDefaultName && row.isDefault : row.valueName == ev.valueName;
                      });
                  });
}

void Studies::notifyRowsInGeneral(const StudyValueEvent& ev, int32_t output) {
    notifyOutput(output, &ev.valueName,
                 [&](StudyValueEvent& record) { copyForDelivery(platform::libraryKey, record, ev); });
}

// The largest need among the dependants, and 0 when there are none.
int32_t Studies::numberOfBarsRequired() {
    int32_t result = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int32_t n = rows_[i].study->numberOfBarsRequired();
        if (n > result) result = n;
    }
    return result;
}

// Goes by each row's own value name, without the default name. The size is read again on each
// turn, so rows added during a call are visited too, unlike in a delivery.
void Studies::notifyValueTicksize(const std::string& valueName, double tickSize) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].valueName == valueName) rows_[i].study->setInputTicksize(rows_[i].inputName, tickSize);
    }
}

} // namespace indicore
