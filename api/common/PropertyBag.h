// Named values that an object saves itself into and restores itself from, in place of the host object
// model's persistence. Values keep the order of writing; names compare without regard to letter case; a
// nested persisted object is a bag of its own. Reading a missing name gives the default (Empty unless
// given), which converts to the empty value of any type.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

class PropertyBag : public platform::Object {
public:
    void WriteProperty(std::string_view name, const platform::Variant& value);
    platform::Variant ReadProperty(std::string_view name, const platform::Variant& defaultValue = {}) const;
    bool Contains(std::string_view name) const;

    // A new nested bag stored under the name.
    std::shared_ptr<PropertyBag> WriteObject(std::string_view name);
    // The nested bag under the name; none when the name is missing or holds no bag.
    std::shared_ptr<PropertyBag> ReadObject(std::string_view name) const;

    // The names in order of writing.
    std::vector<std::string> Names() const;

private:
    const platform::Variant* find(std::string_view name) const;
    std::vector<std::pair<std::string, platform::Variant>> values_;
};

std::shared_ptr<PropertyBag> createPropertyBag();

} // namespace korvane
