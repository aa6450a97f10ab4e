#include "api/replay/TickfileReader.h"

#include "api/contracts/Contract.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/ScopeGuard.h"
#include "runtime/IntervalTimer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/ITickfileReader.h"

#include <cmath>

namespace korvane {

namespace {

constexpr int32_t MinimumWaitMillisecs = 5;
constexpr float SliceMillisecs = 20;
constexpr double MillisecsPerDay = 86400.0 * 1000.0;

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
    auto consumer = consumer_;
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
    auto reader = reader_;
    if (!reader) return;
    inProviderCall_ = true;
    platform::ScopeGuard clear([this] { inProviderCall_ = false; });
    reader->FireNextTick();
}

void TickfileReader::timerExpired() {
    auto self = shared_from_this();
    if (tickPending_) passOn();
    // A pause or stop from the consumer's handling of that tick: the provider is not asked for more.
    if (state_ != 1) return;
    fireNextTick();
    sliceTimer_.StartTiming();
    for (;;) {
        if (sliceTimer_.ElapsedTimeMicroseconds() / 1000 > SliceMillisecs) break;
        if (!tickPending_) return;
        if (timerArmed_) break;
        passOn();
        if (state_ == 0 || state_ == 2) return;
        fireNextTick();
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
