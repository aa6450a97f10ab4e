// The legs of a combination contract as providers fill and read them. Add appends a leg of the library's
// own making (anything else is a type mismatch) under an optional key, whatever the lock says. An index is a
// position counted from 1 or a key.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IComboLeg;

class IComboLegs : public virtual platform::Object {
public:
    virtual int32_t Count() const = 0;
    virtual void Add(const std::shared_ptr<IComboLeg>& leg, const std::string& key = {}) = 0;
    virtual std::shared_ptr<IComboLegs> Clone() const = 0;
    virtual std::shared_ptr<IComboLeg> Item(const platform::Variant& index) const = 0;
    // A new blank leg, not in any collection.
    virtual std::shared_ptr<IComboLeg> NewComboLeg() = 0;
    virtual void Remove(const platform::Variant& index) = 0;
};

} // namespace korvanesp
