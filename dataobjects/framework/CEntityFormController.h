// What a program creates to drive an entity editing form: it wires the form to an entity controller
// through a form proxy, and switches the form's commands on and off as the current entity's state
// changes (save only while dirty and valid; finding and making new only while the entity is valid).
// Made by createEntityFormController(); one thread.
#pragma once
#include "dataobjects/framework/CEntityFormAdaptorProxy.h"
#include "dataobjects/framework/CEntityObjectController.h"
#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IEntityFormAdaptor.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <memory>
#include <vector>

namespace scaffa {

class CEntityFormController : public platform::Object {
public:
    explicit CEntityFormController(platform::Passkey<CEntityFormController>);

    // Gives the form the proxy through which it reports the user's commands.
    void entityFormAdaptor(const std::shared_ptr<IEntityFormAdaptor>& value);
    void dataObjectFactory(const std::shared_ptr<IDataObjectFactory>& value);

    const std::shared_ptr<CEntityObjectController>& objectController() const { return controller_; }

private:
    static platform::Passkey<CEntityFormController> key() { return {}; }
    friend std::shared_ptr<CEntityFormController> createEntityFormController();

    void onClean();
    void onDirty();
    void onInvalid();
    void onValid();

    std::shared_ptr<IEntityFormAdaptor> form_;
    std::shared_ptr<CEntityObjectController> controller_;
    std::shared_ptr<CEntityFormAdaptorProxy> proxy_;
    std::vector<platform::Connection> connections_;
};

std::shared_ptr<CEntityFormController> createEntityFormController();

} // namespace scaffa
