/*
 * Keeps named values in a vector of pairs and finds them by a linear, case-blind search. Writing
 * replaces a value under a known name or appends a new pair, so each name occurs once.
 */
#include "api/common/PropertyBag.h"

#include "platform/Text.h"

namespace korvane {

// The pointer goes into values_, so it must not be kept across a write that may grow the vector.
const platform::Variant* PropertyBag::find(std::string_view name) const {
    for (const auto& [n, v] : values_)
        if (platform::iequals(n, name)) return &v;
    return nullptr;
}

void PropertyBag::WriteProperty(std::string_view name, const platform::Variant& value) {
    for (auto& [n, v] : values_) {
        if (platform::iequals(n, name)) {
            // Overwriting keeps the name's first position and spelling.
            v = value;
            return;
        }
    }
    values_.emplace_back(std::string(name), value);
}

platform::Variant PropertyBag::ReadProperty(std::string_view name, const platform::Variant& defaultValue) const {
    const platform::Variant* v = find(name);
    return v ? *v : defaultValue;
}

bool PropertyBag::Contains(std::string_view name) const {
    return find(name) != nullptr;
}

std::shared_ptr<PropertyBag> PropertyBag::WriteObject(std::string_view name) {
    auto nested = createPropertyBag();
    // The bag is stored while still empty; the caller fills it through the returned pointer.
    WriteProperty(name, platform::Variant(nested));
    return nested;
}

std::shared_ptr<PropertyBag> PropertyBag::ReadObject(std::string_view name) const {
    const platform::Variant* v = find(name);
    if (!v || !v->isObject()) return nullptr;
    // An object that is not a bag gives null here.
    return std::dynamic_pointer_cast<PropertyBag>(v->objectValue());
}

std::vector<std::string> PropertyBag::Names() const {
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& entry : values_)
        out.push_back(entry.first);
    return out;
}

std::shared_ptr<PropertyBag> createPropertyBag() {
    return std::make_shared<PropertyBag>();
}

} // namespace korvane
