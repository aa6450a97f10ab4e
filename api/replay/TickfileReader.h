// The library's pacing adapter between a provider's tick-file reader and the ticker that replays the
// file. The provider pushes ticks in; each is shifted by the timestamp adjustment, held until it is due by
// its recorded time and the replay speed, and passed on to the ticker. The provider is driven from one-shot
// timers in slices of about 20 ms, so the event loop keeps running during a fast replay. One adapter per
// file, owned by the replay controller; user-interface thread only. Calls made from inside the adapter's
// own calls (a stop from a tick's listener or from the end of the input) are expected and safe.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "runtime/ElapsedTimer.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {
class IContract;
class IContractSpecifier;
class ITickfileReader;
} // namespace korvanesp

namespace chronel {
class IntervalTimer;
}

namespace korvane {

struct TickfileSpecifier;

class TickfileReader : public korvanesp::IStreamingDataConsumer, public std::enable_shared_from_this<TickfileReader> {
public:
    TickfileReader() = default;
    ~TickfileReader() override;

    // Bound once by whoever makes the adapter.
    void dataConsumer(std::shared_ptr<korvanesp::IStreamingDataConsumer> value) { consumer_ = std::move(value); }
    void serviceProviderReader(std::shared_ptr<korvanesp::ITickfileReader> value) { reader_ = std::move(value); }

    std::shared_ptr<korvanesp::IContract> Contract() const;
    void Contract(const std::shared_ptr<korvanesp::IContract>& value);
    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const;
    platform::Date FirstTickFileTime() const;
    int32_t TickfileSizeBytes() const;
    // 0 idle (created or stopped), 1 replaying, 2 paused.
    int32_t State() const { return state_; }
    void ReplayProgressEventFrequency(int32_t value);
    int32_t ReplayProgressEventFrequency() const;
    void percentComplete(float value) { percentComplete_ = value; }
    // While replaying, a pending tick is reconsidered 1 ms later with the new speed.
    void replaySpeed(int32_t value);
    int32_t replaySpeed() const { return speed_; }
    // In seconds; held in days.
    void TimestampAdjustmentStart(double seconds) { adjustStart_ = seconds / 86400.0; }
    double TimestampAdjustmentStart() const { return adjustStart_ * 86400.0; }
    void TimestampAdjustmentEnd(double seconds) { adjustEnd_ = seconds / 86400.0; }
    double TimestampAdjustmentEnd() const { return adjustEnd_ * 86400.0; }
    void ReplayTickfile(const korvane::TickfileSpecifier& specifier);
    // Begins, and resumes after pauseReplay; nothing while replaying.
    void startReplay();
    void pauseReplay();
    // Closes and lets go of the provider reader; the adapter is not started again.
    void stopReplay();
    // As stopReplay, for a provider that was terminated: its reader is let go without another call.
    void providerTerminated();

    // korvanesp::IStreamingDataConsumer, called by the provider reader.
    void Ask(platform::Date timestamp, double price, int32_t size) override;
    void Bid(platform::Date timestamp, double price, int32_t size) override;
    void High(platform::Date timestamp, double price) override;
    void Low(platform::Date timestamp, double price) override;
    void OpenInterest(platform::Date timestamp, int32_t size) override;
    void PreviousClose(platform::Date timestamp, double price) override;
    void ResetMarketDepth(platform::Date timestamp, bool marketDepthReRequested) override;
    void Trade(platform::Date timestamp, double price, int32_t size) override;
    void UpdateMktDepth(platform::Date timestamp, int32_t position, int32_t operation, int32_t side, double price,
                        int32_t size) override;
    void UpdateMktDepthL2(platform::Date timestamp, int32_t position, const std::string& marketMaker, int32_t operation,
                          int32_t side, double price, int32_t size) override;
    void Volume(platform::Date timestamp, int32_t size) override;

private:
    struct PendingTick {
        platform::Date timestamp = 0;
        korvanesp::TickTypes type = korvanesp::TickTypeBid;
        double price = 0;
        int32_t size = 0;
        int32_t position = 0;
        std::string marketMaker;
        int32_t operation = 0;
        int32_t side = 0;
        bool reset = false;
    };

    PendingTick& receive(korvanesp::TickTypes type, platform::Date timestamp);
    void schedule();
    void passOn();
    void fireNextTick();
    void armTimer(int32_t delayMillisecs);
    void dropTimer();
    void timerExpired();
    static int64_t ticksBeforeClock(int64_t ticks, float elapsedMicros);

    std::shared_ptr<korvanesp::ITickfileReader> reader_;
    std::shared_ptr<korvanesp::IStreamingDataConsumer> consumer_;
    int32_t state_ = 0;
    int32_t speed_ = 0;
    double adjustStart_ = 0;
    double adjustEnd_ = 0;
    float percentComplete_ = 0;
    platform::Date lastDelivered_ = 0;
    bool tickPending_ = false;
    PendingTick pending_;
    bool timerArmed_ = false;
    bool inProviderCall_ = false;
    std::shared_ptr<chronel::IntervalTimer> timer_;
    platform::Connection timerConnection_;
    chronel::ElapsedTimer sliceTimer_;
    // The reader and consumer that the slice under way holds, if any.
    korvanesp::ITickfileReader* sliceReader_ = nullptr;
    korvanesp::IStreamingDataConsumer* sliceConsumer_ = nullptr;
};

} // namespace korvane
