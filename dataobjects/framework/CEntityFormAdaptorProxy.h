// What an entity editing form calls to report the user's commands; each call raises its event at once,
// to the entity controller that listens. Made by createEntityFormAdaptorProxy(); one thread.
#pragma once
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scaffa {

class CEntityFormAdaptorProxy : public platform::Object {
public:
    explicit CEntityFormAdaptorProxy(platform::Passkey<CEntityFormAdaptorProxy>) {}

    // The user picked the row of this key from a choice the form offered.
    void objectKey(const std::string& value) { evObjectKeySelected(value); }
    // A key other than 0 finds by identity, else criteria finds by name.
    void find(int32_t key = 0, const std::string& criteria = "") { evFind(key, criteria); }
    void save() { evSave(); }
    void makenew() { evMakeNew(); }
    void undo() { evUndo(); }

    platform::Event<const std::string&> evObjectKeySelected;
    platform::Event<int32_t, const std::string&> evFind;
    platform::Event<> evSave;
    platform::Event<> evMakeNew;
    platform::Event<> evUndo;

private:
    static platform::Passkey<CEntityFormAdaptorProxy> key() { return {}; }
    friend std::shared_ptr<CEntityFormAdaptorProxy> createEntityFormAdaptorProxy();
};

inline std::shared_ptr<CEntityFormAdaptorProxy> createEntityFormAdaptorProxy() {
    return std::make_shared<CEntityFormAdaptorProxy>(CEntityFormAdaptorProxy::key());
}

} // namespace scaffa
