// An ordered list of summary rows. item and remove take positions counted from 1; keyToValue takes an
// object identity, not a position.
#pragma once
#include "dataobjects/framework/IKeyedList.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scaffa {

class IKeyedLists : public virtual platform::Object {
public:
    virtual std::shared_ptr<IKeyedList> item(int32_t key) const = 0;
    virtual int32_t count() const = 0;
    virtual void remove(int32_t key) = 0;
    // Column `index` of the row whose key is the object identity `key`.
    virtual std::string keyToValue(int32_t key, int32_t index) const = 0;
    virtual int32_t numberOfValues() const = 0;
    virtual std::string valueHeading(int32_t index) const = 0;
    virtual float valueWidthPercent(int32_t index) const = 0;
};

} // namespace scaffa
