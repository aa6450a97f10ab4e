// The listeners of a study, registered for named value types. Each registration gets a key of its own:
// the lower-cased value type, the marker "$@#|~`" and a new GUID; the key comes back with every call to
// the listener. A new value goes to the registrations of its type, in registration order; the instrument
// description and session starts and ends go once to every distinct listener (compared by identity),
// under the key of that listener's first registration. A listener registered under several types keeps
// receiving those while any registration of it remains; when the registration whose key it received them
// under goes, its earliest remaining registration's key takes its place. A listener's error ends the
// fan-out and reaches the caller. Made by createListeners(); one thread; calls run inside the call that
// caused them, over the registrations present when it started; notifying allocates nothing.
#pragma once
#include "dataobjects/base/IListener.h"
#include "dataobjects/base/cInstrumentInfo.h"
#include "platform/Date.h"
#include "platform/KeyedCollection.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Text.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fundara {

class cListeners : public platform::Object, public std::enable_shared_from_this<cListeners> {
public:
    explicit cListeners(platform::Passkey<cListeners>) {}

    // The key of the new registration. A listener not registered before is given the instrument
    // description at once, when one is set.
    std::string add(const std::shared_ptr<IListener>& newListener, const std::string& valuetype);
    // A key that add did not return, was removed or lacks the marker raises 5.
    std::shared_ptr<IListener> item(std::string_view key) const;
    int32_t count() const;
    // Takes the registration out; raises 5 as item does.
    void remove(std::string_view key);
    // To the registrations of the value type (any letter case), with the type lower-cased.
    void notify(const platform::Variant& value, std::string_view valuetype, int32_t barNumber,
                platform::Date Timestamp);
    void instrumentInfo(const std::shared_ptr<cInstrumentInfo>& value);
    void endSession(platform::Date Timestamp);
    void startSession(platform::Date Timestamp);

private:
    static platform::Passkey<cListeners> key() { return {}; }
    friend std::shared_ptr<cListeners> createListeners();

    struct Registration {
        std::shared_ptr<IListener> listener;
        std::string key;
        uint64_t sequence;
    };
    struct TypeList {
        std::string valuetype; // lower-cased, as the listeners are told it
        platform::ListenerList<Registration> fanout;
        platform::KeyedCollection<std::shared_ptr<Registration>> byKey;
    };
    struct SessionEntry {
        std::shared_ptr<IListener> listener;
        std::string key;
    };

    std::shared_ptr<Registration> find(std::string_view key, const char* member) const;
    std::shared_ptr<Registration> earliestRegistrationOf(const IListener* listener) const;

    // By lower-cased value type; "" is a value type like any other.
    std::unordered_map<std::string, std::shared_ptr<TypeList>, platform::CaseInsensitiveHash,
                       platform::CaseInsensitiveEqual>
        types_;
    platform::ListenerList<SessionEntry> sessions_;
    std::shared_ptr<cInstrumentInfo> instrumentInfo_;
    uint64_t nextSequence_ = 0;
    int32_t count_ = 0;
};

std::shared_ptr<cListeners> createListeners();

} // namespace fundara
