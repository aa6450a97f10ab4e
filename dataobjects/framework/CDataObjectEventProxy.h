// What a data object hands out as its eventProxy: the object calls it to announce its state changes and
// the proxy raises each at once, to whoever listens, without remembering or filtering states. It lets an
// editing controller follow any kind of data object without knowing its class. Made by
// createDataObjectEventProxy(); one thread; events are raised inside the call.
#pragma once
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <memory>

namespace scaffa {

class CDataObjectEventProxy : public platform::Object {
public:
    explicit CDataObjectEventProxy(platform::Passkey<CDataObjectEventProxy>) {}

    void dirty() { evDirty(); }
    void clean() { evClean(); }
    void deleted() { evDeleted(); }
    void invalid() { evInvalid(); }
    void valid() { evValid(); }

    platform::Event<> evDirty;
    platform::Event<> evClean;
    platform::Event<> evDeleted;
    platform::Event<> evInvalid;
    platform::Event<> evValid;

private:
    static platform::Passkey<CDataObjectEventProxy> key() { return {}; }
    friend std::shared_ptr<CDataObjectEventProxy> createDataObjectEventProxy();
};

std::shared_ptr<CDataObjectEventProxy> createDataObjectEventProxy();

} // namespace scaffa
