// An entity editing form as the editing controllers see it. Implemented outside the toolkit; the form
// reports the user's commands through the proxy it is given. clearFields, enableFields and
// focusFindCriteria belong to the contract, though no controller calls them.
#pragma once
#include "dataobjects/framework/IDataObject.h"
#include "dataobjects/framework/IKeyedLists.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace scaffa {

class CEntityFormAdaptorProxy;

class IEntityFormAdaptor : public virtual platform::Object {
public:
    virtual void clearFields() = 0;
    // Empties the find-by-identity and find-by-name fields.
    virtual void clearSelectionFields() = 0;
    virtual void enableFields() = 0;
    virtual void enableSave() = 0;
    virtual void disableSave() = 0;
    virtual void enableUndo() = 0;
    virtual void disableUndo() = 0;
    virtual void enableNew() = 0;
    virtual void disableNew() = 0;
    virtual void enableFind() = 0;
    virtual void disableFind() = 0;
    virtual void enableFindIDField() = 0;
    virtual void disableFindIDField() = 0;
    virtual void enableFindNameField() = 0;
    virtual void disableFindNameField() = 0;
    // Shows this object for editing.
    virtual void objectSelected(const std::shared_ptr<IDataObject>& dataObject) = 0;
    // A find by identity found no object.
    virtual void dataObjectDoesNotExist() = 0;
    // A find by name matched no object.
    virtual void selectionSetEmpty() = 0;
    // A new object has been stored for the first time.
    virtual void objectCreated(const std::shared_ptr<IDataObject>& dataObject) = 0;
    // Changes to a stored object have been stored.
    virtual void objectSaved(const std::shared_ptr<IDataObject>& dataObject) = 0;
    virtual void objectChangesUndone() = 0;
    virtual void focusFindID() = 0;
    virtual void focusFindCriteria() = 0;
    // Several objects matched a find: lets the user pick one.
    virtual void selectObject(const std::shared_ptr<IKeyedLists>& value) = 0;
    virtual void eventProxy(const std::shared_ptr<CEntityFormAdaptorProxy>& value) = 0;
    // What to do with unapplied changes before the current object is left: 6 apply them, 7 discard
    // them, anything else keep the current object and abandon the command (a message box's yes and no).
    virtual int16_t changedObjectInstructions() = 0;
};

} // namespace scaffa
