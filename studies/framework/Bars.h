// A bar series: turns a stream of values into open-high-low-close bars (time bars from its session's
// bar-time arithmetic, range bars, tick-volume bars, or bars that follow the source's bar numbers), keeps
// them in its bar cache and answers queries over past bars. Each new bar is announced to collection-change
// listeners and then through CollectionChanged; each bar that can change no more is announced through
// BarCompleted. Made only by the framework's factory; owned by its bar study (or whoever holds it); listens
// to its session's SessionStarted. User-interface thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "sessions/Session.h"
#include "studies/framework/Bar.h"
#include "velmora/CollectionChangeListener.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace indicore {

class StudyValueCache;
struct StudyValueEvent;

class Bars : public platform::Object, public std::enable_shared_from_this<Bars> {
    // Only the library makes one; make_shared can still call the constructor.
    static platform::Passkey<Bars> key() { return {}; }

public:
    explicit Bars(platform::Passkey<Bars>);
    ~Bars() override;

    // Refs: 0 the newest bar, -1 the one before, back to 1 - count; 1 the oldest held, count the newest.
    // A ref outside the bars held raises 0x80040402 "<ref> out of bounds".
    std::shared_ptr<indicore::Bar> Bar(int32_t ref = 0) const;
    int32_t barLength() const { return barLength_; }
    platform::Variant closeValue(int32_t ref = 0) const;
    int32_t count() const;
    int32_t currentBarNumber() const { return currentBarNumber_; }
    bool down(int32_t ref = 0) const;
    double gain(int32_t ref = 0) const;
    double higherHighValue(int32_t rank, int32_t ref = 0) const;
    double highestCloseValue(int32_t periods, int32_t ref = 0);
    platform::Variant highestHighValue(int32_t periods, int32_t ref = 0);
    double highValue(int32_t ref = 0) const;
    platform::Variant inside(int32_t ref = 0) const;
    double loss(int32_t ref = 0) const;
    double lowerLowValue(int32_t rank, int32_t ref = 0) const;
    double lowestCloseValue(int32_t periods, int32_t ref = 0);
    platform::Variant lowestLowValue(int32_t periods, int32_t ref = 0);
    double lowValue(int32_t ref = 0) const;
    platform::Variant openValue(int32_t ref = 0) const;
    bool outside(int32_t ref = 0) const;
    std::shared_ptr<periodix::Session> session() const { return session_; }
    int32_t tickVolume(int32_t ref = 0) const;
    velmora::TimePeriodUnits timeUnits() const { return timeUnits_; }
    bool up(int32_t ref = 0) const;
    void addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value);
    void changeSession(std::shared_ptr<periodix::Session> newSession);
    // Raises 6 "Overflow" when the pending tick volume would leave the range of a Long.
    void incrementTickVolume(int32_t tickVol);
    // Raises 13 "Type mismatch" for a value that is not a number and 0x80040402 for one that is not finite;
    // the series is then unchanged. Errors raised by change listeners pass through.
    void notify(const StudyValueEvent& ev);
    void removeCollectionChangeListener(const std::shared_ptr<velmora::CollectionChangeListener>& value);

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;

    // Raised once for each bar, when no further value can change it:
    //   - when a value opens the next bar: before that bar is made, so the completed bar is still the newest
    //     (Bar(0)) and the studies built on the series have not seen the next bar yet; a time bar is thus
    //     completed by the first value at or after its end time, not by the clock passing it, and a jump
    //     across several ranges completes each range bar of the chain in turn;
    //   - when a session start releases it (a time bar that has not reached its end time goes on across a
    //     session start, and is not completed by it);
    //   - when endCurrentBar ends it (a timeframe ends its bars so when its ticker stops: the last bar of a
    //     stream is completed then, however short of its end time).
    // The bar's tick volume is final: a pending tick volume has been handed to it. A bar is announced at
    // most once, also when a handler throws. A handler's error reaches the caller of notify once the value
    // that completed the bar is in the next bar and that bar announced, so that the error loses no value;
    // from a session start or endCurrentBar it reaches whoever caused them. Raising allocates nothing.
    platform::Event<const std::shared_ptr<indicore::Bar>&> BarCompleted;

    // library-only
    // Ends the current bar as a session start does, whatever its end time: hands it the pending tick
    // volume, releases it (the next value opens a new bar) and announces it through BarCompleted. Nothing
    // happens when there is no current bar.
    void endCurrentBar();
    // A set-up series. Range bars (unit 9) with a tick size or bar length that is not above 0 are refused
    // with 0x80040402, since their chain of bars would never end.
    static std::shared_ptr<Bars> create(platform::LibraryKey, int32_t barLength, velmora::TimePeriodUnits timeUnits,
                                        std::shared_ptr<periodix::Session> session, double tickSize = 0.01,
                                        int32_t numberOfBarsToCache = 0);
    // The refusals of a value that notify makes, for a study that keeps a bar of its own and refuses what
    // a series would: a Null value (13), a value that is no finite number, and one more value than a bar
    // counts (6, as a bar refuses it). Out of line, off the path of every value.
    [[noreturn]] static void refuseNull(platform::LibraryKey);
    [[noreturn]] static void refuseNotFinite(platform::LibraryKey);
    [[noreturn]] static void refuseOverflow(platform::LibraryKey);

private:
    // What the window queries remember of their last full scan, so that a query repeated within one bar
    // reads only the newest bar. Only windows that end at the newest bar are remembered, and the result
    // kept is that of the window's older bars, so a close that falls back within the bar is still right.
    struct WindowMemo {
        bool valid = false;
        int32_t periods = 0;
        int32_t currentBarNumber = 0;
        uint64_t barSerial = 0;
        bool olderHasValue = false; // false: no older bar beat the start value
        double olderResult = 0;
    };
    enum class Field { High, Low, Close };

    void initialise(int32_t barLength, velmora::TimePeriodUnits timeUnits, std::shared_ptr<periodix::Session> session,
                    double tickSize, int32_t numberOfBarsToCache);
    void connectSession();
    // notify's work once the value is known to be a finite number.
    void place(const StudyValueEvent& ev, double value);
    void handleSessionStarted();
    void releaseCurrentBar();
    void startNewBar(platform::Date t);
    // The bar that a full ring drops with the next one, when nobody but the series holds it: made over
    // as the new bar, it spares an allocation per bar. Null otherwise, and a new bar is made.
    std::shared_ptr<indicore::Bar> reusableOldestBar() const;
    void fireBarAdded();
    // Announces the current bar through BarCompleted unless it has been already.
    void completeCurrentBar();
    void handOverPendingTickVolume();

    // The ref of the same bar counted back from the newest (0, -1, ...), so that walking back from it
    // never wraps round to the newest bar. Refs outside the bars held are returned as they are.
    int32_t backwardRef(int32_t ref) const;
    const indicore::Bar& barAt(int32_t ref) const;
    double fieldOf(const indicore::Bar& bar, Field field) const;
    // Highest (sign +1) or lowest (sign -1) of field over the window; hasValue false when no bar beat the
    // start value.
    void windowQuery(WindowMemo& memo, Field field, int sign, double startValue, int32_t periods, int32_t ref,
                     bool& hasValue, double& result);

    std::shared_ptr<StudyValueCache> barCache_;
    std::shared_ptr<indicore::Bar> currentBar_;
    bool currentBarCompleted_ = false;  // BarCompleted has announced the current bar
    std::exception_ptr completedError_; // a BarCompleted handler's error, held until notify has placed its value
    int32_t currentBarNumber_ = 0;
    int32_t barLength_ = 0;
    velmora::TimePeriodUnits timeUnits_{};
    double tickSize_ = 0;
    double range_ = 0;
    int32_t pendingTickVolume_ = 0;
    platform::Date currentBarEndTime_ = 0;
    platform::ListenerList<velmora::CollectionChangeListener> changeListeners_;
    std::shared_ptr<periodix::Session> session_;
    platform::Connection sessionStartedConnection_;
    WindowMemo highestCloseMemo_;
    WindowMemo highestHighMemo_;
    WindowMemo lowestCloseMemo_;
    WindowMemo lowestLowMemo_;
    int32_t lastSourceBarNumber_ = 0;
    uint64_t barSerial_ = 0; // bars started so far; tells the memos that a new bar began
};

} // namespace indicore
