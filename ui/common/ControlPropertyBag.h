// Where a control keeps its design-time settings between sessions of its host: each property is read
// with its default, and written together with its default so that a value equal to it is not stored
// (and a stored one is dropped). Keys are spelled as the controls document them. MemoryPropertyBag keeps
// them in memory, for tests and for hosts that persist elsewhere; SettingsPropertyBag keeps them in a
// QSettings group. User-interface thread only.
#pragma once
#include "platform/Variant.h"
#include "ui/common/Namespace.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace uicommon {

class ControlPropertyBag {
public:
    virtual ~ControlPropertyBag() = default;
    // The stored value, or the default when there is none.
    virtual platform::Variant ReadProperty(std::string_view name, const platform::Variant& defaultValue) = 0;
    virtual void WriteProperty(std::string_view name, const platform::Variant& value,
                               const platform::Variant& defaultValue) = 0;
};

// Names compare without regard to letter case and keep the order of their first writing.
class MemoryPropertyBag : public ControlPropertyBag {
public:
    platform::Variant ReadProperty(std::string_view name, const platform::Variant& defaultValue) override;
    void WriteProperty(std::string_view name, const platform::Variant& value,
                       const platform::Variant& defaultValue) override;

    // For a host or a test: stores the value as it is, default or not.
    void store(std::string_view name, const platform::Variant& value);
    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::vector<std::pair<std::string, platform::Variant>> values_;
};

// A value equal to its default: of the same kind and comparing equal (platform::compare); values of kinds
// that do not compare count as different and are stored.
bool equalsDefault(const platform::Variant& value, const platform::Variant& defaultValue);

// Reads a property that one control's loading applies: the value read is handed to apply; when reading
// or applying raises, the default is applied instead and loading goes on.
template <class Apply>
void readOrDefault(ControlPropertyBag& bag, std::string_view name, const platform::Variant& defaultValue,
                   Apply&& apply) {
    try {
        apply(bag.ReadProperty(name, defaultValue));
    } catch (...) {
        apply(defaultValue);
    }
}

} // namespace uicommon
