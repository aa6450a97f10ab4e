// The row shape a picker lists for a record known by its id and name alone: each written once by the
// factory that fills the row (a second write raises 0x80040001); read-only for clients. Column 1 is the
// name, headed by the string Traits::HeadingString at 100 %; any other column is "" with an empty heading.
// Traits also names the list class (Traits::ListClassName) that the row's errors are raised under. One
// thread.
#pragma once
#include "dataobjects/framework/IKeyedList.h"
#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ResourceStrings.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ledgerly {

template <class Traits> class NamedSummary : public scaffa::IKeyedList {
public:
    static constexpr const char* ListClassName = Traits::ListClassName;
    static constexpr int32_t NumberOfValues = 1;
    static std::string heading(int32_t index) {
        return index == 1 ? loadResString(Traits::HeadingString) : std::string();
    }
    static float rowWidth(int32_t) { return 100; }
    static float listWidth(int32_t) { return 100; }

    void Class_Terminate() {}
    std::string IKeyedList_value(int32_t index) const { return value(index); }
    std::string IKeyedList_valueHeading(int32_t index) const { return valueHeading(index); }
    int32_t id() const { return id_; }
    const std::string& name() const { return name_; }

    std::string key() const override { return std::to_string(id_); }
    std::string value(int32_t index) const override { return index == 1 ? name_ : std::string(); }
    std::string valueHeading(int32_t index) const override { return heading(index); }
    float valueWidthPercent(int32_t index) const override { return rowWidth(index); }

    // library-only
    void id(platform::LibraryKey, int32_t value) { detail::setOnce(id_, 0, value); }
    void name(platform::LibraryKey, std::string value) { detail::setOnce(name_, std::string(), std::move(value)); }

protected:
    NamedSummary() = default;

private:
    int32_t id_ = 0;
    std::string name_;
};

} // namespace ledgerly
