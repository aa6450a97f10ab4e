#include "studies/framework/Bars.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/framework/StudyRecords.h"
#include "studies/framework/StudyValueCache.h"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace indicore {

namespace {

constexpr double kMaxDouble = std::numeric_limits<double>::max();

[[noreturn]] void raiseInvalidArgument(const char* procedure, const char* description) {
    throw platform::Error(platform::errors::InvalidArgument, platform::errorSource("Indicore25", "Bars", procedure),
                          description);
}

} // namespace

Bars::Bars(platform::Passkey<Bars>) {}

Bars::~Bars() = default;

std::shared_ptr<Bars> Bars::create(platform::LibraryKey, int32_t barLength, velmora::TimePeriodUnits timeUnits,
                                   std::shared_ptr<periodix::Session> session, double tickSize,
                                   int32_t numberOfBarsToCache) {
    auto bars = std::make_shared<Bars>(key());
    bars->initialise(barLength, timeUnits, std::move(session), tickSize, numberOfBarsToCache);
    return bars;
}

void Bars::initialise(int32_t barLength, velmora::TimePeriodUnits timeUnits, std::shared_ptr<periodix::Session> session,
                      double tickSize, int32_t numberOfBarsToCache) {
    double range = 0;
    if (timeUnits == velmora::TimePeriodTickMovement) {
        range = barLength * tickSize;
        // Without a positive, finite range the chain of range bars in notify would never end.
        if (!(tickSize > 0) || barLength <= 0 || !std::isfinite(range))
            raiseInvalidArgument("initialise", "Tick size and bar length must be greater than 0 for range bars");
    }
    barLength_ = barLength;
    timeUnits_ = timeUnits;
    tickSize_ = tickSize;
    range_ = range;
    barCache_ = CreateStudyValueCache(numberOfBarsToCache, "Bar");
    session_ = std::move(session);
    connectSession();
}

void Bars::connectSession() {
    sessionStartedConnection_ = platform::Connection();
    if (!session_) return;
    std::weak_ptr<Bars> weak = weak_from_this();
    sessionStartedConnection_ = session_->SessionStarted.connect([weak](auto&&...) {
        if (auto self = weak.lock()) self->handleSessionStarted();
    });
}

void Bars::changeSession(std::shared_ptr<periodix::Session> newSession) {
    session_ = std::move(newSession);
    connectSession();
}

void Bars::handleSessionStarted() {
    if (currentBarEndTime_ != 0 && session_->sessionCurrentTime() < currentBarEndTime_) return;
    releaseCurrentBar();
}

void Bars::endCurrentBar() {
    auto self = shared_from_this(); // a handler may let the series go
    releaseCurrentBar();
}

void Bars::releaseCurrentBar() {
    // With no current bar the pending volume is kept for the next bar rather than lost.
    handOverPendingTickVolume();
    // Released before it is announced: a handler that throws cannot have it announced again.
    const std::shared_ptr<indicore::Bar> bar = std::move(currentBar_);
    const bool announce = bar && !currentBarCompleted_;
    currentBarCompleted_ = false;
    if (announce) BarCompleted(bar);
}

void Bars::completeCurrentBar() {
    if (!currentBar_ || currentBarCompleted_) return;
    handOverPendingTickVolume();
    currentBarCompleted_ = true;
    // A copy, dropped before the next bar is made: the member may change under a handler, and a bar held
    // here would keep a full ring from making its oldest bar over as the new one.
    const std::shared_ptr<indicore::Bar> bar = currentBar_;
    try {
        BarCompleted(bar);
    } catch (...) {
        if (!completedError_) completedError_ = std::current_exception();
    }
}

void Bars::incrementTickVolume(int32_t tickVol) {
    const int64_t sum = int64_t{pendingTickVolume_} + tickVol;
    if (sum > std::numeric_limits<int32_t>::max() || sum < std::numeric_limits<int32_t>::min())
        platform::raiseRuntimeError(platform::vberr::Overflow, "Indicore25.Bars::incrementTickVolume");
    pendingTickVolume_ = static_cast<int32_t>(sum);
}

void Bars::handOverPendingTickVolume() {
    if (pendingTickVolume_ == 0 || !currentBar_) return;
    currentBar_->setTickVolume(pendingTickVolume_);
    pendingTickVolume_ = 0;
}

void Bars::refuseNull(platform::LibraryKey) {
    platform::raiseRuntimeError(platform::vberr::TypeMismatch, "Indicore25.Bars::notify");
}

void Bars::refuseNotFinite(platform::LibraryKey) {
    raiseInvalidArgument("notify", "Value must be a finite number");
}

void Bars::refuseOverflow(platform::LibraryKey) {
    platform::raiseRuntimeError(platform::vberr::Overflow, "Indicore25.Bar::applyValue");
}

void Bars::notify(const StudyValueEvent& ev) {
    if (ev.value.isEmpty()) return;
    if (ev.value.isNull()) refuseNull(platform::libraryKey);
    const double value = platform::CDbl(ev.value);
    // An infinite or undefined value would poison every high and low, and make range bars loop for ever.
    if (!std::isfinite(value)) refuseNotFinite(platform::libraryKey);

    auto self = shared_from_this(); // a change listener may let the series go

    // A BarCompleted handler's error is held until the value is in its bar and that bar announced, so that
    // the error loses no value; it then reaches the caller as any listener's does.
    try {
        place(ev, value);
    } catch (...) {
        completedError_ = nullptr;
        throw;
    }
    if (completedError_) std::rethrow_exception(std::exchange(completedError_, nullptr));
}

void Bars::place(const StudyValueEvent& ev, double value) {
    if (barLength_ == 0) {
        // A first value with bar number 0, or a value after a session start released the bar, finds no
        // current bar even though the source's number has not changed: it starts one.
        if (ev.barNumber != lastSourceBarNumber_ || !currentBar_) {
            lastSourceBarNumber_ = ev.barNumber;
            currentBarNumber_ = ev.barNumber;
            startNewBar(ev.barStartTime);
            currentBar_->applyValue(value);
            fireBarAdded();
        } else {
            currentBar_->applyValue(value);
        }
        return;
    }

    if (currentBar_) {
        if (timeUnits_ == velmora::TimePeriodTickMovement) {
            if (value - currentBar_->lowValue() > range_) {
                while (value - currentBar_->lowValue() > range_) {
                    const double low = currentBar_->lowValue();
                    const double x = low + range_;
                    // Values so large that a step is lost in rounding would never leave the loop.
                    if (!(x + tickSize_ > low))
                        raiseInvalidArgument("notify", "Value too large for the range of these bars");
                    currentBar_->applyValue(x);
                    startNewBar(ev.timestamp);
                    currentBar_->applyValue(x + tickSize_);
                    fireBarAdded();
                }
            } else if (currentBar_->highValue() - value > range_) {
                while (currentBar_->highValue() - value > range_) {
                    const double high = currentBar_->highValue();
                    const double x = high - range_;
                    if (!(x - tickSize_ < high))
                        raiseInvalidArgument("notify", "Value too large for the range of these bars");
                    currentBar_->applyValue(x);
                    startNewBar(ev.timestamp);
                    currentBar_->applyValue(x - tickSize_);
                    fireBarAdded();
                }
            }
            currentBar_->applyValue(value);
            return;
        }
        if (timeUnits_ == velmora::TimePeriodTickVolume) {
            if (currentBar_->tickVolume() < barLength_) {
                currentBar_->applyValue(value);
                return;
            }
        } else if (ev.timestamp < currentBarEndTime_) {
            currentBar_->applyValue(value);
            return;
        }
    }

    startNewBar(ev.timestamp);
    currentBar_->applyValue(value);
    fireBarAdded();
}

void Bars::startNewBar(platform::Date t) {
    // Bar times first: the session may refuse them, and the series must then be as it was.
    platform::Date endTime = currentBarEndTime_;
    platform::Date startTime = t;
    if (barLength_ > 0) {
        if (!session_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Indicore25.Bars::startNewBar");
        endTime = session_->BarEndTime(t, barLength_, timeUnits_);
        startTime = session_->BarStartTime(t, barLength_, timeUnits_);
        if (currentBarNumber_ == std::numeric_limits<int32_t>::max())
            platform::raiseRuntimeError(platform::vberr::Overflow, "Indicore25.Bars::startNewBar");
    }

    completeCurrentBar();
    handOverPendingTickVolume();
    auto bar = reusableOldestBar();
    if (bar)
        *bar = indicore::Bar(indicore::Bar::key());
    else
        bar = std::make_shared<indicore::Bar>(indicore::Bar::key());
    bar->setDatetime(startTime);
    if (barLength_ > 0) {
        currentBarEndTime_ = endTime;
        ++currentBarNumber_;
    }
    bar->setBarNumber(currentBarNumber_);
    barCache_->addValue(platform::Variant(bar), currentBarNumber_, t, startTime);
    currentBar_ = std::move(bar);
    currentBarCompleted_ = false;
    ++barSerial_;
}

std::shared_ptr<indicore::Bar> Bars::reusableOldestBar() const {
    const int32_t ring = barCache_->cyclicSize();
    if (ring <= 0 || barCache_->count() < ring) return nullptr;
    // In a ring of one the current bar is the row itself (unless a session start let it go): no copy of
    // the row is needed to see who holds it.
    if (ring == 1 && currentBar_) return currentBar_.use_count() == 2 ? currentBar_ : nullptr;
    platform::Variant oldest = barCache_->getValue(1);
    if (!oldest.isObject()) return nullptr;
    auto bar = std::static_pointer_cast<indicore::Bar>(oldest.objectValue());
    // The cache's row, the copy just read, this pointer and, in a ring of one, the current bar.
    const long ours = 3 + (bar == currentBar_ ? 1 : 0);
    return bar.use_count() == ours ? bar : nullptr;
}

void Bars::fireBarAdded() {
    velmora::CollectionChangeEvent ev;
    ev.source = shared_from_this();
    ev.changeType = velmora::CollectionItemAdded;
    ev.affectedItem = currentBar_;
    changeListeners_.notify([&ev](velmora::CollectionChangeListener& listener) { listener.Change(ev); });
    CollectionChanged(ev);
}

void Bars::addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value) {
    changeListeners_.add(std::move(value));
}

void Bars::removeCollectionChangeListener(const std::shared_ptr<velmora::CollectionChangeListener>& value) {
    changeListeners_.remove(value.get());
}

// ---- queries ----

int32_t Bars::count() const {
    return barCache_->count();
}

const indicore::Bar& Bars::barAt(int32_t ref) const {
    // The cache holds the bar, so the reference outlives the temporary value.
    return static_cast<const indicore::Bar&>(*barCache_->getValue(ref).objectValue());
}

std::shared_ptr<indicore::Bar> Bars::Bar(int32_t ref) const {
    return std::static_pointer_cast<indicore::Bar>(barCache_->getValue(ref).objectValue());
}

int32_t Bars::backwardRef(int32_t ref) const {
    const int32_t n = count();
    return ref > 0 && ref <= n ? ref - n : ref;
}

platform::Variant Bars::openValue(int32_t ref) const {
    return barAt(ref).openValue();
}
double Bars::highValue(int32_t ref) const {
    return barAt(ref).highValue();
}
double Bars::lowValue(int32_t ref) const {
    return barAt(ref).lowValue();
}
platform::Variant Bars::closeValue(int32_t ref) const {
    return barAt(ref).closeValue();
}
int32_t Bars::tickVolume(int32_t ref) const {
    return barAt(ref).tickVolume();
}
double Bars::gain(int32_t ref) const {
    return barAt(ref).gain();
}
double Bars::loss(int32_t ref) const {
    return barAt(ref).loss();
}
bool Bars::up(int32_t ref) const {
    return barAt(ref).IsUpBar();
}
bool Bars::down(int32_t ref) const {
    return barAt(ref).IsDownBar();
}

// A positive ref is first turned into the same bar counted from the newest, so that "the bar before"
// never wraps round from the oldest bar to the newest.
platform::Variant Bars::inside(int32_t ref) const {
    const int32_t r = backwardRef(ref);
    const indicore::Bar& bar = barAt(r);
    const indicore::Bar& before = barAt(r - 1);
    return bar.highValue() <= before.highValue() && bar.lowValue() >= before.lowValue();
}

bool Bars::outside(int32_t ref) const {
    const int32_t r = backwardRef(ref);
    const indicore::Bar& bar = barAt(r);
    const indicore::Bar& before = barAt(r - 1);
    return bar.highValue() > before.highValue() && bar.lowValue() < before.lowValue();
}

double Bars::higherHighValue(int32_t rank, int32_t ref) const {
    const int32_t r = backwardRef(ref);
    double h = barAt(r).highValue();
    double v = 0;
    int32_t found = 0;
    int32_t i = 1;
    do {
        v = barAt(r - i).highValue(); // runs out of the bars held, and fails, before it could overflow
        ++i;
        if (v > h) {
            h = v;
            ++found;
        }
    } while (found < rank);
    return v;
}

double Bars::lowerLowValue(int32_t rank, int32_t ref) const {
    const int32_t r = backwardRef(ref);
    double h = barAt(r).lowValue();
    double v = 0;
    int32_t found = 0;
    int32_t i = 1;
    do {
        v = barAt(r - i).lowValue();
        ++i;
        if (v < h) {
            h = v;
            ++found;
        }
    } while (found < rank);
    return v;
}

double Bars::fieldOf(const indicore::Bar& bar, Field field) const {
    switch (field) {
    case Field::High:
        return bar.highValue();
    case Field::Low:
        return bar.lowValue();
    case Field::Close:
        break;
    }
    return bar.closeValue();
}

void Bars::windowQuery(WindowMemo& memo, Field field, int sign, double startValue, int32_t periods, int32_t ref,
                       bool& hasValue, double& result) {
    const auto beats = [sign](double x, double current) { return sign > 0 ? x > current : x < current; };
    hasValue = false;
    result = startValue;
    if (periods < 1) return;

    const int32_t r = backwardRef(ref);
    if (r != 0) {
        for (int32_t i = 0; i < periods; ++i) {
            const double x = fieldOf(barAt(r - i), field);
            if (beats(x, result)) {
                result = x;
                hasValue = true;
            }
        }
        return;
    }

    // The window ends at the newest bar, the only bar whose values can change: remember the older bars'
    // result, so that a repeat within the bar reads the newest bar alone.
    const double newest = fieldOf(barAt(0), field);
    if (!(memo.valid && memo.periods == periods && memo.currentBarNumber == currentBarNumber_ &&
          memo.barSerial == barSerial_)) {
        bool olderHasValue = false;
        double older = startValue;
        for (int32_t i = 1; i < periods; ++i) {
            const double x = fieldOf(barAt(-i), field);
            if (beats(x, older)) {
                older = x;
                olderHasValue = true;
            }
        }
        memo = WindowMemo{true, periods, currentBarNumber_, barSerial_, olderHasValue, older};
    }
    hasValue = memo.olderHasValue;
    result = memo.olderResult;
    if (beats(newest, result)) {
        result = newest;
        hasValue = true;
    }
}

platform::Variant Bars::highestHighValue(int32_t periods, int32_t ref) {
    bool hasValue = false;
    double result = 0;
    windowQuery(highestHighMemo_, Field::High, +1, 0, periods, ref, hasValue, result);
    return hasValue ? platform::Variant(result) : platform::Variant();
}

double Bars::highestCloseValue(int32_t periods, int32_t ref) {
    bool hasValue = false;
    double result = 0;
    windowQuery(highestCloseMemo_, Field::Close, +1, 0, periods, ref, hasValue, result);
    return result;
}

platform::Variant Bars::lowestLowValue(int32_t periods, int32_t ref) {
    bool hasValue = false;
    double result = 0;
    windowQuery(lowestLowMemo_, Field::Low, -1, kMaxDouble, periods, ref, hasValue, result);
    return result;
}

double Bars::lowestCloseValue(int32_t periods, int32_t ref) {
    bool hasValue = false;
    double result = 0;
    windowQuery(lowestCloseMemo_, Field::Close, -1, kMaxDouble, periods, ref, hasValue, result);
    return result;
}

} // namespace indicore
