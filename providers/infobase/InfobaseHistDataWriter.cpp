/*
 * Writes bars through an accessor and relays that accessor's connection events to the output
 * consumer. setUp has to come first, as WriteBar ignores bars while there is no accessor. The
 * accessor's handlers, WriteBar and ReleaseDataStore run through guarded, which turns an exception
 * into a call of fail; setUp throws to its caller instead. Release, failure and the provider's
 * finish share finishNow, which acts once, and the first two also take the writer off the
 * provider's list.
 */
#include "providers/infobase/InfobaseHistDataWriter.h"

#include "dataobjects/trading/BarDataAccessor.h"
#include "dataobjects/trading/cInstrument.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Variant.h"
#include "providers/infobase/InfobaseHistDataServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"
#include "velmora/UtilityGlobals.h"

#include <exception>
#include <limits>
#include <utility>

namespace vaultine {

namespace {
constexpr int32_t LogValueType = 1; // the registry's log listeners
} // namespace

HistDataWriter::HistDataWriter(platform::Passkey<HistDataServiceProvider>, Settings settings)
    : s_(std::move(settings)) {}

// Holds a strong reference for the whole call, because the body or fail may make the provider drop
// the writer, which would otherwise be destroyed while its own member is still running.
template <class F> void HistDataWriter::guarded(const char* member, F&& body) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

// Gives failMade the two steps that retire the writer: finishNow lets go of the accessor and
// consumers, and forgetMe removes it from the provider.
void HistDataWriter::fail(const char* member, int32_t number, const std::string& description) {
    korvanesp::failMade(
        s_.serviceConsumer, number, platform::errorSource("Vaultine", "HistDataWriter", member), description, s_.handle,
        [&] { finishNow(); }, [&] { forgetMe(); });
}

void HistDataWriter::setUp(platform::LibraryKey, const std::shared_ptr<korvanesp::IContractSpecifier>& specifier) {
    if (!specifier)
        throw platform::Error(platform::errors::InvalidArgument, "Vaultine.HistDataWriter::setUp",
                              "A contract specifier must be given");
    specifier_ = specifier->Clone();
    auto instrument = findInstrumentBySpecifier(*specifier_);
    if (!instrument)
        throw platform::Error(platform::errors::InvalidArgument, "Vaultine.HistDataWriter::setUp",
                              "The specified contract does not exist");
    accessor_ = instrument->CreateBarDataAccessor();
    // The handlers hold the writer weakly. The writer owns the accessor and the connections, so a
    // strong reference in a handler could form a cycle that keeps it alive after the provider has
    // let it go.
    std::weak_ptr<HistDataWriter> weak = weak_from_this();
    connections_.push_back(accessor_->Ready.connect([weak] {
        if (auto w = weak.lock())
            w->guarded("mBarWriter_Ready", [&] {
                if (auto out = w->s_.outputConsumer) {
                    out->NotifyEvent(korvanesp::BarDataEventConnected, "Connected to data source", w->s_.handle);
                    out->Ready(true);
                    // The accessor is tested again here because the consumer may have released the
                    // writer during the two calls above; the local out keeps the consumer itself
                    // alive through that.
                    if (w->accessor_) out->OutputBarfileCreated(dataStoreName(w->accessor_->connectionString()));
                }
            });
    }));
    connections_.push_back(accessor_->NotReady.connect([weak] {
        if (auto w = weak.lock())
            w->guarded("mBarWriter_NotReady", [&] {
                if (auto out = w->s_.outputConsumer) out->Ready(false);
            });
    }));
    connections_.push_back(accessor_->ConnectFailed.connect([weak](int32_t code, const std::string& text) {
        if (auto w = weak.lock())
            w->guarded("mBarWriter_ConnectFailed", [&] {
                if (auto out = w->s_.outputConsumer)
                    out->NotifyEvent(korvanesp::BarDataEventCantConnect, "error " + std::to_string(code) + ": " + text,
                                     w->s_.handle);
            });
    }));
    connections_.push_back(accessor_->Error.connect([weak](int32_t code, const std::string& text) {
        if (auto w = weak.lock())
            w->guarded("mBarWriter_Error", [&] {
                // An accessor error is reported to the service consumer, not the output consumer,
                // and does not by itself finish the writer.
                if (auto c = w->s_.serviceConsumer) c->ServiceProviderError(code, text, w->s_.handle);
            });
    }));
}

void HistDataWriter::WriteBar(const korvanesp::BarData& data, korvanesp::BarTypes barType, int32_t barLength,
                              velmora::TimePeriodUnits barUnit) {
    guarded("IBarDataWriter_WriteBar", [&] {
        // Bars that arrive after finishing are dropped silently. Readiness is not tested, so bars
        // are handed to the accessor even before it has connected.
        if (finished_ || !accessor_) return;
        // Stored bars carry a length in minutes only: a bar kept under its bare length would read back as
        // a bar of minutes.
        int64_t minutes = 0;
        if (barUnit == velmora::TimePeriodMinutes) {
            minutes = barLength;
        } else if (barUnit == velmora::TimePeriodHours) {
            // Widened before multiplying: 40000000 hours make 2400000000 minutes, which would
            // overflow 32 bits but is caught by the range test below.
            minutes = int64_t{barLength} * 60;
        } else {
            if (!unitRefusalLogged_) {
                // Set before logging, so that a listener that writes another such bar from within
                // the notification does not cause a second log line.
                unitRefusalLogged_ = true;
                logUnitNotStored(barUnit);
            }
            return;
        }
        // The throw reaches fail through guarded, so a zero, negative or oversized length ends the
        // writer, not just this bar. Bars of units that are not stored have returned already and
        // are never checked for length.
        if (minutes <= 0 || minutes > std::numeric_limits<int32_t>::max())
            throw platform::Error(platform::errors::InvalidArgument, "Vaultine.HistDataWriter::WriteBar",
                                  "Invalid bar length " + std::to_string(barLength));
        // The record carries no open interest; nothing the library saves has one.
        accessor_->WriteBar(data.timestamp, barType, static_cast<int32_t>(minutes), data.openValue, data.highValue,
                            data.lowValue, data.closeValue, data.volume, data.tickVolume, 0);
        // Counts calls the accessor took without throwing, so a bar saved twice counts twice.
        ++barsWritten_;
    });
}

void HistDataWriter::logUnitNotStored(velmora::TimePeriodUnits unit) {
    std::string text;
    // A unit without a name is logged by its number, for example "unit 42"; letting the exception
    // out would turn a mere log line into a failure of the writer.
    try {
        text = velmora::timePeriodUnitsToString(unit);
    } catch (const std::exception&) {
        text = "unit " + std::to_string(static_cast<int32_t>(unit));
    }
    if (auto c = s_.serviceConsumer)
        c->NotifyListeners(platform::Variant(s_.name + ": bars of " + text + " are not stored"), LogValueType,
                           shared_from_this());
}

void HistDataWriter::ReleaseDataStore() {
    guarded("IBarDataWriter_ReleaseDataStore", [&] {
        finishNow();
        forgetMe();
    });
}

// Unlike ReleaseDataStore this does not call forgetMe, so the provider's list is left to the
// provider.
void HistDataWriter::finish(platform::LibraryKey) {
    finishNow();
}

void HistDataWriter::finishNow() {
    if (finished_) return;
    // Set before the listeners are notified, so a call back into the writer from there finds it
    // finished. The provider link is left in place for forgetMe, which runs afterwards.
    finished_ = true;
    auto self = shared_from_this();
    if (auto consumer = s_.serviceConsumer)
        consumer->NotifyListeners(
            platform::Variant(s_.name + "\r\n    Total bars written: " + std::to_string(barsWritten_)), LogValueType,
            self);
    connections_.clear();
    accessor_.reset(); // the bars given to it are stored all the same
    s_.outputConsumer.reset();
    s_.serviceConsumer.reset();
}

void HistDataWriter::forgetMe() {
    // Emptying the link makes a second call do nothing, and the locked pointer keeps the provider
    // alive during the removal. If the provider is already gone there is nothing to remove.
    const auto provider = std::exchange(s_.provider, {}).lock();
    if (provider) provider->removeWriter(platform::libraryKey, this);
}

} // namespace vaultine
