// Keeps the entity an editing form shows and carries out the user's commands on it: find by identity or
// by name (offering a choice when several rows match), make new, save and undo. Before a find or make new
// leaves a dirty entity it asks the form: 6 applies the changes, 7 discards them, anything else abandons
// the command and keeps the entity as it is. The current entity's state events are relayed as its own.
// Usable once it has the form, the proxy and the factory (which must also be an IKeyedListFactory for
// finds by name). Made by createEntityObjectController(); one thread.
#pragma once
#include "dataobjects/framework/CDataObjectEventProxy.h"
#include "dataobjects/framework/CEntityFormAdaptorProxy.h"
#include "dataobjects/framework/IDataObject.h"
#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IEntityFormAdaptor.h"
#include "dataobjects/framework/IKeyedListFactory.h"
#include "dataobjects/framework/IKeyedLists.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <memory>
#include <string>
#include <vector>

namespace scaffa {

class CEntityObjectController : public platform::Object {
public:
    explicit CEntityObjectController(platform::Passkey<CEntityObjectController>) {}

    void entityFormAdaptor(const std::shared_ptr<IEntityFormAdaptor>& value) { form_ = value; }
    void entityFormAdaptorProxy(const std::shared_ptr<CEntityFormAdaptorProxy>& value);
    void dataObjectFactory(const std::shared_ptr<IDataObjectFactory>& value);
    // Kept; nothing reads it.
    void searchCriteria(const std::string& value) { searchCriteria_ = value; }
    // Always false: nothing sets it.
    bool enabled() const { return false; }
    // Of the current entity; false without one.
    bool isValid() const { return current_ && current_->isValid(); }
    bool isDirty() const { return current_ && current_->isDirty(); }
    // The entity the form shows, or none.
    const std::shared_ptr<IDataObject>& current() const { return current_; }

    platform::Event<> evDirty;
    platform::Event<> evClean;
    platform::Event<> evDeleted;
    platform::Event<> evInvalid;
    platform::Event<> evValid;

private:
    static platform::Passkey<CEntityObjectController> key() { return {}; }
    friend std::shared_ptr<CEntityObjectController> createEntityObjectController();

    bool leaveCurrent();
    void find(int32_t key, const std::string& criteria);
    void makeNew();
    void save();
    void undo();
    void select(const std::shared_ptr<IDataObject>& entity);

    std::shared_ptr<IDataObjectFactory> factory_;
    std::shared_ptr<IKeyedListFactory> listFactory_;
    std::shared_ptr<IEntityFormAdaptor> form_;
    std::shared_ptr<CEntityFormAdaptorProxy> proxy_;
    std::shared_ptr<IDataObject> current_;
    std::shared_ptr<CDataObjectEventProxy> currentEvents_;
    std::shared_ptr<IKeyedLists> lastSearch_;
    std::string searchCriteria_;
    std::vector<platform::Connection> proxyConnections_;
    std::vector<platform::Connection> entityConnections_;
};

std::shared_ptr<CEntityObjectController> createEntityObjectController();

} // namespace scaffa
