/*
 * Keeps a set of named text settings in a vector, each entry a lookup key beside a shared
 * Parameter, and shows the same set to data-bound grids as a two-column table. Lookups compare
 * keys without regard to case, while the walk and the grid rows follow the vector's order, so
 * setting a value or sorting can renumber rows. The walk uses one cursor per set, which a
 * comparison may also move. Changes made through setParameterValue or setVariant mark the set
 * dirty and raise Dirty; addParameter does neither.
 */
#include "parameters/Parameters.h"

#include "platform/Error.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>

namespace knobbox {

namespace {

std::string source(const char* procedure) {
    return platform::errorSource("Knobbox25", "Parameters", procedure, ":");
}

} // namespace

std::shared_ptr<Parameters> createParameters() {
    return std::make_shared<Parameters>(Parameters::key());
}

// Searches by the key stored when the entry was made, not by the parameter's present name, so
// renaming a Parameter does not change the name it is found under.
std::vector<Parameters::Entry>::iterator Parameters::findEntry(std::string_view name) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [name](const Entry& e) { return platform::iequals(e.key, name); });
}

std::vector<Parameters::Entry>::const_iterator Parameters::findEntry(std::string_view name) const {
    return std::find_if(entries_.begin(), entries_.end(),
                        [name](const Entry& e) { return platform::iequals(e.key, name); });
}

// Compares names exactly and values without regard to case. Sets of more than one entry are sorted
// in place first, so both may be left in a new order with their cursors moved.
bool Parameters::equals(const std::shared_ptr<Parameters>& params) {
    if (!params) return false;
    if (params.get() == this) return true;
    if (count() != params->count()) return false;
    if (count() == 0) return true;
    if (count() > 1) {
        sortByName();
        params->sortByName();
    }
    // The counts are equal by now, so both walks end together and testing one of them is enough.
    for (auto mine = getFirstParameter(), theirs = params->getFirstParameter(); mine;
         mine = getNextParameter(), theirs = params->getNextParameter()) {
        if (mine->name() != theirs->name()) return false;
        if (platform::UCase(mine->value()) != platform::UCase(theirs->value())) return false;
    }
    return true;
}

std::shared_ptr<Parameter> Parameters::getFirstParameter() {
    cursor_ = 0;
    return getNextParameter();
}

std::shared_ptr<Parameter> Parameters::getNextParameter() {
    // The cursor counts from 1 and stops at the largest value, so repeated calls past the end keep
    // returning null without overflow.
    if (cursor_ < INT32_MAX) ++cursor_;
    if (cursor_ > count()) return nullptr;
    return entries_[static_cast<size_t>(cursor_ - 1)].param;
}

std::string Parameters::getParameterValue(std::string_view name, std::string_view defaultValue) const {
    const auto it = findEntry(name);
    return it == entries_.end() ? std::string(defaultValue) : it->param->value();
}

void Parameters::addParameter(const std::shared_ptr<Parameter>& param) {
    if (!param) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("addParameter"));
    if (findEntry(param->name()) != entries_.end())
        platform::raiseRuntimeError(platform::vberr::DuplicateKey, source("addParameter"));
    entries_.push_back(Entry{platform::LCase(param->name()), param});
}

std::shared_ptr<Parameter> Parameters::setParameterValue(std::string_view name, std::string_view value) {
    // Holds the set alive while the Dirty handlers run, in case one of them lets go of the last
    // outside reference.
    auto self = shared_from_this();
    std::shared_ptr<Parameter> param;
    std::string key;
    if (auto it = findEntry(name); it != entries_.end()) {
        param = it->param;
        // The key is moved out before the erase, which destroys the entry. The entry then goes
        // back in at the end: setting A in A, B, C leaves B, C, A.
        key = std::move(it->key);
        entries_.erase(it);
    } else {
        param = std::make_shared<Parameter>(Parameter::key());
        param->name(std::string(name));
        key = platform::LCase(name);
    }
    param->value(std::string(value));
    entries_.push_back(Entry{std::move(key), param});
    dirty_ = true;
    Dirty();
    return param;
}

void Parameters::sortByName() {
    // Names are unique without regard to case, so any sort gives the one binary order; a stable one
    // keeps even renamed duplicates in a fixed order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.param->name() < b.param->name(); });
}

std::vector<std::shared_ptr<Parameter>> Parameters::NewEnum() const {
    std::vector<std::shared_ptr<Parameter>> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.param);
    return out;
}

std::shared_ptr<Parameters> Parameters::clone() const {
    auto copy = createParameters();
    // Each entry gets a new Parameter, keyed by its present name. Copying this way marks the copy
    // dirty, so the flag is cleared afterwards.
    for (const auto& e : entries_)
        copy->setParameterValue(e.param->name(), e.param->value());
    copy->isDirty(false);
    return copy;
}

std::shared_ptr<OLEDBSimpleProvider> Parameters::getDataMember(std::string_view) {
    return shared_from_this();
}

RWStatuses Parameters::getRWStatus(int32_t row, int32_t column) const {
    // A whole column is asked for: names are read-only, while the value column mixes its fixed
    // title with editable cells.
    if (row < 0) return column == 1 ? RWStatusReadOnly : RWStatusMixed;
    if (column < 0) return RWStatusMixed;
    if (row == 0) return RWStatusReadOnly;
    return column == 2 ? RWStatusReadWrite : RWStatusReadOnly;
}

platform::Variant Parameters::getVariant(int32_t row, int32_t column, int32_t) const {
    if (row < 0) platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, source("getVariant"));
    if (row == 0) return column == 1 ? "Parameter" : "Value";
    // A row past the end reads as an empty value, whereas a negative one raises an error.
    if (row > count()) return {};
    const auto& param = entries_[static_cast<size_t>(row - 1)].param;
    return column == 1 ? param->name() : param->value();
}

void Parameters::setVariant(int32_t row, int32_t column, int32_t, const platform::Variant& value) {
    // Only values can be edited; a write to another column is dropped before any listener hears of
    // it.
    if (column != 2) return;
    auto self = shared_from_this();
    // Listeners are told before the row is checked, so the check covers the set as they leave it.
    listeners_.notify([&](OLEDBSimpleProviderListener& l) { l.aboutToChangeCell(row, column); });
    if (row < 1 || row > count())
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, source("setVariant"));
    entries_[static_cast<size_t>(row - 1)].param->value(platform::CStr(value));
    // The value has changed whatever a listener of the change raises: the set stays marked dirty.
    platform::ScopeGuard markDirty([this] { dirty_ = true; });
    listeners_.notify([&](OLEDBSimpleProviderListener& l) { l.cellChanged(row, column); });
    // Reached when no listener raised. The flag is then set directly, and Dirty follows only on
    // this path.
    markDirty.dismiss();
    dirty_ = true;
    Dirty();
}

void Parameters::addOLEDBSimpleProviderListener(std::shared_ptr<OLEDBSimpleProviderListener> listener) {
    if (listener) listeners_.add(std::move(listener));
}

void Parameters::removeOLEDBSimpleProviderListener(const std::shared_ptr<OLEDBSimpleProviderListener>& listener) {
    listeners_.remove(listener);
}

} // namespace knobbox
