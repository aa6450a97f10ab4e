// An entity editing form without a window: records every call of the controllers in a call log, by member
// name ("objectSelected 12" with the object's ID, "objectSelected new" for a new object), keeps the proxy it is given
// and answers changedObjectInstructions with `instructions` (6 apply, 7 discard, anything else abandon).
#pragma once
#include "dataobjects/framework/IDataObject.h"
#include "dataobjects/framework/IEntityFormAdaptor.h"
#include "dataobjects/framework/IKeyedLists.h"
#include "testing/fakes/CallLog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace testsupport {

// Lets a test stand in for both the form and its user: the controllers' calls end up in the log,
// the last object, list and proxy handed over stay in public fields, and the user's answer is set
// beforehand in instructions.
class FakeEntityFormAdaptor : public scaffa::IEntityFormAdaptor {
public:
    explicit FakeEntityFormAdaptor(std::shared_ptr<CallLog> callLog = makeCallLog()) : log(std::move(callLog)) {}

    void clearFields() override { log->push_back("clearFields"); }
    void clearSelectionFields() override { log->push_back("clearSelectionFields"); }
    void enableFields() override { log->push_back("enableFields"); }
    void enableSave() override { log->push_back("enableSave"); }
    void disableSave() override { log->push_back("disableSave"); }
    void enableUndo() override { log->push_back("enableUndo"); }
    void disableUndo() override { log->push_back("disableUndo"); }
    void enableNew() override { log->push_back("enableNew"); }
    void disableNew() override { log->push_back("disableNew"); }
    void enableFind() override { log->push_back("enableFind"); }
    void disableFind() override { log->push_back("disableFind"); }
    void enableFindIDField() override { log->push_back("enableFindIDField"); }
    void disableFindIDField() override { log->push_back("disableFindIDField"); }
    void enableFindNameField() override { log->push_back("enableFindNameField"); }
    void disableFindNameField() override { log->push_back("disableFindNameField"); }
    void objectSelected(const std::shared_ptr<scaffa::IDataObject>& dataObject) override {
        // The text from idOf starts with its own space, so none is added here. Unlike
        // objectCreated and objectSaved, which only log, this call also replaces selected, and a
        // null object clears it.
        log->push_back("objectSelected" + idOf(dataObject));
        selected = dataObject;
    }
    void dataObjectDoesNotExist() override { log->push_back("dataObjectDoesNotExist"); }
    void selectionSetEmpty() override { log->push_back("selectionSetEmpty"); }
    void objectCreated(const std::shared_ptr<scaffa::IDataObject>& dataObject) override {
        log->push_back("objectCreated" + idOf(dataObject));
    }
    void objectSaved(const std::shared_ptr<scaffa::IDataObject>& dataObject) override {
        log->push_back("objectSaved" + idOf(dataObject));
    }
    void objectChangesUndone() override { log->push_back("objectChangesUndone"); }
    void focusFindID() override { log->push_back("focusFindID"); }
    void focusFindCriteria() override { log->push_back("focusFindCriteria"); }
    void selectObject(const std::shared_ptr<scaffa::IKeyedLists>& value) override {
        // A null list and an empty one are both logged as "selectObject 0"; offered tells them
        // apart, being null only in the first case.
        log->push_back("selectObject " + std::to_string(value ? value->count() : 0));
        offered = value;
    }
    void eventProxy(const std::shared_ptr<scaffa::CEntityFormAdaptorProxy>& value) override {
        log->push_back("eventProxy");
        // The proxy is held by a shared pointer, so it lives at least as long as this fake keeps
        // it, and a test can reach the controller's side through it.
        proxy = value;
    }
    int16_t changedObjectInstructions() override {
        log->push_back("changedObjectInstructions");
        // The field is read at each call, so a test may change the answer between two questions.
        return instructions;
    }

    std::shared_ptr<CallLog> log;
    // The default applies the changes, so a test that never sets this field takes the apply path.
    int16_t instructions = 6;
    std::shared_ptr<scaffa::IDataObject> selected;
    std::shared_ptr<scaffa::IKeyedLists> offered;
    std::shared_ptr<scaffa::CEntityFormAdaptorProxy> proxy;

private:
    static std::string idOf(const std::shared_ptr<scaffa::IDataObject>& dataObject) {
        // IsNew is asked before ID so that the null column of a new object is never read. An
        // object with ID 12 gives " 12".
        if (!dataObject) return " none";
        // A new object has no identity yet (its ID column is null).
        return dataObject->IsNew() ? std::string(" new") : " " + std::to_string(dataObject->ID());
    }
};

} // namespace testsupport
