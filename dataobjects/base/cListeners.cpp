#include "dataobjects/base/cListeners.h"

#include "dataobjects/base/GenerateGUID.h"
#include "platform/Error.h"
#include "platform/Text.h"

namespace fundara {

namespace {

// Six characters that no value type is expected to hold, between the type and the GUID of a key.
constexpr std::string_view kMarker = "$@#|~`";

[[noreturn]] void notFound(const char* member) {
    platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, std::string("Fundara.cListeners::") + member);
}

} // namespace

std::shared_ptr<cListeners> createListeners() {
    return std::make_shared<cListeners>(cListeners::key());
}

std::string cListeners::add(const std::shared_ptr<IListener>& newListener, const std::string& valuetype) {
    if (!newListener) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Fundara.cListeners::add");
    auto self = shared_from_this();
    std::string type = platform::LCase(valuetype);
    // The key is made first: a GUID that cannot be made leaves the lists as they were.
    std::string newKey = type;
    newKey.append(kMarker).append(gGenerateGUID());

    std::shared_ptr<TypeList>& list = types_[type];
    if (!list) {
        list = std::make_shared<TypeList>();
        list->valuetype = type;
    }
    auto registration = std::make_shared<Registration>(Registration{newListener, newKey, nextSequence_++});
    list->byKey.Add(registration, newKey);
    list->fanout.add(registration);
    ++count_;

    bool known = false;
    sessions_.notify([&](SessionEntry& entry) { known = known || entry.listener.get() == newListener.get(); });
    if (!known) {
        sessions_.add(std::make_shared<SessionEntry>(SessionEntry{newListener, newKey}));
        if (instrumentInfo_) newListener->instrumentInfo(newKey, instrumentInfo_);
    }
    return newKey;
}

std::shared_ptr<cListeners::Registration> cListeners::find(std::string_view key, const char* member) const {
    const size_t marker = key.find(kMarker);
    if (marker == std::string_view::npos) notFound(member);
    const auto list = types_.find(key.substr(0, marker));
    if (list == types_.end()) notFound(member);
    const std::shared_ptr<Registration>* registration = list->second->byKey.find(key);
    if (!registration) notFound(member);
    return *registration;
}

std::shared_ptr<IListener> cListeners::item(std::string_view key) const {
    return find(key, "item")->listener;
}

int32_t cListeners::count() const {
    return count_;
}

void cListeners::remove(std::string_view key) {
    auto self = shared_from_this();
    const std::shared_ptr<Registration> registration = find(key, "remove");
    TypeList& list = *types_.find(key.substr(0, key.find(kMarker)))->second;
    list.byKey.Remove(registration->key);
    list.fanout.remove(registration.get());
    --count_;

    // The listener keeps its session entry while it still has a registration of another type, so that
    // it goes on receiving descriptions and sessions for the values it still receives.
    const IListener* listener = registration->listener.get();
    const std::shared_ptr<Registration> remaining = earliestRegistrationOf(listener);
    std::shared_ptr<SessionEntry> entry;
    for (const auto& e : sessions_.snapshot())
        if (e->listener.get() == listener) {
            entry = e;
            break;
        }
    if (!entry) return;
    if (!remaining)
        sessions_.remove(entry.get());
    else if (entry->key == registration->key)
        entry->key = remaining->key;
}

std::shared_ptr<cListeners::Registration> cListeners::earliestRegistrationOf(const IListener* listener) const {
    std::shared_ptr<Registration> earliest;
    for (const auto& [type, list] : types_)
        for (const auto& registration : list->byKey)
            if (registration->listener.get() == listener && (!earliest || registration->sequence < earliest->sequence))
                earliest = registration;
    return earliest;
}

void cListeners::notify(const platform::Variant& value, std::string_view valuetype, int32_t barNumber,
                        platform::Date Timestamp) {
    const auto found = types_.find(valuetype);
    if (found == types_.end()) return;
    auto self = shared_from_this();
    // Held: the list stays whatever the listeners do to this object while they are told.
    const std::shared_ptr<TypeList> list = found->second;
    list->fanout.notify([&](Registration& registration) {
        registration.listener->notify(registration.key, value, list->valuetype, barNumber, Timestamp);
    });
}

void cListeners::instrumentInfo(const std::shared_ptr<cInstrumentInfo>& value) {
    auto self = shared_from_this();
    instrumentInfo_ = value;
    // Each listener is handed a copy of its key: what it does meanwhile may move its entry to another key.
    sessions_.notify([&](SessionEntry& entry) {
        const std::string entryKey = entry.key;
        entry.listener->instrumentInfo(entryKey, value);
    });
}

void cListeners::endSession(platform::Date Timestamp) {
    auto self = shared_from_this();
    sessions_.notify([&](SessionEntry& entry) {
        const std::string entryKey = entry.key;
        entry.listener->endSession(entryKey, Timestamp);
    });
}

void cListeners::startSession(platform::Date Timestamp) {
    auto self = shared_from_this();
    sessions_.notify([&](SessionEntry& entry) {
        const std::string entryKey = entry.key;
        entry.listener->startSession(entryKey, Timestamp);
    });
}

} // namespace fundara
