/*
 * Files each listener under a key that tells which list holds it, and sends values to the lists
 * that match. add builds the key; item and remove take it back through typeOfKey and listOf to the
 * same list, so the key's layout must stay the same on both sides.
 */
#include "api/core/InfoListeners.h"

#include "platform/Error.h"
#include "velmora/UtilityGlobals.h"

#include <charconv>
#include <vector>

namespace korvane {

namespace {

// The value type named by a typed key (the digits before its NUL), if it names one.
bool typeOfKey(std::string_view key, int32_t& valueType) {
    const auto nul = key.find('\0');
    if (nul == std::string_view::npos) return false;
    // The number must fill the whole stretch before the NUL: "12" gives 12, while "12x" or an
    // empty stretch does not make a typed key.
    const auto [ptr, ec] = std::from_chars(key.data(), key.data() + nul, valueType);
    return ec == std::errc() && ptr == key.data() + nul;
}

} // namespace

std::string InfoListeners::add(std::shared_ptr<InfoListener> newListener, int32_t valueType) {
    std::string key;
    if (valueType == VTAll) {
        key = velmora::generateGUIDString();
        all_.Add(std::move(newListener), key);
    } else {
        key = std::to_string(valueType);
        key += '\0';
        key += velmora::generateGUIDString();
        typed_[valueType].Add(std::move(newListener), key);
    }
    // Set after Add has returned, so an Add that raises leaves the previous key in place.
    lastKeyAdded_ = key;
    return key;
}

const InfoListeners::List& InfoListeners::listOf(std::string_view key) const {
    int32_t valueType = 0;
    // A key without a type falls to all_, whose own look-up then decides whether it is present.
    if (!typeOfKey(key, valueType)) return all_;
    const auto it = typed_.find(valueType);
    if (it == typed_.end()) platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall);
    return it->second;
}

InfoListeners::List& InfoListeners::listOf(std::string_view key) {
    return const_cast<List&>(static_cast<const InfoListeners*>(this)->listOf(key));
}

std::shared_ptr<InfoListener> InfoListeners::item(std::string_view key) const {
    return listOf(key).Item(key);
}

void InfoListeners::remove(std::string_view key) {
    listOf(key).Remove(key);
}

int32_t InfoListeners::Count() const {
    int32_t n = all_.Count();
    for (const auto& [type, list] : typed_)
        n += list.Count();
    return n;
}

bool InfoListeners::hasListenersFor(int32_t valueType) const {
    if (all_.Count() != 0) return true;
    const auto it = typed_.find(valueType);
    // An emptied list stays in the map, so finding the type is not enough; the count has to be
    // checked too.
    return it != typed_.end() && it->second.Count() != 0;
}

void InfoListeners::notify(const platform::Variant& value, int32_t valueType,
                           const std::shared_ptr<platform::Object>& source) {
    const InfoEvent ev{source, valueType, value};
    // Over copies of the lists: a listener may add or remove listeners while it is called.
    const std::vector<std::shared_ptr<InfoListener>> everyType(all_.begin(), all_.end());
    // Both copies are made before the first call, so a listener removed during the round is still
    // called, and one added waits for the next value.
    std::vector<std::shared_ptr<InfoListener>> ofType;
    if (const auto it = typed_.find(valueType); it != typed_.end()) ofType.assign(it->second.begin(), it->second.end());
    for (const auto& l : everyType)
        l->notify(ev);
    for (const auto& l : ofType)
        l->notify(ev);
}

std::shared_ptr<InfoListeners> createInfoListeners() {
    return std::make_shared<InfoListeners>();
}

} // namespace korvane
