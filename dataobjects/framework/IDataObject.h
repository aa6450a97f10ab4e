// An editable record of the information base (an exchange, an instrument, an account ...), as editing
// forms and pickers see every kind alike. An implementer reports its state changes through its event
// proxy: dirty when it first becomes dirty, clean after ApplyEdit and after CancelEdit, invalid when a
// rule becomes broken, valid when the last broken rule is cleared, deleted when an applied deletion has
// removed it; the editing controllers rely on exactly these.
#pragma once
#include "dataobjects/framework/IValidationErrorDisplay.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scaffa {

class CDataObjectEventProxy;

class IDataObject : public virtual platform::Object {
public:
    // Discards every change not yet applied; the object is clean afterwards.
    virtual void CancelEdit() = 0;
    // Marks the object for deletion, which takes effect at the next ApplyEdit.
    virtual void Delete() = 0;
    // Deletes the object when marked, else saves it when it is new or dirty; refuses an invalid object
    // with an error. The object is clean afterwards.
    virtual void ApplyEdit() = 0;
    virtual bool isValid() const = 0;
    virtual bool IsDeleted() const = 0;
    virtual bool IsNew() const = 0;
    virtual bool isDirty() const = 0;
    // The display that receives the object's broken rules.
    virtual void validationErrorDisplay(const std::shared_ptr<IValidationErrorDisplay>& value) = 0;
    virtual int32_t ID() const = 0;
    virtual std::string Name() const = 0;
    // Renames the object, which makes it dirty.
    virtual void Name(const std::string& value) = 0;
    virtual std::shared_ptr<CDataObjectEventProxy> eventProxy() = 0;
};

} // namespace scaffa
