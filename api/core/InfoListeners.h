// The listeners of log, trace and profile values, each registered for one value type or for all. A value
// goes first to every all-types listener, then to the listeners of its type, each in order of
// registration; the same listener added twice is called twice. The key add returns tells the two kinds
// apart: a typed listener's key is the type in decimal, a NUL character and a unique text. The root and
// every ticker own one; clients may make their own.
#pragma once
#include "api/common/InfoListener.h"
#include "platform/KeyedCollection.h"
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane {

class InfoListeners : public platform::Object {
    using List = platform::KeyedCollection<std::shared_ptr<InfoListener>>;

public:
    const std::string& mLastKeyAdded() const { return lastKeyAdded_; }
    void mLastKeyAdded(std::string value) { lastKeyAdded_ = std::move(value); }
    std::string add(std::shared_ptr<InfoListener> newListener, int32_t valueType = VTAll);
    // Raises 5 for a key that is not present.
    std::shared_ptr<InfoListener> item(std::string_view key) const;
    int32_t Count() const;
    void remove(std::string_view key);
    // Whether notify would call anyone for the type.
    bool hasListenersFor(int32_t valueType) const;
    // An error raised by a listener ends the notification and reaches the caller.
    void notify(const platform::Variant& value, int32_t valueType, const std::shared_ptr<platform::Object>& source);

private:
    const List& listOf(std::string_view key) const;
    List& listOf(std::string_view key);

    List all_;
    std::unordered_map<int32_t, List> typed_; // lists stay once made, even when emptied
    std::string lastKeyAdded_;
};

std::shared_ptr<InfoListeners> createInfoListeners();

} // namespace korvane
