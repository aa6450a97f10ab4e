// One pending expiry of a TimerList: an expiry time and a piece of data. Made only by TimerList::Add; the
// list holds it until it expires (raising Expired, then the list's ItemExpired) or is removed.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"

#include <memory>

namespace chronel {

class TimerListItem : public platform::Object, public std::enable_shared_from_this<TimerListItem> {
public:
    // An object comes back as the same object, any other value as a copy.
    platform::Variant data() const { return data_; }
    platform::Date expiryTime() const { return expiryTime_; }

    platform::Event<> Expired;

    // library-only
    explicit TimerListItem(platform::Passkey<TimerListItem>) {}

private:
    // The list's side.
    void setExpiryTime(platform::Date value) { expiryTime_ = value; }
    void setData(const platform::Variant& value) { data_ = value; }
    const std::shared_ptr<TimerListItem>& nextItem() const { return nextItem_; }
    void nextItem(std::shared_ptr<TimerListItem> value) { nextItem_ = std::move(value); }
    bool isDue(platform::Date theTime) const { return theTime >= expiryTime_; }
    // Raises Expired when the item is due at theTime; answers whether it was.
    bool fireIfDue(platform::Date theTime) {
        if (!isDue(theTime)) return false;
        auto self = shared_from_this();
        Expired();
        return true;
    }

    friend class TimerList;
    static platform::Passkey<TimerListItem> key() { return {}; }
    platform::Date expiryTime_ = 0;
    platform::Variant data_;
    std::shared_ptr<TimerListItem> nextItem_;
};

} // namespace chronel
