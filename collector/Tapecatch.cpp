/*
 * One collection runs here from its settings to stored files. startCollection checks the settings,
 * builds a Session with its own API root and providers, and starts a ticker per instrument or a
 * replay of tick files. Each ticker gets a Follow, which ties it to a listener for the data signal
 * and to the handlers that add bars and pass on reports. Stopping goes in two parts: stop closes
 * the tickers, then drainStep polls until the writers are done, drops the session and raises
 * WritesStored. Until then a new collection is refused.
 */
#include "collector/Tapecatch.h"

#include "api/common/EnumTexts.h"
#include "api/common/TradingEnums.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviderError.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "collector/SourceFeed.h"
#include "dataobjects/trading/cInstrument.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dataobjects/trading/cInstrumentSummaries.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"
#include "providers/infobase/InfobaseHistDataServiceProvider.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "providers/tws/ContractInfoServiceProvider.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "runtime/IntervalTimer.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>
#include <charconv>

namespace kvtapecatch {

namespace {

constexpr const char* moduleName = "Kvtapecatch.Tapecatch";
constexpr int64_t silenceMicros = int64_t(TickerListener::SilenceSeconds) * 1'000'000;
constexpr int32_t drainPollMillisecs = 100;
// Five seconds more than the minute for which a timeframe may hold on to the store's writer, as
// drainStep explains.
constexpr int64_t barStoreWaitMicros = 65'000'000;

// A closing ticker counts as well: it needs no second StopTicker, and drainStep still waits for
// its writer.
bool stopped(const korvane::Ticker& t) {
    return t.State() == korvane::TickerStateClosing || t.State() == korvane::TickerStateStopped;
}

// A client id as decimal digits: a whole number from 0 to 2147483647.
bool parseClientId(const std::string& text, int32_t& value) {
    const std::string t = platform::Trim(text);
    if (t.empty()) return false;
    const auto* end = t.data() + t.size();
    const auto r = std::from_chars(t.data(), end, value);
    // The end check refuses "12a", where reading stops at the letter. The sign check is needed
    // because from_chars accepts "-5"; a number beyond the int32 range comes back as an error
    // code.
    return r.ec == std::errc() && r.ptr == end && value >= 0;
}

std::string localSymbolOf(const std::shared_ptr<korvane::Contract>& contract) {
    if (!contract || !contract->specifier()) return {};
    return contract->specifier()->localSymbol();
}

// The bars are made by the common studies' time bars: their library is registered unless a library that
// offers them already is.
void needTimeBars() {
    // Names are compared without regard to case; a second registration would offer the same bars
    // twice.
    for (const auto& s : indicore::availableStudies())
        if (platform::UCase(s.name) == "CONSTANT TIME BARS") return;
    indicore::AddStudyLibrary(indicata::createStudyLib());
}

// The third argument is zero here, where the drain timer passes its poll time to be called again
// and again.
std::shared_ptr<chronel::IntervalTimer> oneShot(int32_t millisecs) {
    return chronel::createIntervalTimer(platform::Variant(millisecs), chronel::ExpiryTimeUnitMilliseconds, 0, false);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The data signal of one ticker. Fed as the ticker's first tick consumer: a tick costs a clock read and a
// flag test; only the first tick after a silence does more.

struct TickerListener::Watch final : korvanesp::IStreamingDataConsumer {
    // Weak, since the listener owns the watch.
    std::weak_ptr<TickerListener> owner;
    int64_t lastTick = 0;
    bool on = false;
    // Goes false in stop and is never set again, so a stopped watch ignores late ticks.
    bool active = true;
    std::shared_ptr<chronel::IntervalTimer> timer;
    platform::Connection timerConnection;

    void tick() {
        lastTick = platform::monotonicMicros();
        if (on || !active) return;
        // The flag is set and the timer armed before the listeners hear of it: a handler may stop
        // the collection, and that must find a timer it can stop and a signal it can turn off.
        on = true;
        arm(silenceMicros);
        if (auto o = owner.lock()) o->raise(true);
    }
    void arm(int64_t micros) {
        // Rounded up, 1500 microseconds becoming 2 ms, so that the timer does not fire just before
        // the silence is complete.
        const auto millisecs = static_cast<int32_t>((micros + 999) / 1000);
        timer = oneShot(std::max(millisecs, 1));
        timerConnection = timer->TimerExpired.connect([this] { expired(); });
        timer->StartTimer();
    }
    // Ticks do not restart the timer; they just move lastTick. If the silence were 10 s and the
    // last tick came 4 s after arming, the expiry would find 6 s of quiet and arm again for the
    // remaining 4 s.
    void expired() {
        if (!on || !active) return;
        const int64_t quiet = platform::monotonicMicros() - lastTick;
        if (quiet < silenceMicros) {
            arm(silenceMicros - quiet);
            return;
        }
        on = false;
        if (auto o = owner.lock()) o->raise(false);
    }
    // May be called repeatedly, as the ticker's stop, the session's stop and the listener's
    // destructor all do: the timer is moved out the first time. No signalOff is raised here, so
    // whoever needs one raises it.
    void stop() {
        active = false;
        timerConnection.disconnect();
        if (auto t = std::move(timer)) t->StopTimer();
    }

    // For the signal it matters just that something arrived, so the callbacks drop their values.
    void Ask(platform::Date, double, int32_t) override { tick(); }
    void Bid(platform::Date, double, int32_t) override { tick(); }
    void High(platform::Date, double) override { tick(); }
    void Low(platform::Date, double) override { tick(); }
    void OpenInterest(platform::Date, int32_t) override { tick(); }
    void PreviousClose(platform::Date, double) override { tick(); }
    void ResetMarketDepth(platform::Date, bool) override { tick(); }
    void Trade(platform::Date, double, int32_t) override { tick(); }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override { tick(); }
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {
        tick();
    }
    void Volume(platform::Date, int32_t) override { tick(); }
};

// The watch cannot be given its owner yet, because no shared pointer to the listener exists during
// construction; follow sets it.
TickerListener::TickerListener(platform::Passkey<Tapecatch>) : watch_(std::make_shared<Watch>()) {}

TickerListener::~TickerListener() {
    // The ticker was handed the watch too and can go on feeding it after the listener is gone.
    watch_->stop();
}

std::shared_ptr<korvane::Contract> TickerListener::contract() const {
    // A live ticker's contract comes first; the one remembered when the ticker became ready serves
    // after the ticker has gone.
    if (auto t = ticker_.lock())
        if (auto c = t->Contract()) return c;
    return contract_;
}

void TickerListener::raise(bool on) {
    // Set before the listeners are told, so that one who asks during the event sees the new state.
    // The listener must be held by a shared pointer, or shared_from_this throws.
    signalling_ = on;
    const DataSignalEvent ev{shared_from_this()};
    if (on)
        listeners_.notify([&](DataSignalListener& l) { l.signalOn(ev); });
    else
        listeners_.notify([&](DataSignalListener& l) { l.signalOff(ev); });
}

// ---------------------------------------------------------------------------------------------------
// One collection, from startCollection until everything written is stored.

struct Tapecatch::Session final : SourceEvents, std::enable_shared_from_this<Session> {
    // A workstation or quote program link goes from connecting to connected or failed, and from
    // connected to lost and back, or to closed. A replay has no such link: it counts as connected
    // when a ticker runs and as closed when the replay completes.
    enum LinkStates { LinkConnecting, LinkConnected, LinkLost, LinkFailed, LinkClosed };

    // Kept behind a unique_ptr in follows, because the ticker's handlers hold the address of the
    // Follow and a growing vector would otherwise move it.
    struct Follow {
        std::shared_ptr<korvane::Ticker> ticker;
        std::shared_ptr<TickerListener> listener;
        std::vector<platform::Connection> connections;
        bool announced = false; // TickerListenerAdded raised
        // Set at the first attempt, even if the bars are then refused, so that the refusal is
        // reported once.
        bool barsAdded = false;
    };

    // Weak, as the engine owns the session. While the engine is being destroyed this no longer
    // locks, and reports are dropped.
    std::weak_ptr<Tapecatch> owner;
    TapecatchSources source = TapecatchSourceWorkstation;
    bool writeTicks = true, writeBars = true;
    std::string outputPath, formatId;
    bool toDatabase = false; // the output format is the information base's
    std::shared_ptr<korvane::KorvaneAPI> root;
    std::string sourceContractsName; // the source's contract-information provider, when it has one
    std::vector<platform::Connection> connections;
    std::vector<std::unique_ptr<Follow>> follows;
    std::shared_ptr<korvane::Tapemill> mill;
    // Kept beside the registry's own reference so that drainStep can ask how many writers are
    // still open.
    std::shared_ptr<vaultine::HistDataServiceProvider> barStore;
    LinkStates link = LinkConnecting;
    bool failReported = false;
    bool stopping = false, providersRemoved = false;
    // Monotonic microseconds; the wait for the bar store is measured from here.
    int64_t stoppedAt = 0;
    std::shared_ptr<chronel::IntervalTimer> drainTimer, skipTimer;
    platform::Connection drainConnection, skipConnection;

    // --- reporting ---------------------------------------------------------------------------------

    template <typename F> void tell(F&& raise) {
        // The locked pointer keeps the engine alive while its handlers run, even if one of them
        // lets go of the last other reference.
        if (auto o = owner.lock()) raise(*o);
    }
    void error(int32_t code, const std::string& text) {
        tell([&](Tapecatch& t) { t.errorMessage(code, text); });
    }
    void info(const std::string& text) {
        const korvane::InfoEvent ev{nullptr, korvane::VTLog, platform::Variant(text)};
        tell([&](Tapecatch& t) { t.Info(ev); });
    }
    // The root's log, passed on as Info. Holds the session weakly: the root belongs to the session.
    class LogRelay final : public korvane::InfoListener {
    public:
        explicit LogRelay(std::weak_ptr<Session> session) : session_(std::move(session)) {}
        void notify(const korvane::InfoEvent& ev) override {
            if (auto s = session_.lock()) s->tell([&](Tapecatch& t) { t.Info(ev); });
        }

    private:
        std::weak_ptr<Session> session_;
    };

    // --- the link to the source --------------------------------------------------------------------

    bool sourceEvent(int32_t code, const std::string& message) override {
        // The result tells FeedConsumer whether the ticker hears the report as well. Each reader
        // sends its own, so with three tickers one loss arrives three times; the link state lets
        // the first through and silences the others.
        switch (code) {
        case korvanesp::RealtimeDataEventConnected:
            if (link != LinkConnected) {
                link = LinkConnected;
                failReported = false;
                tell([](Tapecatch& t) { t.connected(); });
            }
            return true;
        case korvanesp::RealtimeDataEventCantConnect:
        case korvanesp::RealtimeDataEventReconnecting:
            connectFailure(message);
            return true;
        case korvanesp::RealtimeDataEventConnectionLostReconnecting:
            // The provider connects again and asks for the data again: the ticker goes on.
            if (link == LinkConnected) {
                link = LinkLost;
                closed(true);
                tell([](Tapecatch& t) { t.Reconnecting(); });
            }
            // Kept from the ticker in any link state, also when the loss itself has been announced
            // already.
            return false;
        case korvanesp::RealtimeDataEventConnectionLost:
        case korvanesp::RealtimeDataEventDisconnected:
            // A lost link that is finally given up is announced a second time, now as closed
            // without reconnection. A link that was never up closes silently.
            if (link == LinkConnected || link == LinkLost) {
                link = LinkClosed;
                closed(false);
            }
            return true;
        default:
            return true;
        }
    }
    void connectFailure(const std::string& description) {
        // Said once while the source has never answered; a lost source that is being reconnected has
        // said so already.
        if (link != LinkConnecting && link != LinkFailed) return;
        if (failReported) return;
        failReported = true;
        // Both the real-time reports and the contract provider's errors lead here, and
        // failReported makes them one message between them.
        link = LinkFailed;
        tell([&](Tapecatch& t) { t.connectFailed(description); });
    }
    void closed(bool reconnecting) {
        // The workstation's event carries the reconnecting flag; the plain one has no room for it,
        // and there the Reconnecting event raised by sourceEvent makes the difference.
        if (source == TapecatchSourceWorkstation)
            tell([&](Tapecatch& t) { t.connectionToTWSClosed(reconnecting); });
        else
            tell([](Tapecatch& t) { t.ConnectionClosed(); });
    }

    // A provider error arrives as a bare notification code, and its details have to be fetched
    // from the root. Other notifications pass straight on.
    void rootNotification(const korvane::NotificationEvent& ev) {
        if (ev.eventCode != korvane::ApiNotifyServiceProviderError) {
            tell([&](Tapecatch& t) { t.NotifyMessage(ev.eventCode, platform::CStr(ev.eventMessage)); });
            return;
        }
        auto e = root ? root->getServiceProviderError() : nullptr;
        if (!e) return;
        // Copied out before the handlers run, so that what follows does not depend on the error
        // object staying unchanged.
        const int32_t code = e->errorCode();
        const std::string message = e->message(), name = e->serviceProviderName();
        tell([&](Tapecatch& t) { t.ServiceProviderError(code, name, message); });
        // The contract provider is not wrapped in a SourceFeed, so its failure to connect is
        // recognised here by name. The name stays empty for the sources without such a provider.
        if (!sourceContractsName.empty() && name == sourceContractsName &&
            (code == korvanesp::ContractInfoEventCantConnect ||
             code == korvanesp::ContractInfoEventRetryingConnection)) {
            // The registry puts what it was doing before the provider's description.
            const auto colon = message.find(": ");
            // "Fetching contract: Can't connect" is cut to "Can't connect". Just the first
            // separator counts, and a message without one is used whole.
            connectFailure(colon == std::string::npos ? message : message.substr(colon + 2));
        }
    }

    // --- start -------------------------------------------------------------------------------------

    void registerProviders(const Tapecatch& settings) {
        auto registry = root->ServiceProviders();
        // SourceFeed and its readers keep this weakly; a strong pointer would tie root and session
        // into a cycle.
        const auto events = std::weak_ptr<SourceEvents>(std::static_pointer_cast<SourceEvents>(shared_from_this()));
        if (source == TapecatchSourceWorkstation) {
            // Drawn once when none is given: both providers must share one connection.
            int32_t clientId = -1;
            // startCollection has already refused a given id that cannot be read, so in practice
            // an id is drawn when the setting is empty.
            if (settings.clientId().empty() || !parseClientId(settings.clientId(), clientId))
                clientId = brokerlink::drawClientId();
            auto realtime = brokerlink::createRealtimeDataServiceProvider();
            realtime->server(settings.server());
            realtime->port(settings.port());
            realtime->clientID(clientId);
            realtime->connectionRetryIntervalSecs(settings.connectionRetryIntervalSecs());
            auto contracts = brokerlink::createContractInfoServiceProvider();
            contracts->server(settings.server());
            contracts->port(settings.port());
            contracts->clientID(clientId);
            contracts->connectionRetryIntervalSecs(settings.connectionRetryIntervalSecs());
            // Wrapped so that sourceEvent hears the readers before their tickers do.
            registry->add(std::make_shared<SourceFeed>(realtime, events));
            registry->add(contracts);
            sourceContractsName = contracts->Name();
        } else if (source == TapecatchSourceQuoteProgram) {
            auto realtime = tickferry::createQTRealtimeDataServiceProvider();
            realtime->QTServer(settings.server());
            realtime->QTPort(settings.port());
            realtime->ConnectionRetryIntervalSecs(settings.connectionRetryIntervalSecs());
            registry->add(std::make_shared<SourceFeed>(realtime, events));
        }
        // Registered for all sources, replay included: these read and write the tick files, store
        // the bars and look up contracts in the information base.
        registry->add(tapereel::createTickfileServiceProvider());
        registry->add(vaultine::createTickfileServiceProvider());
        barStore = vaultine::createHistDataServiceProvider();
        registry->add(barStore);
        registry->add(vaultine::createContractInfoServiceProvider());
    }

    // The output format's identifier, by its name or its identifier; empty when no provider writes it.
    std::string resolveFormat(const std::string& format) const {
        // A name matches in any case, an identifier just exactly; the first match wins.
        for (const auto& f : root->SupportedOutputTickfileFormats())
            if (platform::UCase(f.name) == platform::UCase(format) || f.FormalID == format) return f.FormalID;
        return {};
    }

    bool inInformationBase(const std::shared_ptr<korvane::ContractSpecifier>& spec) const {
        // A null specifier, or one that does not play this role, counts as not held.
        auto s = std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(spec);
        return s && vaultine::findInstrumentBySpecifier(*s) != nullptr;
    }

    std::string describe(const std::shared_ptr<korvane::ContractSpecifier>& spec) const {
        // A local symbol stands alone; without one the expiry is added, as in "ABC 202612".
        std::string text = spec->localSymbol().empty() ? spec->symbol() : spec->localSymbol();
        if (!spec->expiry().empty() && spec->localSymbol().empty()) text += " " + spec->expiry();
        return text;
    }

    std::shared_ptr<korvane::ContractSpecifier> specifierFor(const InstrumentSpecifier& i) {
        return root->newContractSpecifier(i.localSymbol, i.symbol, i.exchange, korvane::SecTypeFromString(i.secType),
                                          i.currencyCode, i.expiry, i.strike, korvane::OptionRightFromString(i.right));
    }

    // Null means that the reason has already been reported, so the caller simply moves on. A name
    // must match exactly one instrument; none and several are separate errors.
    std::shared_ptr<korvane::ContractSpecifier> specifierForShortName(const std::string& shortName) {
        auto factory = ledgerly::createInstrumentFactory();
        auto found = factory->loadEx(shortName);
        if (!found || found->count() == 0) {
            error(korvane::ApiNotifyNoContractDetails, "No instrument has the short name '" + shortName + "'");
            return nullptr;
        }
        if (found->count() > 1) {
            error(korvane::ApiNotifyContractSpecifierAmbiguous,
                  "More than one instrument has the short name '" + shortName + "'");
            return nullptr;
        }
        // The summary gives just the id, and the full instrument is loaded by it. Items are
        // counted from 1, so this is the sole match.
        auto instrument = factory->loadByID(found->item(platform::Variant(1))->id());
        if (!instrument) {
            error(korvane::ApiNotifyNoContractDetails, "No instrument has the short name '" + shortName + "'");
            return nullptr;
        }
        return root->newContractSpecifier("", instrument->symbol(), instrument->exchange(),
                                          vaultine::secTypeFromCategory(instrument->category()),
                                          instrument->currencyCode(), instrument->month());
    }

    // Has to run before the ticker starts, so that its first ticks are already recorded. A
    // collection without ticks leaves the ticker's output settings alone.
    void prepare(const std::shared_ptr<korvane::Ticker>& ticker) const {
        if (writeTicks) {
            ticker->outputTickfilePath(outputPath);
            ticker->outputTickfileFormat(formatId);
            ticker->writeToTickFile(true);
            ticker->includeMarketDepthInTickfile(true);
            if (source == TapecatchSourceWorkstation) ticker->DOMEventsRequired(korvane::DOMRawEvents);
        }
    }

    Follow& follow(const std::shared_ptr<korvane::Ticker>& ticker) {
        auto f = std::make_unique<Follow>();
        f->ticker = ticker;
        f->listener = std::make_shared<TickerListener>(Tapecatch::key());
        f->listener->ticker_ = ticker;
        // Possible from here on, as the listener now has a shared pointer. It comes before the
        // ticker is given the watch, so that no tick finds the watch without an owner.
        f->listener->watch_->owner = f->listener;
        ticker->addStreamingDataConsumer(f->listener->watch_, writeTicks);
        // Stays valid after the move below, which hands over the pointer and not the object, and
        // follows loses no entry while the session lives.
        Follow* raw = f.get();
        f->connections.push_back(ticker->Notification.connect(
            [this, raw](const korvane::NotificationEvent& ev) { tickerNotification(*raw, ev); }));
        f->connections.push_back(ticker->stateChange.connect(
            [this, raw](const velmora::StateChangeEvent& ev) { tickerState(*raw, ev.State); }));
        // Entered before TickerAdded is raised, so that a handler asking for the tickers finds
        // this one among them.
        follows.push_back(std::move(f));
        tell([&](Tapecatch& t) { t.TickerAdded(ticker); });
        return *raw;
    }

    void startTicker(const std::shared_ptr<korvane::ContractSpecifier>& spec) {
        // Checked before a ticker exists, so the instrument is left out altogether, its bars
        // included, and the others still start.
        if (writeTicks && toDatabase && !inInformationBase(spec)) {
            error(korvane::ApiNotifyNoContractDetails,
                  "Ticks of " + describe(spec) + " are not recorded: the information base holds no such instrument");
            return;
        }
        auto ticker = root->Tickers()->add(false);
        prepare(ticker);
        Follow& f = follow(ticker);
        try {
            ticker->StartTicker(spec);
        } catch (const platform::Error& e) {
            error(e.number(), e.description());
            // The ticker stays in follows: it remains listed, and the stop deals with it like the
            // others.
            f.listener->watch_->stop();
        }
    }

    void startReplay(const Tapecatch& settings) {
        mill = root->Tickers()->createTapemill();
        mill->replaySpeed(settings.replaySpeed());
        // Recorded into the information base, a file's instrument must be one the information base holds:
        // its contract is then looked up there, and a file without one is skipped with an error rather
        // than refused by the store as a fatal error, which would end the whole collection.
        mill->useTickfileContracts(!toDatabase);
        mill->TickfileSpecifiers(settings.tickfileSpecifiers());
        // Connected before StartReplay, which may allocate the first ticker straight away.
        connections.push_back(mill->TickerAllocated.connect([this](const std::shared_ptr<korvane::Ticker>& t) {
            prepare(t);
            follow(t);
        }));
        connections.push_back(mill->Notification.connect([this](const korvane::NotificationEvent& ev) {
            tell([&](Tapecatch& t) { t.NotifyMessage(ev.eventCode, platform::CStr(ev.eventMessage)); });
        }));
        // The files are the source: it closes when the last one has been replayed or skipped.
        connections.push_back(mill->ReplayCompleted.connect([this] {
            // A replay that is already closed is not announced again.
            if (link == LinkClosed) return;
            link = LinkClosed;
            closed(false);
        }));
        mill->StartReplay();
    }

    // --- the tickers -------------------------------------------------------------------------------

    void tickerState(Follow& f, int32_t state) {
        // Ready is the first state at which the contract is taken as known. The flag keeps a
        // ticker that becomes ready again from being announced twice.
        if (state == korvane::TickerStateReady && !f.announced) {
            f.announced = true;
            f.listener->contract_ = f.ticker->Contract();
            auto listener = f.listener;
            tell([&](Tapecatch& t) { t.TickerListenerAdded(listener); });
        } else if (state == korvane::TickerStateRunning) {
            // Files have no connection of their own, so the first ticker to run stands for it.
            if (source == TapecatchSourceTickfiles && link != LinkConnected) {
                link = LinkConnected;
                tell([](Tapecatch& t) { t.connected(); });
            }
            // Bars wait until the ticker runs and are not begun once the stop is under way.
            if (writeBars && !f.barsAdded && !stopping) addBars(f);
        } else if (state == korvane::TickerStateStopped) {
            f.listener->watch_->stop();
            // A file's ticker that stops before it runs (no contract for the file) leaves the replay
            // controller waiting on that file: it is skipped, once the stop is over.
            if (mill && mill->Ticker() == f.ticker && !stopping) {
                skipTimer = oneShot(1);
                // The ticker is held weakly and compared again when the timer fires: if the replay
                // has moved on by then, skipping would drop the next file instead.
                skipConnection = skipTimer->TimerExpired.connect([this, weak = std::weak_ptr(f.ticker)] {
                    auto t = weak.lock();
                    if (!mill || !t || mill->Ticker() != t) return;
                    try {
                        mill->SkipTickfile();
                    } catch (const platform::Error& e) {
                        error(e.number(), e.description());
                    }
                });
                skipTimer->StartTimer();
            }
        }
    }

    void addBars(Follow& f) {
        f.barsAdded = true;
        auto contract = f.ticker->Contract();
        // No contract and an instrument the information base lacks end alike: the ticker goes on,
        // without bars.
        if (!contract || !inInformationBase(contract->specifier())) {
            error(korvane::ApiNotifyNoHistoricDataSource,
                  "Bars of " + localSymbolOf(contract) +
                      " are not stored: the information base holds no such instrument");
            return;
        }
        // Two timeframes per ticker, of 1 and 5 minutes, each announced and saved separately.
        for (const int32_t minutes : {1, 5}) {
            auto tf = f.ticker->Timeframes()->add(minutes, velmora::TimePeriodMinutes, "", 0, false, false,
                                                  BarSaveIntervalSeconds);
            // Stored with the ticker's other connections, so that drainStep cuts them all
            // together.
            f.connections.push_back(tf->Notification.connect([this](const korvane::NotificationEvent& ev) {
                tell([&](Tapecatch& t) { t.NotifyMessage(ev.eventCode, platform::CStr(ev.eventMessage)); });
            }));

            info("Saving " + std::to_string(minutes) + "-" +
                 velmora::timePeriodUnitsToString(velmora::TimePeriodMinutes) + " bars for " + localSymbolOf(contract));
            tell([&](Tapecatch& t) { t.TimeframeAdded(tf); });
        }
    }

    // Codes fall into three groups: failures of one instrument or its recording become errors,
    // link reports become log text because sourceEvent raises their events, and the rest pass on
    // as notifications.
    void tickerNotification(Follow& f, const korvane::NotificationEvent& ev) {
        const std::string text = platform::CStr(ev.eventMessage);
        switch (ev.eventCode) {
        // The instrument cannot be followed: that ticker stops, the others go on.
        case korvane::ApiNotifyContractDetailsInvalid:
        case korvane::ApiNotifyNoContractDetails:
        case korvane::ApiNotifyContractSpecifierAmbiguous:
        case korvane::ApiNotifyContractSpecifierInvalid:
        case korvane::ApiNotifyInvalidRequest:
        case korvane::ApiNotifyNoRealtimeDataSource:
        case korvane::ApiNotifyRealtimeDataRequestFailed:
        // Its recording fails.
        case korvane::ApiNotifyTickfileDataSourceNotResponding:
        case korvane::ApiNotifyCantWriteToTickfileDataStore:
            error(ev.eventCode, text);
            return;
        // The link's own events say these, once for all tickers.
        case korvane::ApiNotifyCantConnectRealtimeDataSource:
        case korvane::ApiNotifyConnectedToRealtimeDataSource:
        case korvane::ApiNotifyLostConnectionToRealtimeDataSource:
        case korvane::ApiNotifyReconnectingToRealtimeDataSource:
        case korvane::ApiNotifyDisconnectedFromRealtimeDataSource:
            info(text);
            return;
        default:
            (void)f;
            tell([&](Tapecatch& t) { t.NotifyMessage(ev.eventCode, text); });
            return;
        }
    }

    // --- stop --------------------------------------------------------------------------------------

    void stop() {
        // Set first, because the tickers stopped below report their state to tickerState, which
        // would otherwise skip a replay file.
        stopping = true;
        for (auto& f : follows) {
            if (f->listener->watch_->on) {
                // A stopped watch stays silent, so the closing signalOff is raised by hand for a
                // signal still on. The flag goes down first, which keeps the off from being raised
                // twice.
                f->listener->watch_->on = false;
                f->listener->raise(false);
            }
            f->listener->watch_->stop();
        }
        if (mill) {
            // An error here is reported and the stop goes on, since the tickers must still close
            // their recordings.
            try {
                mill->stopReplay();
            } catch (const platform::Error& e) {
                error(e.number(), e.description());
            }
        }
        for (auto& f : follows) {
            if (stopped(*f->ticker)) continue;
            try {
                f->ticker->StopTicker();
            } catch (const platform::Error& e) {
                error(e.number(), e.description());
            }
        }
        stoppedAt = platform::monotonicMicros();
        drainTimer = chronel::createIntervalTimer(platform::Variant(drainPollMillisecs),
                                                  chronel::ExpiryTimeUnitMilliseconds, drainPollMillisecs, false);
        drainConnection = drainTimer->TimerExpired.connect([this] { drainStep(); });
        drainTimer->StartTimer();
        // The first check is made at once. With nothing left to write, the session is dropped and
        // WritesStored raised before stopCollection returns.
        drainStep();
    }

    // The tickers keep their writers while these still hold ticks; the providers, once removed, finish
    // their writers, whose accessors then store what they were given.
    void drainStep() {
        // Resetting the engine's pointer further down may drop the last other reference to this
        // session while the method still runs.
        auto keep = shared_from_this();
        if (!providersRemoved) {
            // Called again by the timer until each ticker has stopped and let its writer go;
            // removing the providers earlier would take them from writers still holding ticks.
            for (const auto& f : follows)
                if (!stopped(*f->ticker) || f->ticker->tickfileWriter(platform::libraryKey)) return;
            // A timeframe whose bar store is not ready yet keeps its last bars, and the store's writer, for
            // up to a minute: the providers go only once the store has let every writer go.
            if (barStore && barStore->writerCount() > 0 && platform::monotonicMicros() - stoppedAt < barStoreWaitMicros)
                return;
            // This part runs once; later calls go straight to the accessor count.
            providersRemoved = true;
            // Handlers are cut before the providers go, so that the removal sends no reports
            // through a session that is closing.
            connections.clear();
            for (auto& f : follows)
                f->connections.clear();
            if (mill) mill.reset();
            root->ServiceProviders()->RemoveAll();
            barStore.reset();
        }
        // This wait has no time limit: the poll goes on until the count is zero.
        if (vaultine::drainingAccessors() != 0) return;
        drainConnection.disconnect();
        if (auto t = std::move(drainTimer)) t->StopTimer();
        auto o = owner.lock();
        if (!o) return;
        // Dropped before WritesStored is raised, so that a handler can start the next collection
        // at once; startCollection refuses while a session is held.
        if (o->session_.get() == this) o->session_.reset();
        o->WritesStored();
    }
};

// ---------------------------------------------------------------------------------------------------

Tapecatch::Tapecatch(platform::Passkey<Tapecatch>) {}

// An engine let go while it collects stops its tickers and lets its providers finish their writers: the
// recordings are closed, not left running without an owner.
Tapecatch::~Tapecatch() {
    if (!session_ || !collecting_) return;
    try {
        session_->stop();
        // The poll timer ends with the session, so nothing can wait for the writers here and the
        // providers are removed directly.
        if (session_->root) session_->root->ServiceProviders()->RemoveAll();
    } catch (const platform::Error& e) {
        platform::log(platform::LogLevel::Error, "Kvtapecatch.Tapecatch::~Tapecatch", e.description());
    } catch (...) {
        // Nothing may leave a destructor: an exception escaping from it would end the program.
        platform::log(platform::LogLevel::Error, "Kvtapecatch.Tapecatch::~Tapecatch", "The recordings were not closed");
    }
}

// The check looks at collecting_ alone. Settings can thus change again while the last session is
// still storing, which works on its own copies.
void Tapecatch::refuseWhileCollecting(const char* member) const {
    if (collecting_)
        throw platform::Error(platform::errors::InvalidState, std::string(moduleName) + "::" + member,
                              "Collection is already started");
}

void Tapecatch::shortNames(std::vector<std::string> value) {
    refuseWhileCollecting("shortNames");
    shortNames_ = std::move(value);
}
void Tapecatch::instruments(std::vector<InstrumentSpecifier> value) {
    refuseWhileCollecting("instruments");
    instruments_ = std::move(value);
}
void Tapecatch::server(std::string value) {
    refuseWhileCollecting("server");
    server_ = std::move(value);
}
// Taken as given: the range is checked in startCollection, because whether a port matters depends
// on the source.
void Tapecatch::port(int32_t value) {
    refuseWhileCollecting("port");
    port_ = value;
}
void Tapecatch::clientId(std::string value) {
    refuseWhileCollecting("clientId");
    clientId_ = std::move(value);
}
void Tapecatch::writeBars(bool value) {
    refuseWhileCollecting("writeBars");
    writeBars_ = value;
}
void Tapecatch::writeTicks(bool value) {
    refuseWhileCollecting("writeTicks");
    writeTicks_ = value;
}
void Tapecatch::outputPath(std::string value) {
    refuseWhileCollecting("outputPath");
    outputPath_ = std::move(value);
}
void Tapecatch::outputFormat(std::string value) {
    refuseWhileCollecting("outputFormat");
    outputFormat_ = std::move(value);
}
void Tapecatch::source(TapecatchSources value) {
    refuseWhileCollecting("source");
    source_ = value;
}
void Tapecatch::tickfileSpecifiers(std::vector<korvane::TickfileSpecifier> value) {
    refuseWhileCollecting("tickfileSpecifiers");
    tickfileSpecifiers_ = std::move(value);
}
void Tapecatch::replaySpeed(int32_t value) {
    refuseWhileCollecting("replaySpeed");
    replaySpeed_ = value;
}
void Tapecatch::connectionRetryIntervalSecs(int32_t value) {
    refuseWhileCollecting("connectionRetryIntervalSecs");
    connectionRetryIntervalSecs_ = value;
}

std::vector<std::shared_ptr<korvane::Ticker>> Tapecatch::tickers() const {
    std::vector<std::shared_ptr<korvane::Ticker>> out;
    // The list follows the order in which tickers were added. It stays filled while the session
    // drains and is empty once the session is dropped.
    if (session_)
        for (const auto& f : session_->follows)
            out.push_back(f->ticker);
    return out;
}

std::vector<std::shared_ptr<TickerListener>> Tapecatch::tickerListeners() const {
    std::vector<std::shared_ptr<TickerListener>> out;
    if (session_)
        for (const auto& f : session_->follows)
            out.push_back(f->listener);
    return out;
}

void Tapecatch::startCollection() {
    const std::string source = std::string(moduleName) + "::startCollection";
    refuseWhileCollecting("startCollection");
    // Reached after a stop whose writers are not done: collecting_ is already false, but the
    // session is still held.
    if (session_)
        throw platform::Error(platform::errors::InvalidState, source,
                              "The last collection is still storing what it wrote");
    // Throws each time it is called, so the code after a refusal can rely on the condition.
    auto refuse = [&](const std::string& text) {
        throw platform::Error(platform::errors::InvalidArgument, source, text);
    };
    if (source_ < TapecatchSourceWorkstation || source_ > TapecatchSourceTickfiles)
        refuse("'" + std::to_string(source_) + "' is not a data source");
    if (source_ == TapecatchSourceTickfiles) {
        if (tickfileSpecifiers_.empty()) refuse("No tick files to replay");
    } else {
        // Both lists count together: 10 instruments and 7 short names make 17, over the 16 named
        // in the message. Two empty lists are accepted and start no ticker.
        if (instruments_.size() + shortNames_.size() > size_t(MaxInstruments))
            refuse("Attempting to collect data for more than 16 instruments");
        if (port_ < 1 || port_ > 65535) refuse("Port " + std::to_string(port_) + " is not a port number");
        int32_t id = 0;
        // The number read here is thrown away; registerProviders reads the text again. An empty id
        // is allowed and leads to a drawn one.
        if (source_ == TapecatchSourceWorkstation && !clientId_.empty() && !parseClientId(clientId_, id))
            refuse("Client id '" + clientId_ + "' is not a whole number from 0 to 2147483647");
    }
    if (replaySpeed_ < 0) refuse("Replay speed cannot be negative");
    if (connectionRetryIntervalSecs_ < 0) refuse("Connection retry interval cannot be negative");

    if (writeBars_) needTimeBars();
    auto s = std::make_shared<Session>();
    // Works because the engine is held by a shared pointer, as createTapecatch makes it; otherwise
    // the session would have no one to report to.
    s->owner = weak_from_this();
    s->source = source_;
    s->writeTicks = writeTicks_;
    s->writeBars = writeBars_;
    s->outputPath = outputPath_;
    s->root = korvane::createKorvaneAPI();
    // A raw pointer will do, since the connection belongs to the session; a shared one would keep
    // the session alive through its own root.
    s->connections.push_back(s->root->Notification.connect(
        [raw = s.get()](const korvane::NotificationEvent& ev) { raw->rootNotification(ev); }));
    s->connections.push_back(s->root->Error.connect(
        [raw = s.get()](const velmora::ErrorEvent& ev) { raw->error(ev.errorCode, ev.errorMessage); }));
    s->root->addInfoListener(std::make_shared<Session::LogRelay>(s), korvane::VTLog);
    s->registerProviders(*this);
    if (writeTicks_) {
        // Formats come from the registered providers, so this cannot be checked before
        // registerProviders.
        s->formatId = s->resolveFormat(outputFormat_);
        if (s->formatId.empty()) {
            // The engine does not hold the session yet, so a refusal just has to clear the
            // providers and leaves the engine ready for another start.
            s->root->ServiceProviders()->RemoveAll();
            refuse("'" + outputFormat_ + "' is not a tick-file format that can be written");
        }
        s->toDatabase = s->formatId == vaultine::formatId();
    }

    // Both are set before the first ticker starts, as the events raised on the way can call
    // tickers or stopCollection.
    session_ = s;
    collecting_ = true;
    // A handler may let go of the engine during the start; this and the local s keep engine and
    // session alive until the method returns.
    auto self = shared_from_this();
    if (source_ == TapecatchSourceTickfiles) {
        s->startReplay(*this);
        return;
    }
    for (const auto& i : instruments_) {
        std::shared_ptr<korvane::ContractSpecifier> spec;
        try {
            spec = s->specifierFor(i);
        } catch (const platform::Error& e) {
            // One instrument that cannot be specified is reported, and the others still start.
            s->error(e.number(), e.description());
            continue;
        }
        s->startTicker(spec);
    }
    for (const auto& name : shortNames_) {
        std::shared_ptr<korvane::ContractSpecifier> spec;
        try {
            spec = s->specifierForShortName(name);
        } catch (const platform::Error& e) {
            s->error(e.number(), e.description());
            continue;
        }
        if (spec) s->startTicker(spec);
    }
}

void Tapecatch::stopCollection() {
    if (!collecting_) return;
    // Cleared before the stop, so that a handler calling stopCollection again returns at once. The
    // session itself stays until drainStep lets it go.
    collecting_ = false;
    auto self = shared_from_this();
    // A copy is needed because the first drain step can reset session_ during the call.
    auto s = session_;
    s->stop();
}

std::shared_ptr<Tapecatch> createTapecatch() {
    return std::make_shared<Tapecatch>(Tapecatch::key());
}

} // namespace kvtapecatch
