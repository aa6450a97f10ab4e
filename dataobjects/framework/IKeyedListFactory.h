// The summary-list side of a data-object factory. A factory implements this and IDataObjectFactory; a
// caller holding one reaches the other by casting the same object.
#pragma once
#include "dataobjects/framework/IKeyedLists.h"
#include "platform/Object.h"

#include <memory>
#include <string>

namespace scaffa {

class IKeyedListFactory : public virtual platform::Object {
public:
    virtual std::shared_ptr<IKeyedLists> all() = 0;
    // "" matches every object.
    virtual std::shared_ptr<IKeyedLists> search(const std::string& criterion) = 0;
};

} // namespace scaffa
