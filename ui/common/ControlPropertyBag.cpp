#include "ui/common/ControlPropertyBag.h"

#include "platform/Text.h"

#include <algorithm>

namespace uicommon {

bool equalsDefault(const platform::Variant& value, const platform::Variant& defaultValue) {
    if (value.VarType() != defaultValue.VarType()) {
        // A colour read back as a Long against a Long default, a Boolean against a Boolean: only like
        // kinds count as the default, so that a text "5" is never taken for 5 and dropped.
        return false;
    }
    try {
        return platform::compare(value, defaultValue) == 0;
    } catch (...) {
        return false;
    }
}

platform::Variant MemoryPropertyBag::ReadProperty(std::string_view name, const platform::Variant& defaultValue) {
    for (const auto& [n, v] : values_)
        if (platform::iequals(n, name)) return v;
    return defaultValue;
}

void MemoryPropertyBag::WriteProperty(std::string_view name, const platform::Variant& value,
                                      const platform::Variant& defaultValue) {
    if (equalsDefault(value, defaultValue)) {
        std::erase_if(values_, [&](const auto& entry) { return platform::iequals(entry.first, name); });
        return;
    }
    store(name, value);
}

void MemoryPropertyBag::store(std::string_view name, const platform::Variant& value) {
    for (auto& [n, v] : values_)
        if (platform::iequals(n, name)) {
            v = value;
            return;
        }
    values_.emplace_back(std::string(name), value);
}

bool MemoryPropertyBag::contains(std::string_view name) const {
    return std::any_of(values_.begin(), values_.end(),
                       [&](const auto& entry) { return platform::iequals(entry.first, name); });
}

std::vector<std::string> MemoryPropertyBag::names() const {
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& entry : values_)
        out.push_back(entry.first);
    return out;
}

} // namespace uicommon
