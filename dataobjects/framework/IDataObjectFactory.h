// Makes and finds the data objects of one kind. A name or identity that no stored object has gives no
// object, not an error.
#pragma once
#include "dataobjects/framework/IDataObject.h"
#include "dataobjects/framework/IKeyedLists.h"
#include "dataobjects/framework/IValidationErrorDisplay.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scaffa {

class IDataObjectFactory : public virtual platform::Object {
public:
    // A new object, not yet stored (IsNew is true).
    virtual std::shared_ptr<IDataObject> makenew() = 0;
    // The stored object with exactly this name, or none.
    virtual std::shared_ptr<IDataObject> load(const std::string& Name) = 0;
    virtual std::shared_ptr<IDataObject> loadByID(int32_t ID) = 0;
    virtual std::shared_ptr<IKeyedLists> all() = 0;
    // Summary rows of the objects whose names match; "" matches all.
    virtual std::shared_ptr<IKeyedLists> search(const std::string& criterion) = 0;
    // Handed on to every object the factory makes or loads afterwards.
    virtual void validationErrorDisplay(const std::shared_ptr<IValidationErrorDisplay>& value) = 0;
};

} // namespace scaffa
