#include "api/replay/TickfileReader.h"

#include "api/contracts/Contract.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/ScopeGuard.h"
#include "runtime/IntervalTimer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/ITickfileReader.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

constexpr int32_t MinimumWaitMillisecs = 5;
constexpr float SliceMillisecs = 20;
constexpr double MillisecsPerDay = 86400.0 * 1000.0;
// The most ticks a slice passes on between two reads of the clock.
constexpr int64_t MaxTicksUnread = 512;

} // namespace

TickfileReader::~TickfileReader() {
    dropTimer();
}

std::shared_ptr<korvanesp::IContract> TickfileReader::Contract() const {
    return reader_ ? reader_->Contract() : nullptr;
}

void TickfileReader::Contract(const std::shared_ptr<korvanesp::IContract>& value) {
    if (reader_) reader_->Contract(value);
}

std::shared_ptr<korvanesp::IContractSpecifier> TickfileReader::ContractSpecifier() const {
    return reader_ ? reader_->ContractSpecifier() : nullptr;
}

platform::Date TickfileReader::FirstTickFileTime() const {
    return reader_ ? reader_->FirstTickFileTime() : platform::Date{};
}

int32_t TickfileReader::TickfileSizeBytes() const {
    return reader_ ? reader_->tickfileSizeBytes() : 0;
}

void TickfileReader::ReplayProgressEventFrequency(int32_t value) {
    if (reader_) reader_->ReplayProgressEventFrequency(value);
}

int32_t TickfileReader::ReplayProgressEventFrequency() const {
    return reader_ ? reader_->ReplayProgressEventFrequency() : 0;
}

void TickfileReader::replaySpeed(int32_t value) {
    speed_ = value;
    if (state_ == 1) armTimer(1);
}

void TickfileReader::ReplayTickfile(const korvane::TickfileSpecifier& specifier) {
    korvanesp::TickfileSpecifier s;
    s.tickfileFormatID = specifier.tickfileFormatID;
    s.filename = specifier.filename;
    s.Contract = std::dynamic_pointer_cast<korvanesp::IContract>(specifier.Contract);
    s.From = specifier.From;
    s.To = specifier.To;
    s.EntireSession = specifier.EntireSession;
    auto reader = reader_; // the provider may report, and be stopped, from inside the call
    if (reader) reader->ReplayTickfile(s);
}

void TickfileReader::startReplay() {
    if (state_ == 1) return;
    state_ = 1;
    sliceTimer_ = chronel::ElapsedTimer();
    armTimer(1);
}

void TickfileReader::pauseReplay() {
    if (timer_) timer_->StopTimer();
    state_ = 2;
}

void TickfileReader::stopReplay() {
    tickPending_ = false;
    dropTimer();
    lastDelivered_ = 0;
    state_ = 0;
    if (auto reader = std::move(reader_)) reader->CloseInputFile();
}

void TickfileReader::providerTerminated() {
    tickPending_ = false;
    dropTimer();
    lastDelivered_ = 0;
    state_ = 0;
    reader_.reset();
}

// --- ticks from the provider -------------------------------------------------------------------------

TickfileReader::PendingTick& TickfileReader::receive(korvanesp::TickTypes type, platform::Date timestamp) {
    // Both sums are dates in their own right, hence the two steps.
    const platform::Date shifted = timestamp + adjustStart_;
    pending_.timestamp = shifted + (static_cast<double>(percentComplete_) / 100.0) * (adjustEnd_ - adjustStart_);
    pending_.type = type;
    tickPending_ = true;
    return pending_;
}

void TickfileReader::Ask(platform::Date timestamp, double price, int32_t size) {
    auto& t = receive(korvanesp::TickTypeAsk, timestamp);
    t.price = price;
    t.size = size;
    schedule();
}

void TickfileReader::Bid(platform::Date timestamp, double price, int32_t size) {
    auto& t = receive(korvanesp::TickTypeBid, timestamp);
    t.price = price;
    t.size = size;
    schedule();
}

void TickfileReader::High(platform::Date timestamp, double price) {
    receive(korvanesp::TickTypeHigh, timestamp).price = price;
    schedule();
}

void TickfileReader::Low(platform::Date timestamp, double price) {
    receive(korvanesp::TickTypeLow, timestamp).price = price;
    schedule();
}

void TickfileReader::OpenInterest(platform::Date timestamp, int32_t size) {
    receive(korvanesp::TickTypeOpenInterest, timestamp).size = size;
    schedule();
}

void TickfileReader::PreviousClose(platform::Date timestamp, double price) {
    receive(korvanesp::TickTypePrevClose, timestamp).price = price;
    schedule();
}

void TickfileReader::ResetMarketDepth(platform::Date timestamp, bool marketDepthReRequested) {
    receive(korvanesp::TickTypeMarketDepthReset, timestamp).reset = marketDepthReRequested;
    schedule();
}

void TickfileReader::Trade(platform::Date timestamp, double price, int32_t size) {
    auto& t = receive(korvanesp::TickTypeLast, timestamp);
    t.price = price;
    t.size = size;
    schedule();
}

void TickfileReader::UpdateMktDepth(platform::Date timestamp, int32_t position, int32_t operation, int32_t side,
                                    double price, int32_t size) {
    auto& t = receive(korvanesp::TickTypeMarketDepth, timestamp);
    t.position = position;
    t.operation = operation;
    t.side = side;
    t.price = price;
    t.size = size;
    schedule();
}

void TickfileReader::UpdateMktDepthL2(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                                      int32_t operation, int32_t side, double price, int32_t size) {
    auto& t = receive(korvanesp::TickTypeMarketDepthL2, timestamp);
    t.position = position;
    t.marketMaker = marketMaker;
    t.operation = operation;
    t.side = side;
    t.price = price;
    t.size = size;
    schedule();
}

void TickfileReader::Volume(platform::Date timestamp, int32_t size) {
    receive(korvanesp::TickTypeVolume, timestamp).size = size;
    schedule();
}

// --- pacing ------------------------------------------------------------------------------------------

void TickfileReader::schedule() {
    timerArmed_ = false;
    if (lastDelivered_ == 0) lastDelivered_ = pending_.timestamp;
    double wait = 0;
    if (speed_ > 0) {
        // nearbyint rounds halves to the even neighbour in the default rounding mode.
        wait = std::nearbyint((pending_.timestamp - lastDelivered_) * MillisecsPerDay / speed_);
    } else {
        wait = -static_cast<double>(speed_);
    }
    if (wait >= MinimumWaitMillisecs) {
        timerArmed_ = true;
        // A wait beyond a 32-bit count of milliseconds (a gap of weeks at speed 1) is capped, not wrapped.
        armTimer(wait > 2147483647.0 ? 2147483647 : static_cast<int32_t>(wait));
    } else if (inProviderCall_) {
        // the firing loop passes it on
    } else {
        timerArmed_ = true;
        armTimer(1);
    }
}

void TickfileReader::passOn() {
    const PendingTick& t = pending_;
    const platform::Date timestamp = t.timestamp;
    // The consumer stays alive through its call even if it lets go of the adapter inside it: held by the
    // slice under way, or else here.
    std::shared_ptr<korvanesp::IStreamingDataConsumer> kept;
    korvanesp::IStreamingDataConsumer* consumer = consumer_.get();
    if (consumer != sliceConsumer_) kept = consumer_;
    switch (t.type) {
    case korvanesp::TickTypeAsk:
        consumer->Ask(timestamp, t.price, t.size);
        break;
    case korvanesp::TickTypeBid:
        consumer->Bid(timestamp, t.price, t.size);
        break;
    case korvanesp::TickTypeHigh:
        consumer->High(timestamp, t.price);
        break;
    case korvanesp::TickTypeLow:
        consumer->Low(timestamp, t.price);
        break;
    case korvanesp::TickTypeOpenInterest:
        consumer->OpenInterest(timestamp, t.size);
        break;
    case korvanesp::TickTypePrevClose:
        consumer->PreviousClose(timestamp, t.price);
        break;
    case korvanesp::TickTypeMarketDepthReset:
        consumer->ResetMarketDepth(timestamp, t.reset);
        break;
    case korvanesp::TickTypeLast:
        consumer->Trade(timestamp, t.price, t.size);
        break;
    case korvanesp::TickTypeMarketDepth:
        consumer->UpdateMktDepth(timestamp, t.position, t.operation, t.side, t.price, t.size);
        break;
    case korvanesp::TickTypeMarketDepthL2:
        consumer->UpdateMktDepthL2(timestamp, t.position, t.marketMaker, t.operation, t.side, t.price, t.size);
        break;
    case korvanesp::TickTypeVolume:
        consumer->Volume(timestamp, t.size);
        break;
    }
    tickPending_ = false;
    if (state_ != 0) lastDelivered_ = timestamp; // a stop inside the call has reset the adapter
}

void TickfileReader::fireNextTick() {
    std::shared_ptr<korvanesp::ITickfileReader> kept;
    korvanesp::ITickfileReader* reader = reader_.get();
    if (!reader) return;
    if (reader != sliceReader_) kept = reader_; // a stop inside the call lets go of it
    inProviderCall_ = true;
    platform::ScopeGuard clear([this] { inProviderCall_ = false; });
    reader->FireNextTick();
}

// How many more ticks a slice passes on before it reads the clock again: half of what the rate so far
// says is left of the slice, so that the slice ends where reading the clock after every tick would end it
// (to within a tick when ticks take about the same time), and never more than MaxTicksUnread. While the
// clock has not moved, twice as many as so far.
int64_t TickfileReader::ticksBeforeClock(int64_t ticks, float elapsedMicros) {
    int64_t step = ticks;
    if (elapsedMicros > 0) {
        const double left = static_cast<double>(SliceMillisecs) * 1000.0 - static_cast<double>(elapsedMicros);
        step = static_cast<int64_t>(left * static_cast<double>(ticks) / static_cast<double>(elapsedMicros) / 2);
    }
    return std::clamp<int64_t>(step, 1, MaxTicksUnread);
}

void TickfileReader::timerExpired() {
    auto self = shared_from_this();
    // What the slice's calls go to is held once for the slice, not once a tick.
    const auto reader = reader_;
    const auto consumer = consumer_;
    korvanesp::ITickfileReader* const outerReader = sliceReader_;
    korvanesp::IStreamingDataConsumer* const outerConsumer = sliceConsumer_;
    sliceReader_ = reader.get();
    sliceConsumer_ = consumer.get();
    platform::ScopeGuard restore([&] {
        sliceReader_ = outerReader;
        sliceConsumer_ = outerConsumer;
    });
    if (tickPending_) passOn();
    // A pause or stop from the consumer's handling of that tick: the provider is not asked for more.
    if (state_ != 1) return;
    fireNextTick();
    sliceTimer_.StartTiming();
    int64_t ticks = 0, clockAt = 0;
    for (;;) {
        if (ticks == clockAt) {
            const float elapsed = sliceTimer_.ElapsedTimeMicroseconds();
            if (elapsed / 1000 > SliceMillisecs) break;
            clockAt = ticks + ticksBeforeClock(ticks, elapsed);
        }
        if (!tickPending_) return;
        if (timerArmed_) break;
        passOn();
        if (state_ == 0 || state_ == 2) return;
        fireNextTick();
        ++ticks;
    }
    if (tickPending_ && !timerArmed_ && timer_) timer_->StartTimer();
}

void TickfileReader::armTimer(int32_t delayMillisecs) {
    dropTimer();
    timer_ =
        chronel::createIntervalTimer(platform::Variant(delayMillisecs), chronel::ExpiryTimeUnitMilliseconds, 0, false);
    std::weak_ptr<TickfileReader> weak = weak_from_this();
    timerConnection_ = timer_->TimerExpired.connect([weak] {
        if (auto self = weak.lock()) self->timerExpired();
    });
    timer_->StartTimer();
}

void TickfileReader::dropTimer() {
    if (!timer_) return;
    timer_->StopTimer();
    timerConnection_.disconnect();
    timer_.reset();
}

} // namespace korvane
