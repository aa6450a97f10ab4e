// Makes key-value row lists. Offered as a contract only: nothing in the toolkit implements or calls it.
#pragma once
#include "dataobjects/framework/IKeyValuePairs.h"
#include "platform/Object.h"

#include <memory>
#include <string>

namespace scaffa {

class IKeyValuePairFactory : public virtual platform::Object {
public:
    virtual std::shared_ptr<IKeyValuePairs> all() = 0;
    virtual std::shared_ptr<IKeyValuePairs> search(const std::string& criterion) = 0;
};

} // namespace scaffa
