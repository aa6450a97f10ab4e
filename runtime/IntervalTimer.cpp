/*
 * Checks a timer's settings, then runs the timer through entries in the thread's timer table.
 * createIntervalTimer reduces the first expiry to milliseconds, StartTimer arms one entry, and
 * fire ends, replaces or keeps that entry before it raises TimerExpired. Regular repetition uses
 * one periodic entry; random repetition uses a new one-shot entry for each interval. timerNumber_
 * ties the timer to its entry, and 0 means it has none.
 */
#include "runtime/IntervalTimer.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "platform/ScopeGuard.h"
#include "runtime/TimerTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <utility>

namespace chronel {

namespace {

constexpr const char* CreateSource = "Chronel.GlobalClass:createIntervalTimer";
constexpr double MillisecsPerDay = 86400.0 * 1000.0;

[[noreturn]] void invalidArgument(const char* description) {
    throw platform::Error(platform::errors::InvalidArgument, CreateSource, description);
}

// Guards the casts to int32_t: converting a NaN or an out-of-range double to an integer is
// undefined behaviour.
bool fitsLong(double x) {
    return std::isfinite(x) && x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
}

// A whole number of seconds or milliseconds; no number, or one beyond 32 bits, gives nullopt.
std::optional<int32_t> wholeNumber(const platform::Variant& v) {
    if (!platform::IsNumeric(v)) return std::nullopt;
    double d = 0;
    try {
        d = platform::CDbl(v);
    } catch (const platform::Error&) {
        return std::nullopt;
    }
    const double r = std::nearbyint(d); // the default rounding mode rounds ties to even
    if (!fitsLong(r)) return std::nullopt;
    return static_cast<int32_t>(r);
}

// Dates count in days, so a date half a day ahead gives 43,200,000 ms. A value that is no date, or
// lies more than about 24.8 days away, gives -1, which the caller refuses along with past dates.
int32_t firstExpiryFromDate(const platform::Variant& v) {
    platform::Date date = 0;
    try {
        date = platform::CDate(v);
    } catch (const platform::Error&) {
        return -1;
    }
    const double ms = std::nearbyint((date - gNow()) * MillisecsPerDay);
    if (!fitsLong(ms)) return -1;
    return static_cast<int32_t>(ms);
}

} // namespace

platform::Date gNow() {
    return platform::currentTime();
}

std::shared_ptr<IntervalTimer> createIntervalTimer(const platform::Variant& firstExpiryTime,
                                                   ExpiryTimeUnits firstExpiryUnits, int32_t repeatIntervalMillisecs,
                                                   bool useRandomIntervals, RandomSource randomSource) {
    int32_t firstExpiryMillisecs = 0;
    switch (firstExpiryUnits) {
    case ExpiryTimeUnitDateTime:
        firstExpiryMillisecs = firstExpiryFromDate(firstExpiryTime);
        if (firstExpiryMillisecs < 0) invalidArgument("FirstExpiryTime must be a valid date later than present");
        break;
    case ExpiryTimeUnitSeconds: {
        // A value that is no number or does not fit is refused rather than taken as no first expiry.
        const auto seconds = wholeNumber(firstExpiryTime);
        // The product is tested in double before the integer multiplication below, which could
        // overflow: 2,147,483 seconds is the largest value accepted.
        if (!seconds || !fitsLong(static_cast<double>(*seconds) * 1000.0) || *seconds < 0)
            invalidArgument("FirstExpiryTime cannot be negative");
        firstExpiryMillisecs = *seconds * 1000;
        break;
    }
    case ExpiryTimeUnitMilliseconds: {
        const auto millisecs = wholeNumber(firstExpiryTime);
        if (!millisecs || *millisecs < 0) invalidArgument("FirstExpiryTime cannot be negative");
        firstExpiryMillisecs = *millisecs;
        break;
    }
    default:
        invalidArgument("FirstExpiryUnits argument invalid");
    }
    if (repeatIntervalMillisecs < 0) invalidArgument("repeatIntervalMillisecs cannot be negative");

    auto timer = std::make_shared<IntervalTimer>(IntervalTimer::key());
    timer->initialise(firstExpiryMillisecs, repeatIntervalMillisecs, useRandomIntervals, std::move(randomSource));
    return timer;
}

IntervalTimer::~IntervalTimer() {
    if (timerNumber_ != 0) {
        if (auto table = table_.lock()) table->EndTimer(timerNumber_);
    }
}

void IntervalTimer::initialise(int32_t firstExpiryMillisecs, int32_t repeatIntervalMillisecs, bool useRandomIntervals,
                               RandomSource randomSource) {
    randomSource_ = std::move(randomSource);
    firstExpiryMillisecs_ = firstExpiryMillisecs;
    repeatIntervalMillisecs_ = repeatIntervalMillisecs;
    useRandomIntervals_ = useRandomIntervals;
    repeatNotifications_ = repeatIntervalMillisecs > 0;
}

// Callers drop any earlier entry first, so if BeginTimer throws, timerNumber_ is still 0 and
// matches the stopped state.
void IntervalTimer::arm(int32_t delayMillisecs, bool periodic) {
    std::shared_ptr<TimerTable> table = TimerTable::current();
    timerNumber_ = table->BeginTimer(delayMillisecs, periodic, shared_from_this());
    table_ = table;
}

void IntervalTimer::endEntry() {
    const int32_t n = timerNumber_;
    timerNumber_ = 0;
    if (n == 0) return;
    if (auto table = table_.lock()) table->EndTimer(n);
}

int32_t IntervalTimer::randomDelay() const {
    // One generator per thread, seeded once: reseeding from the clock before every draw would repeat
    // values for draws close together.
    double r = 0.0;
    if (randomSource_) {
        r = randomSource_();
    } else {
        thread_local std::mt19937_64 generator{std::random_device{}()};
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        r = uniform(generator);
    }
    // For an interval of 1000, r = 0 gives 1 ms and r = 0.5 gives 501, so the delay is never 0.
    // The cap matters only at the largest interval, where adding 1 could pass the 32-bit limit.
    const double delay = std::nearbyint(r * repeatIntervalMillisecs_ + 1.0);
    return static_cast<int32_t>(std::min<double>(delay, std::numeric_limits<int32_t>::max()));
}

void IntervalTimer::StartTimer() {
    if (timerNumber_ != 0) StopTimer();
    platform::ScopeGuard stopped([this] {
        firstExpiryPending_ = false;
        state_ = TimerStopped;
    });
    // A first delay is armed as one-shot even for a regular timer, because its length may differ
    // from the repeat interval; fire then switches to the periodic entry.
    if (firstExpiryMillisecs_ != 0) {
        firstExpiryPending_ = true;
        arm(firstExpiryMillisecs_, false);
    } else if (useRandomIntervals_) {
        arm(randomDelay(), false);
    } else {
        arm(repeatIntervalMillisecs_, true);
    }
    stopped.dismiss();
    state_ = TimerRunning;
}

void IntervalTimer::StopTimer() {
    firstExpiryPending_ = false;
    state_ = TimerStopped;
    endEntry();
}

void IntervalTimer::fire() {
    // Ending the entry may release the table's reference, and a handler may drop the client's, so
    // this one keeps the timer alive until the call returns.
    auto self = shared_from_this();
    // A failure to re-arm stops the timer; the engine swallows it, and no expiry is raised for this one.
    platform::ScopeGuard stopped([this] {
        firstExpiryPending_ = false;
        state_ = TimerStopped;
    });
    if (!repeatNotifications_) {
        StopTimer();
    } else if (useRandomIntervals_) {
        endEntry();
        arm(randomDelay(), false);
    } else if (firstExpiryPending_) {
        firstExpiryPending_ = false;
        endEntry();
        arm(repeatIntervalMillisecs_, true);
    }
    // Dismissed before the event is raised, so that nothing a handler does, such as stopping or
    // restarting the timer, is overwritten by the guard.
    stopped.dismiss();
    TimerExpired();
}

} // namespace chronel
