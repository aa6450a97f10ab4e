// An ordered list of key-value rows. Offered as a contract only: nothing in the toolkit implements or
// calls it.
#pragma once
#include "dataobjects/framework/IKeyValuePair.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scaffa {

class IKeyValuePairs : public virtual platform::Object {
public:
    virtual std::shared_ptr<IKeyValuePair> item(int32_t index) const = 0;
    virtual int32_t count() const = 0;
    virtual void remove(int32_t index) = 0;
    virtual std::string keyToValue(int32_t key) const = 0;
    virtual std::string keyToParentValue(int32_t key) const = 0;
    virtual int32_t numberOfValues() const = 0;
    virtual std::string columnHeaders() const = 0;
};

} // namespace scaffa
