// One named setting: a name and a value, both text, set freely. Made only by Parameters; the object a
// collection hands out is the stored entry, so setting its value changes the collection (without the
// dirty flag or the Dirty event).
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <memory>
#include <string>

namespace knobbox {

class Parameter : public platform::Object {
public:
    void name(std::string value) { name_ = std::move(value); }
    const std::string& name() const { return name_; }
    void value(std::string value) { value_ = std::move(value); }
    const std::string& value() const { return value_; }

private:
    friend class Parameters;
    static platform::Passkey<Parameter> key() { return {}; }

public:
    explicit Parameter(platform::Passkey<Parameter>) {}

private:
    std::string name_;
    std::string value_;
};

} // namespace knobbox
