/*
 * Carries out the user's commands on the entity being edited and keeps the form's commands in step
 * with its state. A command travels from the form through the adaptor proxy's events to
 * CEntityObjectController, which loads, saves or reverts the entity and tells the form the
 * outcome. State changes travel from the entity's event proxy through the object controller's
 * relay to CEntityFormController, which turns them into enable and disable calls. Form and factory
 * must be set before the first command, since the handlers use them without a check.
 */
#include "dataobjects/framework/CEntityFormController.h"
#include "dataobjects/framework/CEntityObjectController.h"
#include "platform/Variant.h"

namespace scaffa {

std::shared_ptr<CEntityObjectController> createEntityObjectController() {
    return std::make_shared<CEntityObjectController>(CEntityObjectController::key());
}

// Drops the connections to the earlier proxy before making new ones; a null value leaves the
// controller with none.
void CEntityObjectController::entityFormAdaptorProxy(const std::shared_ptr<CEntityFormAdaptorProxy>& value) {
    proxyConnections_.clear();
    proxy_ = value;
    if (!proxy_) return;
    proxyConnections_.push_back(
        proxy_->evFind.connect([this](int32_t key, const std::string& criteria) { find(key, criteria); }));
    // The picked key arrives as text, so "12" becomes find(12, "").
    proxyConnections_.push_back(proxy_->evObjectKeySelected.connect(
        [this](const std::string& key) { find(platform::CLng(platform::Variant(key)), ""); }));
    proxyConnections_.push_back(proxy_->evMakeNew.connect([this] { makeNew(); }));
    proxyConnections_.push_back(proxy_->evSave.connect([this] { save(); }));
    proxyConnections_.push_back(proxy_->evUndo.connect([this] { undo(); }));
}

void CEntityObjectController::dataObjectFactory(const std::shared_ptr<IDataObjectFactory>& value) {
    factory_ = value;
    // Null when the factory does not offer keyed lists; the search by name in find is what needs
    // it.
    listFactory_ = std::dynamic_pointer_cast<IKeyedListFactory>(value);
}

// Tells whether the command may go on. After true there is no current entity, so isValid and
// isDirty answer false until select runs.
bool CEntityObjectController::leaveCurrent() {
    if (!current_) return true;
    if (current_->isDirty()) {
        switch (form_->changedObjectInstructions()) {
        case 6:
            // If this throws, the reset below is not reached and the entity stays current.
            current_->ApplyEdit();
            break;
        case 7:
            current_->CancelEdit();
            break;
        default:
            return false;
        }
    }
    // Its events keep reaching the form until another entity is selected.
    current_.reset();
    return true;
}

void CEntityObjectController::find(int32_t key, const std::string& criteria) {
    if (!leaveCurrent()) return;
    std::shared_ptr<IDataObject> found;
    if (key != 0) {
        found = factory_->loadByID(key);
        if (!found) {
            form_->focusFindID();
            form_->enableFind();
            form_->dataObjectDoesNotExist();
            return;
        }
    } else {
        if (criteria.empty()) return;
        // The criteria are first tried as a direct load; the list search runs when that finds
        // nothing.
        found = factory_->load(criteria);
        if (!found) {
            lastSearch_ = listFactory_->search(criteria);
            const int32_t rows = lastSearch_->count();
            if (rows == 0) {
                form_->selectionSetEmpty();
                form_->enableFindIDField();
                form_->enableFindNameField();
                form_->enableFind();
                return;
            }
            if (rows > 1) {
                // The user's pick comes back through evObjectKeySelected as a second find, which
                // has no current entity left to ask about.
                form_->selectObject(lastSearch_);
                return;
            }
            // A single match is loaded without asking; items count from 1.
            found = factory_->loadByID(platform::CLng(platform::Variant(lastSearch_->item(1)->key())));
            if (!found) return;
        }
    }
    select(found);
}

void CEntityObjectController::makeNew() {
    if (!leaveCurrent()) return;
    select(factory_->makenew());
}

void CEntityObjectController::select(const std::shared_ptr<IDataObject>& entity) {
    // Set before the events are connected, so that a handler asking isValid or isDirty gets the
    // new entity's answer.
    current_ = entity;
    entityConnections_.clear();
    currentEvents_ = entity->eventProxy();
    entityConnections_.push_back(currentEvents_->evDirty.connect([this] { evDirty(); }));
    entityConnections_.push_back(currentEvents_->evClean.connect([this] { evClean(); }));
    entityConnections_.push_back(currentEvents_->evDeleted.connect([this] { evDeleted(); }));
    entityConnections_.push_back(currentEvents_->evInvalid.connect([this] { evInvalid(); }));
    entityConnections_.push_back(currentEvents_->evValid.connect([this] { evValid(); }));
    form_->clearSelectionFields();
    form_->disableFind();
    form_->disableNew();
    form_->objectSelected(entity);
}

void CEntityObjectController::save() {
    if (!current_) return;
    // Events are raised inside ApplyEdit; the local pointer keeps the entity alive and the same
    // even if a handler changes current_.
    const auto entity = current_;
    // Read before ApplyEdit, because saving can change the answer.
    const bool wasNew = entity->IsNew();
    entity->ApplyEdit();
    if (wasNew)
        form_->objectCreated(entity);
    else
        form_->objectSaved(entity);
}

void CEntityObjectController::undo() {
    if (!current_) return;
    current_->CancelEdit();
    form_->objectChangesUndone();
}

std::shared_ptr<CEntityFormController> createEntityFormController() {
    return std::make_shared<CEntityFormController>(CEntityFormController::key());
}

// The handlers capture this. connections_ is declared last and so is destroyed before the
// controller whose events it is connected to.
CEntityFormController::CEntityFormController(platform::Passkey<CEntityFormController>)
    : controller_(createEntityObjectController()), proxy_(createEntityFormAdaptorProxy()) {
    connections_.push_back(controller_->evClean.connect([this] { onClean(); }));
    connections_.push_back(controller_->evDirty.connect([this] { onDirty(); }));
    connections_.push_back(controller_->evInvalid.connect([this] { onInvalid(); }));
    connections_.push_back(controller_->evValid.connect([this] { onValid(); }));
}

void CEntityFormController::entityFormAdaptor(const std::shared_ptr<IEntityFormAdaptor>& value) {
    form_ = value;
    // The controller gets the form before it is connected to the proxy, so a command finds the
    // form in place. The value must not be null.
    controller_->entityFormAdaptor(value);
    form_->eventProxy(proxy_);
    controller_->entityFormAdaptorProxy(proxy_);
}

void CEntityFormController::dataObjectFactory(const std::shared_ptr<IDataObjectFactory>& value) {
    controller_->dataObjectFactory(value);
}

void CEntityFormController::onClean() {
    form_->disableSave();
    form_->disableUndo();
    form_->enableFindIDField();
    form_->enableFindNameField();
    form_->enableFind();
    form_->enableNew();
}

void CEntityFormController::onDirty() {
    // A dirty entity with broken rules gets undo but not save; onValid enables save once the rules
    // hold.
    if (controller_->isValid()) form_->enableSave();
    form_->enableUndo();
}

void CEntityFormController::onInvalid() {
    form_->disableSave();
    form_->enableUndo();
    form_->disableFindIDField();
    form_->disableFindNameField();
    form_->disableFind();
    form_->disableNew();
}

void CEntityFormController::onValid() {
    // A clean entity has nothing to save, so its becoming valid switches nothing.
    if (!controller_->isDirty()) return;
    form_->enableSave();
    form_->enableFindIDField();
    form_->enableFindNameField();
    form_->enableFind();
    form_->enableNew();
}

} // namespace scaffa
