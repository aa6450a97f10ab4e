/*
 * Steers one fetch of stored bars through a chain of events. FetchBars checks the request, builds
 * the session and connects to an accessor; the accessor's Ready event brings onReady, which works
 * out the time range and asks for the bars, and BarsFetched brings onFetched. Bars then leave
 * through handOverNextBar, called by FireNextBar or by onFetched for a call that was held back.
 * The flags tell these steps where the fetch stands, and finishNow ends it by dropping the
 * connections, the accessor and the consumers.
 */
#include "providers/infobase/InfobaseHistDataReader.h"

#include "dataobjects/trading/BarDataAccessor.h"
#include "dataobjects/trading/cInstrument.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/infobase/InfobaseHistDataServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "sessions/GlobalsClass.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <exception>
#include <utility>

namespace vaultine {

namespace {
// A fetch asked for while another is in progress.
constexpr int32_t RequestInProgress = static_cast<int32_t>(0x80040404u);

bool servedUnit(velmora::TimePeriodUnits unit) {
    switch (unit) {
    case velmora::TimePeriodMinutes:
    case velmora::TimePeriodHours:
    case velmora::TimePeriodDays:
    case velmora::TimePeriodWeeks:
    case velmora::TimePeriodMonths:
    case velmora::TimePeriodYears:
    case velmora::TimePeriodTickMovement:
    case velmora::TimePeriodVolume:
        return true;
    default:
        return false;
    }
}
} // namespace

HistDataReader::HistDataReader(platform::Passkey<HistDataServiceProvider>, Settings settings)
    : s_(std::move(settings)) {}

// Runs a member's body and turns a failure into a call of fail under that member's name. The
// shared pointer keeps the reader alive meanwhile, since forgetMe can make the provider drop its
// reference. The reader must therefore be owned by a shared pointer.
template <class F> void HistDataReader::guarded(const char* member, F&& body) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

// Hands failMade the report together with the two closing steps, finishNow and forgetMe.
void HistDataReader::fail(const char* member, int32_t number, const std::string& description) {
    korvanesp::failMade(
        s_.serviceConsumer, number, platform::errorSource("Vaultine", "HistDataReader", member), description, s_.handle,
        [&] { finishNow(); }, [&] { forgetMe(); });
}

void HistDataReader::CancelFetch() {
    guarded("IBarDataReader_CancelFetch", [&] {
        // Cancelling is final: finishNow sets finished_, and a later FetchBars is then refused.
        // The reader stays on the provider's list until ReleaseDataStore.
        inProgress_ = false;
        finishNow();
    });
}

void HistDataReader::FetchBars(const korvanesp::BarDataSpecifier& barSpecifier) {
    guarded("IBarDataReader_FetchBars", [&] {
        if (inProgress_)
            throw platform::Error(RequestInProgress, "Vaultine.HistDataReader::FetchBars",
                                  "Request already in progress");
        if (finished_)
            throw platform::Error(platform::errors::InvalidState, "Vaultine.HistDataReader::FetchBars",
                                  "The reader has been released");
        // A refused unit is only an event, not a failure: nothing has been changed yet and the
        // reader is not finished.
        if (!servedUnit(barSpecifier.barUnit)) {
            if (auto in = s_.inputConsumer)
                in->NotifyEvent(korvanesp::BarDataEventRequestNotSupported, "Bar time unit not supported", s_.handle);
            return;
        }
        if (!barSpecifier.contract || !barSpecifier.contract->Specifier())
            throw platform::Error(platform::errors::InvalidArgument, "Vaultine.HistDataReader::FetchBars",
                                  "A contract must be given");
        inProgress_ = true;
        // A copy, because onReady later adjusts its times.
        spec_ = barSpecifier;
        sessionBuilder_ = periodix::createSessionBuilder();
        // The session hours come from the contract in the request, not from the stored instrument
        // found below.
        sessionBuilder_->sessionStartTime(spec_.contract->SessionStartTime());
        sessionBuilder_->sessionEndTime(spec_.contract->SessionEndTime());
        session_ = sessionBuilder_->Session();
        auto instrument = findInstrumentBySpecifier(*spec_.contract->Specifier());
        if (!instrument)
            throw platform::Error(platform::errors::InvalidArgument, "Vaultine.HistDataReader::FetchBars",
                                  "The specified contract does not exist");
        accessor_ = instrument->CreateBarDataAccessor();
        // The reader owns the accessor and the connections, so handlers holding a shared pointer
        // would keep the reader alive through itself.
        std::weak_ptr<HistDataReader> weak = weak_from_this();
        connections_.push_back(accessor_->Ready.connect([weak] {
            if (auto r = weak.lock()) r->onReady();
        }));
        connections_.push_back(accessor_->BarsFetched.connect([weak] {
            if (auto r = weak.lock()) r->onFetched();
        }));
        // A failed connection is only passed on, as "error 5: text" for code 5. The fetch stays in
        // progress, so a later Ready can still start it.
        connections_.push_back(accessor_->ConnectFailed.connect([weak](int32_t code, const std::string& text) {
            auto r = weak.lock();
            if (r && r->s_.inputConsumer)
                r->s_.inputConsumer->NotifyEvent(korvanesp::BarDataEventCantConnect,
                                                 "error " + std::to_string(code) + ": " + text, r->s_.handle);
        }));
        // Reported without going through fail, so the reader is not finished by it.
        connections_.push_back(accessor_->Error.connect([weak](int32_t code, const std::string& text) {
            auto r = weak.lock();
            if (r && r->s_.serviceConsumer) r->s_.serviceConsumer->ServiceProviderError(code, text, r->s_.handle);
        }));
    });
}

void HistDataReader::onReady() {
    // A reconnection after the fetch was made asks for nothing again.
    if (!inProgress_ || !accessor_ || fetchRequested_) return;
    // Both flags are set before the consumer is told anything, so a FireNextBar made from inside
    // the notification is held back and does not read bars that are not there.
    fetchRequested_ = true;
    fetching_ = true;
    if (auto in = s_.inputConsumer)
        in->NotifyEvent(korvanesp::BarDataEventConnected, "Connected to data source", s_.handle);
    if (spec_.fromTime < 2.0) spec_.fromTime = 2.0;
    const auto stored = storedBarsFor(spec_.barUnit, spec_.barLength, spec_.maxNumberOfBars);
    // Bars by tick movement or volume have no fixed length in time, so their range cannot be
    // counted in bars and goes out as given, apart from the lower limit on fromTime.
    if (spec_.barUnit != velmora::TimePeriodTickMovement && spec_.barUnit != velmora::TimePeriodVolume) {
        const platform::Date start = spec_.contract->SessionStartTime();
        const platform::Date end = spec_.contract->SessionEndTime();
        // For 5-minute bars and a maximum of 100, a given toTime sets fromTime 100 bars earlier,
        // replacing the caller's own. With toTime 0 the end is set 100 bars after fromTime
        // instead. The count is in requested bars, not stored ones.
        if (spec_.toTime != 0)
            spec_.fromTime = periodix::OffsetBarStartTime(spec_.toTime, spec_.barLength, spec_.barUnit,
                                                          -spec_.maxNumberOfBars, start, end);
        else
            spec_.toTime = periodix::OffsetBarStartTime(spec_.fromTime, spec_.barLength, spec_.barUnit,
                                                        spec_.maxNumberOfBars, start, end);
    }
    // The request's reserved field carries the bar type (0, trade bars, from the library).
    accessor_->FetchBars(spec_.reserved, stored.length, stored.count, spec_.fromTime, spec_.toTime);
    if (auto in = s_.inputConsumer) in->Ready();
}

void HistDataReader::onFetched() {
    // Ignores an event that arrives after the fetch has ended.
    if (!inProgress_) return;
    fetching_ = false;
    if (firePending_) {
        // Cleared before the bar goes out, so the held call is answered once.
        firePending_ = false;
        // The pending FireNextBar's work: a failure here is that member's.
        guarded("IBarDataReader_FireNextBar", [&] { handOverNextBar(); });
    }
}

void HistDataReader::FireNextBar() {
    guarded("IBarDataReader_FireNextBar", [&] {
        if (fetching_) {
            // A flag, not a count: several calls made while the bars are on their way are answered
            // with one bar.
            firePending_ = true;
            return;
        }
        handOverNextBar();
    });
}

void HistDataReader::handOverNextBar() {
    if (!accessor_ || !inProgress_) return;
    // Reads on past bars outside the session: if three such bars precede one inside it, a single
    // call reads four and hands over the fourth.
    for (;;) {
        korvanesp::BarData bar;
        int32_t storedType = 0;
        int32_t storedLength = 0;
        int32_t openInterest = 0;
        if (!accessor_->ReadBar(bar.timestamp, storedType, storedLength, bar.openValue, bar.highValue, bar.lowValue,
                                bar.closeValue, bar.volume, bar.tickVolume, openInterest)) {
            // Cleared before the consumer is told, so a FireNextBar made from BarDataComplete
            // returns at once.
            inProgress_ = false;
            if (auto in = s_.inputConsumer) in->BarDataComplete();
            return;
        }
        // The session must be moved to the bar's time before it is asked whether that time lies in
        // it.
        sessionBuilder_->setSessionCurrentTime(bar.timestamp);
        if (spec_.includeBarsOutsideSession || session_->isTimeInSession(bar.timestamp)) {
            // The length passed on is the stored bar's own, in minutes, which can differ from the
            // requested one; no bars are combined here.
            if (auto data = s_.dataConsumer) data->Bar(bar, storedLength, velmora::TimePeriodMinutes);
            return;
        }
    }
}

void HistDataReader::ReleaseDataStore() {
    guarded("IBarDataReader_ReleaseDataStore", [&] {
        // After CancelFetch this call does nothing more, and forgetMe alone takes the reader off
        // the list.
        finishNow();
        forgetMe();
    });
}

bool HistDataReader::Supports(int32_t capabilities) {
    return (capabilities & 1) != 0;
}

// Unlike ReleaseDataStore, this leaves the provider's list as it is.
void HistDataReader::finish(platform::LibraryKey) {
    finishNow();
}

void HistDataReader::finishNow() {
    if (finished_) return;
    // Set first, so a call that comes back in while the members are released returns at once. The
    // connections go before the accessor, so its events no longer reach the reader while it is let
    // go.
    finished_ = true;
    inProgress_ = false;
    connections_.clear();
    accessor_.reset();
    s_.inputConsumer.reset();
    s_.dataConsumer.reset();
    s_.serviceConsumer.reset();
}

void HistDataReader::forgetMe() {
    // Taking the provider pointer out makes the removal happen once at most, and a provider that
    // is already gone is passed over.
    const auto provider = std::exchange(s_.provider, {}).lock();
    if (provider) provider->removeReader(platform::libraryKey, this);
}

} // namespace vaultine
