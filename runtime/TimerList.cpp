#include "runtime/TimerList.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"

#include <cmath>
#include <limits>

namespace chronel {

namespace {

constexpr const char* AddSource = "Chronel.TimerList:AddTimerListItem";
constexpr const char* SetTimeSource = "Chronel.TimerList:SetTime";

[[noreturn]] void addFails(const char* description) {
    throw platform::Error(platform::errors::InvalidArgument, AddSource, description);
}

// The whole number of units in a numeric expiry; a value beyond 32 bits is no valid number either.
double wholeUnits(const platform::Variant& expiryTime) {
    if (!platform::IsNumeric(expiryTime)) addFails("expiryTime is not a valid number");
    double d = 0;
    try {
        d = platform::CDbl(expiryTime);
    } catch (const platform::Error&) {
        addFails("expiryTime is not a valid number");
    }
    const double n = std::nearbyint(d);
    if (!std::isfinite(n) || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        addFails("expiryTime is not a valid number");
    return n;
}

} // namespace

std::shared_ptr<TimerList> createTimerList(int32_t timerIntervalMillisecs, bool useCallerSuppliedTime) {
    auto list = std::make_shared<TimerList>(TimerList::key());
    list->initialise(timerIntervalMillisecs, useCallerSuppliedTime);
    return list;
}

TimerList::~TimerList() {
    // Nobody can reach the items any more: let the internal timer go rather than fire into nothing.
    if (mTimer) mTimer->StopTimer();
    // Unlink the chain one item at a time: letting the head go would free it recursively, one stack frame
    // per item, and a long list would overflow the stack.
    std::shared_ptr<TimerListItem> item = std::move(firstItem_);
    while (item) {
        std::shared_ptr<TimerListItem> next = item->nextItem();
        item->nextItem(nullptr);
        item = std::move(next);
    }
}

void TimerList::initialise(int32_t timerIntervalMillisecs, bool useCallerSuppliedTime) {
    timerIntervalMillisecs_ = timerIntervalMillisecs;
    useCallerSuppliedTime_ = useCallerSuppliedTime;
    if (useCallerSuppliedTime) return;
    // A negative interval is not refused here; like 0 it makes StartTiming fail with "Failed to create timer".
    mTimer =
        createIntervalTimer(0, ExpiryTimeUnitMilliseconds, timerIntervalMillisecs > 0 ? timerIntervalMillisecs : 0);
    std::weak_ptr<TimerList> weak = weak_from_this();
    timerConnection_ = mTimer->TimerExpired.connect([weak] {
        if (auto list = weak.lock()) list->onTimerExpired();
    });
}

std::shared_ptr<TimerListItem> TimerList::Add(const platform::Variant& data, const platform::Variant& expiryTime,
                                              ExpiryTimeUnits units) {
    auto item = std::make_shared<TimerListItem>(TimerListItem::key());
    // One reading of the clock serves as the base and as the present.
    const platform::Date present = useCallerSuppliedTime_ ? currentTime_ : gNow();
    platform::Date expiry = 0;
    switch (units) {
    case ExpiryTimeUnitDateTime:
        if (!platform::IsDate(expiryTime)) addFails("expiryTime is not a valid date");
        expiry = platform::CDate(expiryTime);
        break;
    case ExpiryTimeUnitSeconds:
        expiry = present + wholeUnits(expiryTime) / 86400.0;
        break;
    case ExpiryTimeUnitMilliseconds:
        expiry = present + wholeUnits(expiryTime) / 86400000.0;
        break;
    default:
        addFails("units argument invalid");
    }
    if (!(expiry > present)) addFails("Expiry time is before present");

    item->setExpiryTime(expiry);
    item->setData(data);

    if (!firstItem_) {
        firstItem_ = item;
        if (mTimer && state_ == TimerRunning && mTimer->State() == TimerStopped) mTimer->StartTimer();
    } else if (firstItem_->expiryTime() >= expiry) {
        item->nextItem(firstItem_);
        firstItem_ = item;
    } else {
        TimerListItem* prev = firstItem_.get();
        while (prev->nextItem() && prev->nextItem()->expiryTime() < expiry)
            prev = prev->nextItem().get();
        item->nextItem(prev->nextItem());
        prev->nextItem(item);
    }
    return item;
}

void TimerList::Remove(const std::shared_ptr<TimerListItem>& theTimer) {
    if (!theTimer || !firstItem_) return;
    bool found = false;
    if (firstItem_ == theTimer) {
        firstItem_ = theTimer->nextItem();
        found = true;
    } else {
        for (TimerListItem* prev = firstItem_.get(); prev->nextItem(); prev = prev->nextItem().get()) {
            if (prev->nextItem() == theTimer) {
                prev->nextItem(theTimer->nextItem());
                found = true;
                break;
            }
        }
    }
    // An item that is not here keeps its own chain: it may belong to another list.
    if (found) theTimer->nextItem(nullptr);
    if (mTimer && empty()) mTimer->StopTimer();
}

void TimerList::SetTime(platform::Date theTime) {
    if (!useCallerSuppliedTime_)
        throw platform::Error(platform::errors::InvalidState, SetTimeSource,
                              "Caller can't set time when UseCallerSuppliedTime is false");
    if (state_ != TimerRunning)
        throw platform::Error(platform::errors::InvalidState, SetTimeSource, "Can't set time in the Stopped state");
    currentTime_ = theTime;
    processExpiries(theTime);
}

void TimerList::StartTiming() {
    state_ = TimerRunning;
    if (mTimer && !empty()) mTimer->StartTimer();
}

void TimerList::StopTiming() {
    if (mTimer) mTimer->StopTimer();
    state_ = TimerStopped;
}

void TimerList::processExpiries(platform::Date theTime) {
    auto self = shared_from_this();
    while (firstItem_ && firstItem_->isDue(theTime)) {
        // The item leaves the list before anyone hears of it, so a listener that raises cannot make it
        // expire again at every pass; what it raises goes to the log.
        std::shared_ptr<TimerListItem> item = firstItem_;
        firstItem_ = item->nextItem();
        item->nextItem(nullptr);
        platform::EventLoop::invokeGuarded([&] { item->fireIfDue(theTime); }, "Chronel.TimerListItem:Expired");
        platform::EventLoop::invokeGuarded([&] { ItemExpired(item); }, "Chronel.TimerList:ItemExpired");
    }
}

void TimerList::onTimerExpired() {
    processExpiries(gNow());
    if (empty()) mTimer->StopTimer();
}

} // namespace chronel
