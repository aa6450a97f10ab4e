/*
 * Replays stored ticks one at a time, staying one tick ahead of the consumer. ReplayTickfile finds
 * the instrument and creates the accessor; the accessor's Ready event leads to the fetch, and its
 * DataFetched event to reading the first tick and telling the input consumer that the replay is
 * ready. From then on each FireNextTick delivers the waiting tick and reads the header of the
 * next. The flags record how far this has gone: fetch requested, fetch done, ready, ended,
 * finished. Rows are opened lazily, and a tick's body is decoded only when it is delivered.
 */
#include "providers/infobase/InfobaseTickfileReader.h"

#include "dataobjects/trading/TickDataAccessor.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "sessions/GlobalsClass.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <exception>
#include <utility>

namespace vaultine {

namespace {
constexpr int32_t ReaderCapabilities = 95;
}

TickfileReader::TickfileReader(platform::Passkey<TickfileServiceProvider>, Settings settings)
    : s_(std::move(settings)) {}

// Closing and failing both take the reader off the provider's list, which may hold the last
// reference; self keeps the object alive until the body and any error handling have returned.
template <class F> void TickfileReader::guarded(const char* member, F&& body) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

// Supplies failMade with the steps that retire the reader, the same pair that CloseInputFile runs.
void TickfileReader::fail(const char* member, int32_t number, const std::string& description) {
    korvanesp::failMade(
        s_.serviceConsumer, number, platform::errorSource("Vaultine", "TickfileReader", member), description, s_.handle,
        [&] { finishNow(); }, [&] { forgetMe(); });
}

std::shared_ptr<korvanesp::IContract> TickfileReader::Contract() const {
    return contract_;
}

// Keeps a clone, so later changes to the caller's object do not reach the replay. A null value
// leaves the current contract in place, and the tick size is 0 only if there has never been one.
void TickfileReader::Contract(const std::shared_ptr<korvanesp::IContract>& value) {
    if (value) contract_ = value->Clone();
    tickSize_ = contract_ ? contract_->MinimumTick() : 0;
}

std::shared_ptr<korvanesp::IContractSpecifier> TickfileReader::ContractSpecifier() const {
    return nullptr;
}

// Holds the default date until the first tick in range has been read, which is just before the
// input consumer is told Ready.
platform::Date TickfileReader::FirstTickFileTime() const {
    return firstTickTime_;
}

// For an entire session, From and To change in onReady to the session's bounds, so this may differ
// from what ReplayTickfile was given.
korvanesp::TickfileSpecifier TickfileReader::InputTickfileSpecifier() const {
    return spec_;
}

void TickfileReader::ReplayProgressEventFrequency(int32_t value) {
    // The value is the divisor of a remainder in FireNextTick, so 0 must not be stored; 1 reports
    // progress before every tick.
    frequency_ = value == 0 ? 1 : value;
}

int32_t TickfileReader::ReplayProgressEventFrequency() const {
    return frequency_;
}

int32_t TickfileReader::tickfileSizeBytes() const {
    return 0;
}

bool TickfileReader::Supports(int32_t capabilities, const std::string&) {
    // One shared bit is enough: 32 alone gives false, while 96 gives true because 64 is in the
    // mask. The format identifier is ignored.
    return (capabilities & ReaderCapabilities) != 0;
}

void TickfileReader::ReplayTickfile(const korvanesp::TickfileSpecifier& tickfileSpecifier) {
    guarded("ITickfileReader_ReplayTickfile", [&] {
        spec_ = tickfileSpecifier;
        if (!spec_.Contract || !spec_.Contract->Specifier())
            throw platform::Error(platform::errors::InvalidArgument, "Vaultine.TickfileReader::ReplayTickfile",
                                  "The tickfile specifier has no contract");
        auto instrument = findInstrumentBySpecifier(*spec_.Contract->Specifier());
        // An unknown contract is reported as an event and not thrown, so the reader does not fail
        // and stays with the provider until it is closed.
        if (!instrument) {
            if (auto in = s_.inputConsumer)
                in->NotifyEvent(korvanesp::TickfileEventContractDoesNotExist, "The specified contract does not exist",
                                s_.handle);
            return;
        }
        contract_ = spec_.Contract;
        // The replay controller sets the contract again once Ready; until then its tick size serves.
        tickSize_ = contract_->MinimumTick();
        accessor_ = instrument->CreateTickDataAccessor();
        // Weak, because the reader owns the accessor and connections whose handlers refer to it; a
        // strong reference could keep it alive through itself.
        std::weak_ptr<TickfileReader> weak = weak_from_this();
        connections_.push_back(accessor_->Ready.connect([weak] {
            if (auto r = weak.lock()) r->guarded("mTickReader_Ready", [&] { r->onReady(); });
        }));
        connections_.push_back(accessor_->DataFetched.connect([weak] {
            if (auto r = weak.lock()) r->guarded("mTickReader_DataFetched", [&] { r->onFetched(); });
        }));
        connections_.push_back(accessor_->ConnectFailed.connect([weak](int32_t code, const std::string& text) {
            if (auto r = weak.lock())
                r->guarded("mTickReader_ConnectFailed", [&] {
                    if (auto in = r->s_.inputConsumer)
                        in->NotifyEvent(korvanesp::TickfileEventDataSourceCantConnect,
                                        "error " + std::to_string(code) + ": " + text, r->s_.handle);
                });
        }));
        connections_.push_back(accessor_->Error.connect([weak](int32_t code, const std::string& text) {
            if (auto r = weak.lock())
                r->guarded("mTickReader_Error", [&] {
                    if (auto c = r->s_.serviceConsumer) c->ServiceProviderError(code, text, r->s_.handle);
                });
        }));
    });
}

void TickfileReader::onReady() {
    // Sent on each connection, including a reconnection, whereas the fetch below is asked for
    // once. The consumer may close the reader during this call, which is why the accessor is
    // tested afterwards.
    if (auto in = s_.inputConsumer)
        in->NotifyEvent(korvanesp::TickfileEventConnected, "Connected to data source", s_.handle);
    // The accessor runs a fetch that a lost connection cut short again by itself; asking once is enough,
    // and asking after the rows are in would deliver them twice.
    if (fetchRequested_ || !accessor_) return;
    // Both bounds are worked out from the original From and the contract's session times, and
    // replace whatever To was given. They are stored in spec_ because readNextTick filters against
    // it and Ready passes it to the consumer.
    if (spec_.EntireSession) {
        platform::Date start{};
        platform::Date end{};
        periodix::SessionTimes(spec_.From, start, end, contract_->SessionStartTime(), contract_->SessionEndTime());
        spec_.From = start;
        spec_.To = end;
    }
    // Set before the call, so that a Ready event raised while FetchData runs does not start a
    // second fetch.
    fetchRequested_ = true;
    // Rows hold a minute of ticks, so the range is widened to whole minutes: a replay from
    // 10:15:30 needs the row that starts at 10:15. readNextTick drops the surplus ticks at both
    // ends.
    accessor_->FetchData(formatId(), minuteFloor(spec_.From), minuteCeiling(spec_.To));
}

void TickfileReader::onFetched() {
    if (fetchDone_ || finished_) return;
    fetchDone_ = true;
    // Reads one tick ahead so that Ready is sent only when there is something to replay. A range
    // without ticks gives the file-empty event instead.
    if (readNextTick()) {
        if (!ready_) {
            firstTickTime_ = tick_.time;
            // Must precede the Ready call, since a consumer that calls FireNextTick from within it
            // would otherwise be turned away by the test of ready_.
            ready_ = true;
            if (auto in = s_.inputConsumer) in->Ready(spec_, 0);
        }
    } else {
        ended_ = true;
        if (auto in = s_.inputConsumer) {
            if (ready_)
                in->TickfileReplayComplete();
            else
                in->NotifyEvent(korvanesp::TickfileEventFileEmpty, "No data for this specifier", s_.handle);
        }
    }
}

// Moves to the next tick in range and leaves the decoder between its header and its body. The body
// must then be consumed, by skipBody here or by readBody in deliver, before another header is
// read. False means the rows have run out, the accessor is gone or the end of the range is
// reached.
bool TickfileReader::readNextTick() {
    for (;;) {
        if (!haveRow_ || decoder_.atEnd()) {
            haveRow_ = false;
            if (!accessor_ || !accessor_->ReadData(rowStart_, rowBase_, row_)) {
                row_.clear();
                return false;
            }
            decoder_ = TickRowDecoder(rowStart_, rowBase_, tickSize_, row_.data(), row_.size());
            haveRow_ = true;
        }
        if (!decoder_.readHeader()) continue;
        tick_.time = decoder_.time();
        // Needed because the first row starts on a whole minute: with From at 10:15:30, a tick at
        // 10:15:10 is passed over without being counted.
        if (decoder_.time().days < spec_.From.days) {
            decoder_.skipBody();
            continue;
        }
        // To is exclusive, so a tick exactly at To ends the replay. Its body stays unread, and
        // callers set ended_ so that no further header is read after it.
        if (decoder_.time().days >= spec_.To.days) return false;
        ++ticksRead_;
        return true;
    }
}

void TickfileReader::FireNextTick() {
    guarded("ITickfileReader_FireNextTick", [&] {
        if (finished_) return;
        // The last tick and the completion notice come from separate calls: the call that delivers
        // the last tick only sets ended_, and the next one reports completion.
        if (ended_) {
            if (auto in = s_.inputConsumer) in->TickfileReplayComplete();
            return;
        }
        if (!ready_) return;
        // ticksRead_ already includes the waiting tick, so with a frequency of 10 progress is
        // reported just before the 10th, 20th and 30th ticks are delivered.
        if (ticksRead_ != 0 && ticksRead_ % frequency_ == 0)
            if (auto in = s_.inputConsumer) in->ReplayProgress(decoder_.time(), ticksRead_, 0);
        deliver();
        if (!readNextTick()) ended_ = true;
    });
}

void TickfileReader::deliver() {
    // The tick size may have come with the contract after the row was opened.
    decoder_.tickSize(tickSize_);
    // Done before the consumer is tested, so that the decoder moves past the body even when nobody
    // receives the tick.
    decoder_.readBody(tick_);
    // The local reference keeps the consumer alive if it closes the reader from within one of the
    // calls below.
    auto data = s_.dataConsumer;
    if (!data) return;
    const platform::Date t = tick_.time;
    switch (tick_.type) {
    case TickRecordBid:
        data->Bid(t, tick_.price, tick_.size);
        break;
    case TickRecordAsk:
        data->Ask(t, tick_.price, tick_.size);
        break;
    case TickRecordClose:
        data->PreviousClose(t, tick_.price);
        break;
    case TickRecordHigh:
        data->High(t, tick_.price);
        break;
    case TickRecordLow:
        data->Low(t, tick_.price);
        break;
    case TickRecordMarketDepth:
        // An entry that names no market maker goes out as plain depth, and one that names it as
        // level-two depth with the name passed along.
        if (tick_.marketMaker.empty())
            data->UpdateMktDepth(t, tick_.position, tick_.operation, tick_.side, tick_.price, tick_.size);
        else
            data->UpdateMktDepthL2(t, tick_.position, tick_.marketMaker, tick_.operation, tick_.side, tick_.price,
                                   tick_.size);
        break;
    case TickRecordMarketDepthReset:
        data->ResetMarketDepth(t, false);
        break;
    case TickRecordTrade:
        data->Trade(t, tick_.price, tick_.size);
        break;
    case TickRecordVolume:
        data->Volume(t, tick_.size);
        break;
    case TickRecordOpenInterest:
        data->OpenInterest(t, tick_.size);
        break;
    }
}

void TickfileReader::CloseInputFile() {
    guarded("ITickfileReader_CloseInputFile", [&] {
        finishNow();
        forgetMe();
    });
}

// The service consumer is kept, so that it is still at hand if fail runs after this. The provider
// link also stays, for forgetMe.
void TickfileReader::finishNow() {
    if (finished_) return;
    finished_ = true;
    connections_.clear();
    accessor_.reset();
    s_.inputConsumer.reset();
    s_.dataConsumer.reset();
}

void TickfileReader::finish(platform::LibraryKey) {
    finishNow();
}

void TickfileReader::forgetMe() {
    // Once forgotten the provider no longer holds this object: drop the link so nothing reaches back.
    const auto provider = std::exchange(s_.provider, {}).lock();
    if (provider) provider->removeReader(platform::libraryKey, this);
}

} // namespace vaultine
