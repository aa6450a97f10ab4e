/*
 * Turns each write call into a Tick record and passes it to the provider's writer, at once or
 * after a wait in a queue, depending on ready_. The write methods all go through put, Ready(true)
 * empties the queue, and both paths end in send, which picks the provider call by tick type.
 * Closing tells the provider at once but lets go of its writer only when a timer expires.
 */
#include "api/marketdata/TickfileWriter.h"

#include "api/contracts/Contract.h"
#include "runtime/IntervalTimer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ITickfileWriter.h"

namespace korvane {

TickfileWriter::TickfileWriter(std::shared_ptr<korvanesp::ITickfileWriter> serviceProviderWriter)
    : writer_(std::move(serviceProviderWriter)) {}

TickfileWriter::~TickfileWriter() = default;

void TickfileWriter::Contract(const std::shared_ptr<korvane::Contract>& value) {
    // A contract that is null or does not implement IContract reaches the provider's writer as
    // null, because the cast then gives null.
    writer_->Contract(std::dynamic_pointer_cast<korvanesp::IContract>(value));
}

void TickfileWriter::Ready(bool value) {
    ready_ = value;
    if (!value) return;
    // Keeps the adapter alive through the loop, in case a provider call drops its last other
    // owner. It requires that a shared_ptr already owns the adapter.
    auto self = shared_from_this();
    // One at a time, so that a provider writer that fails keeps what it did not take.
    while (ready_ && !buffer_.empty()) {
        // The tick is taken out before it is sent, so the ticks behind it stay queued if the
        // provider throws. ready_ is read again on each pass, so Ready(false) from inside a
        // provider call stops the loop.
        Tick tick = std::move(buffer_.front());
        buffer_.pop_front();
        send(tick);
    }
}

void TickfileWriter::closeOutputFile() {
    // Without a writer, as after the timer has expired, there is nothing to close and no new timer
    // is started.
    if (!writer_) return;
    closed_ = true;
    writer_->CloseOutputFile();
    // The armed timer is kept by the timer table, and its handler keeps this adapter: 60 seconds on,
    // the provider writer goes, and with the timer the adapter.
    auto timer = chronel::createIntervalTimer(platform::Variant(60), chronel::ExpiryTimeUnitSeconds, 0, false);
    timer->TimerExpired.connect([self = shared_from_this()] { self->writer_.reset(); }).release();
    timer->StartTimer();
}

void TickfileWriter::put(korvanesp::TickTypes type, platform::Date timestamp, double price, int32_t size,
                         int32_t position, int32_t operation, int32_t side, const std::string& marketMaker) {
    Tick tick{type, timestamp, price, size, position, operation, side, marketMaker};
    if (ready_)
        send(tick);
    else
        buffer_.push_back(std::move(tick));
}

void TickfileWriter::send(const Tick& t) {
    switch (t.type) {
    case korvanesp::TickTypeAsk:
        writer_->WriteAsk(t.timestamp, t.price, t.size);
        break;
    case korvanesp::TickTypeBid:
        writer_->writeBid(t.timestamp, t.price, t.size);
        break;
    case korvanesp::TickTypeLast:
        writer_->writeTrade(t.timestamp, t.price, t.size);
        break;
    case korvanesp::TickTypeVolume:
        writer_->writeVolume(t.timestamp, t.size);
        break;
    case korvanesp::TickTypeHigh:
        writer_->writeHigh(t.timestamp, t.price);
        break;
    case korvanesp::TickTypeLow:
        writer_->writeLow(t.timestamp, t.price);
        break;
    case korvanesp::TickTypePrevClose:
        writer_->writeClose(t.timestamp, t.price);
        break;
    case korvanesp::TickTypeOpenInterest:
        writer_->WriteOpenInterest(t.timestamp, t.size);
        break;
    case korvanesp::TickTypeMarketDepth:
        writer_->writeMarketDepthData(t.timestamp, t.position, t.marketMaker, t.operation, t.side, t.price, t.size);
        break;
    case korvanesp::TickTypeMarketDepthReset:
        writer_->writeMarketDepthReset(t.timestamp);
        break;
    // A type without a case is dropped silently, so a new write method also needs its case here.
    default:
        break;
    }
}

void TickfileWriter::writeAsk(platform::Date ts, double price, int32_t size) {
    put(korvanesp::TickTypeAsk, ts, price, size);
}
void TickfileWriter::writeBid(platform::Date ts, double price, int32_t size) {
    put(korvanesp::TickTypeBid, ts, price, size);
}
void TickfileWriter::writeTrade(platform::Date ts, double price, int32_t size) {
    put(korvanesp::TickTypeLast, ts, price, size);
}
void TickfileWriter::writeVolume(platform::Date ts, int32_t size) {
    // The 0 only fills the place of the price, which put takes before the size; send passes on the
    // size alone.
    put(korvanesp::TickTypeVolume, ts, 0, size);
}
void TickfileWriter::writeHigh(platform::Date ts, double price) {
    put(korvanesp::TickTypeHigh, ts, price);
}
void TickfileWriter::writeLow(platform::Date ts, double price) {
    put(korvanesp::TickTypeLow, ts, price);
}
void TickfileWriter::writeClose(platform::Date ts, double price) {
    put(korvanesp::TickTypePrevClose, ts, price);
}
void TickfileWriter::writeOpenInterest(platform::Date ts, int32_t size) {
    put(korvanesp::TickTypeOpenInterest, ts, 0, size);
}
void TickfileWriter::writeMarketDepthData(platform::Date ts, int32_t position, const std::string& marketMaker,
                                          int32_t operation, int32_t side, double price, int32_t size) {
    // The order differs from this method's own parameters. Four of the values are int32_t, so the
    // compiler would not notice a swap.
    put(korvanesp::TickTypeMarketDepth, ts, price, size, position, operation, side, marketMaker);
}
void TickfileWriter::writeMarketDepthReset(platform::Date ts) {
    put(korvanesp::TickTypeMarketDepthReset, ts);
}

} // namespace korvane
