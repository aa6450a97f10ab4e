// The ticker as a whole: construction, state, settings, listener lists, notifications, price texts,
// timers and the stop. Start-up, the tick path, depth and recording are in the Ticker*.cpp beside it.
#include "api/ticker/Ticker.h"

#include "api/common/TradingEnums.h"
#include "api/contracts/Contract.h"
#include "api/contracts/Contracts.h"
#include "api/core/InfoListeners.h"
#include "api/core/KorvaneAPI.h"
#include "api/marketdata/TickfileWriter.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderContexts.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/TickerReplayController.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframes.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "runtime/TimerList.h"
#include "sessions/Session.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IRealtimeDataReader.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyManager.h"

#include <cmath>
#include <exception>
#include <limits>

namespace korvane {

namespace {

constexpr const char* inUse = "Ticker is already in use";

// Narrows the 64-bit counters for 32-bit callers: 2147483647 passes, and 2147483648 raises an
// overflow error in the name of the source given, where a plain cast would hand back a wrong
// number.
int32_t checked32(int64_t value, const char* source) {
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        platform::raiseRuntimeError(platform::vberr::Overflow, source);
    return static_cast<int32_t>(value);
}

} // namespace

// Builds two order sides, a real one and a dummy one, each with its own executions, position
// manager and "$default" context. Members are initialised in the order the class declares them,
// not the order written here, so each manager must be declared before the context taken from it.
Ticker::Ticker(platform::Passkey<Tickers>)
    : studyManager_(indicore::createStudyManager()), infoListeners_(createInfoListeners()),
      executions_(createExecutions()), dummyExecutions_(createExecutions()), positionManager_(createPositionManager()),
      dummyPositionManager_(createPositionManager()),
      defaultOrderContext_(positionManager_->OrderContexts()->add("$default")),
      defaultDummyOrderContext_(dummyPositionManager_->OrderContexts()->add("$default")) {}

Ticker::~Ticker() = default;

// Completes what the constructor cannot. The caller must already hold the ticker in a shared
// pointer, or shared_from_this throws.
void Ticker::initialise(platform::LibraryKey, std::weak_ptr<KorvaneAPI> root, int32_t handle,
                        std::weak_ptr<korvane::Tickers> tickers, std::string key, bool simulatedOrders) {
    root_ = std::move(root);
    handle_ = handle;
    tickers_ = std::move(tickers);
    key_ = std::move(key);
    simulatedOrders_ = simulatedOrders;
    // Made here rather than in the constructor: the collection holds the ticker, which needs a counted
    // reference to itself to give.
    timeframes_ = std::make_shared<korvane::Timeframes>(platform::Passkey<Ticker>{});
    timeframes_->Ticker(platform::libraryKey, shared_from_this());
    timeframes_->korvaneAPI(platform::libraryKey, root_);
    // Comes last, so that whoever is told of the new state finds the key, handle and time frames
    // in place.
    setState(TickerStateCreated);
}

// --- state and notifications -------------------------------------------------------------------------

void Ticker::setState(TickerStates value) {
    // Setting the state it already has raises no event.
    if (state_ == value) return;
    state_ = value;
    // Held for the length of the call: a listener may let go of the last outside reference to the
    // ticker.
    auto self = shared_from_this();
    const velmora::StateChangeEvent ev{self, value};
    // The state is stored before anyone is told, so a listener that reads it sees the new value.
    // Registered listeners come first, then the ticker's own event, then the collection's.
    stateListeners_.notify([&](velmora::StateChangeListener& l) { l.Change(ev); });
    stateChange(ev);
    if (auto tickers = tickers_.lock()) tickers->raiseStateChange(platform::libraryKey, ev);
}

void Ticker::notify(int32_t code, const std::string& message) {
    auto self = shared_from_this();
    const NotificationEvent ev{self, code, platform::Variant(message)};
    deliver("Ticker.Notification", [&] { Notification(ev); });
    // After the stop the collection is gone: the ticker's own event is then the only one raised.
    if (auto tickers = tickers_.lock())
        deliver("Tickers.Notification", [&] { tickers->raiseNotification(platform::libraryKey, ev); });
}

// To be called from inside a catch block, as NotifyEvent does, since it takes its details from the
// error being handled. With the root gone after a stop, the error is logged instead.
void Ticker::fatal(const char* source) {
    const platform::CaughtError caught = platform::caughtError();
    if (auto root = root_.lock())
        root->fatalError(platform::libraryKey, caught.number, caught.description, source);
    else
        platform::log(platform::LogLevel::Error, source, caught.description);
}

// Call this only while an exception is being handled: the bare throw below rethrows that exception
// to learn its type, and with none active it would end the program.
void Ticker::handlerFailed(const char* event) noexcept {
    if (auto root = root_.lock()) {
        root->handlerFailed(platform::libraryKey, event);
        return;
    }
    // A stopped ticker has let its root go: the failure is logged.
    try {
        throw;
    } catch (const std::exception& e) {
        platform::log(platform::LogLevel::Error, event, e.what());
    } catch (...) {
        platform::log(platform::LogLevel::Error, event, "Unknown error");
    }
}

// Guards the settings, which can be changed only until the ticker leaves the Created state. The
// setters call it before they assign, so a refused change leaves the old value.
void Ticker::refuseUnlessCreated(const char* source) const {
    if (state_ != TickerStateCreated) throw platform::Error(platform::errors::InvalidState, source, inUse);
}

// --- settings ----------------------------------------------------------------------------------------

void Ticker::DOMEventsRequired(DOMEvents value) {
    refuseUnlessCreated("Korvane25.Ticker::(Let)DOMEventsRequired");
    domEventsRequired_ = value;
}

void Ticker::includeMarketDepthInTickfile(bool value) {
    refuseUnlessCreated("Korvane25.Ticker::(Let)includeMarketDepthInTickfile");
    includeMarketDepthInTickfile_ = value;
}

void Ticker::noImpliedTrades(bool value) {
    refuseUnlessCreated("Korvane25.Ticker::(Let)noImpliedTrades");
    noImpliedTrades_ = value;
}

void Ticker::noVolumeAdjustments(bool value) {
    refuseUnlessCreated("Korvane25.Ticker::(Let)noVolumeAdjustments");
    noVolumeAdjustments_ = value;
}

void Ticker::outputTickfileFormat(const std::string& value) {
    refuseUnlessCreated("Korvane25.Ticker::(Let)OutputTickfileFormat");
    outputTickfileFormat_ = value;
}

void Ticker::outputTickfilePath(const std::string& value) {
    refuseUnlessCreated("Korvane25.Ticker::(Let)OutputTickFilePath");
    outputTickfilePath_ = value;
}

void Ticker::writeToTickFile(bool value) {
    refuseUnlessCreated("Korvane25.Ticker::(Let)writeToTickFile");
    writeToTickFile_ = value;
}

// The contract is absent until it has been set and again once StopTicker has dropped it; in both
// cases this raises an error and does not return an empty text.
std::string Ticker::Description() const {
    if (!contract_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Korvane25.Ticker::Description");
    return contract_->Description();
}

void Ticker::Description(platform::LibraryKey, const std::string& value) {
    if (!contract_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Korvane25.Ticker::(Let)Description");
    contract_->Description(platform::libraryKey, value);
}

int32_t Ticker::tickNumber() const {
    return checked32(tickNumber_, "Korvane25.Ticker::tickNumber");
}

int32_t Ticker::volume() const {
    return checked32(volume_, "Korvane25.Ticker::volume");
}

void Ticker::clockRate(platform::LibraryKey, int32_t value) {
    // The clock's rate cannot be negative here: 5 becomes 5.0, while 0 and -100 both become 0.
    clock_.Rate(value > 0 ? static_cast<float>(value) : 0.0f);
}

// Must be set before the first timer entry is added, because the timer list takes this flag when
// it is created and is not rebuilt. Turning it on also makes depth active; turning it off leaves
// depth as it is.
void Ticker::replayingTickfile(platform::LibraryKey, bool value) {
    replaying_ = value;
    if (value) depthActive_ = true;
}

void Ticker::timestamp(platform::LibraryKey, platform::Date value) {
    clock_.simulateTime(platform::libraryKey, true);
    // The list moves before the clock, so whatever runs inside SetTime still reads the previous
    // time from the ticker's clock.
    if (replaying_ && timerList_) timerList_->SetTime(value);
    clock_.setTime(platform::libraryKey, value);
}

void Ticker::pauseTicker(platform::LibraryKey) {
    setState(TickerStatePaused);
}

void Ticker::resumeTicker(platform::LibraryKey) {
    // Only a paused ticker resumes; a late call on one that is closing or stopped must not bring
    // it back to Running.
    if (state_ == TickerStatePaused) setState(TickerStateRunning);
}

// --- listeners ---------------------------------------------------------------------------------------

std::string Ticker::addInfoListener(std::shared_ptr<InfoListener> newListener, int32_t valueType) {
    return infoListeners_->add(std::move(newListener), valueType);
}

bool Ticker::listensFor(int32_t valueType) const {
    return infoListeners_->hasListenersFor(valueType);
}

void Ticker::notifyListeners(const platform::Variant& value, int32_t valueType,
                             const std::shared_ptr<platform::Object>& source) {
    infoListeners_->notify(value, valueType, source);
}

void Ticker::addPriceChangeListener(std::shared_ptr<PriceChangeListener> value) {
    priceChangeListeners_.add(std::move(value));
}

void Ticker::addMarketDepthListener(std::shared_ptr<MarketDepthListener> value) {
    // Keeps a reference of its own, since value is moved into the list on the next line and is
    // still needed to send the present book.
    auto listener = value;
    depthListeners_.add(std::move(value));
    if (!listener) return;
    auto self = shared_from_this();
    // Brings a late listener up to date by sending it the cells already held, which otherwise it
    // would learn only as they changed. A ladder that has not started is passed over, and so are
    // cells of size 0, which hold no orders.
    const auto send = [&](const DepthLadder& ladder, DOMSides side) {
        if (!ladder.started()) return;
        for (int32_t i = 0; i <= ladder.lastPosition(); ++i) {
            const DepthCell& c = ladder.cell(i);
            if (c.size == 0) continue;
            listener->setMarketDepthCell(MarketDepthEvent{self, side, c.price, c.size});
        }
    };
    send(bidLadder_, DOMBid);
    send(askLadder_, DOMAsk);
}

// Adds the listener and at once sends it the present quotes, zeros included, so it need not wait
// for the next tick of each kind. The volume goes last: one beyond 32 bits raises an overflow
// error after the listener has been added and given the rest.
void Ticker::addQuoteListener(const std::shared_ptr<QuoteListener>& value) {
    auto listener = value;
    quoteListeners_.add(value);
    if (!listener) return;
    auto self = shared_from_this();
    listener->ask(quote(self, askPrice_, askPriceString_, askSize_));
    listener->bid(quote(self, bidPrice_, bidPriceString_, bidSize_));
    listener->high(quote(self, highPrice_, highPriceString_, 0));
    listener->low(quote(self, lowPrice_, lowPriceString_, 0));
    listener->openInterest(quote(self, 0, {}, openInterest_));
    listener->previousClose(quote(self, closePrice_, closePriceString_, 0));
    listener->trade(quote(self, tradePrice_, tradePriceString_, tradeSize_));
    listener->volume(quote(self, 0, {}, checked32(volume_, "Korvane25.Ticker::addQuoteListener")));
}

void Ticker::addRawMarketDepthListener(std::shared_ptr<RawMarketDepthListener> value) {
    rawDepthListeners_.add(std::move(value));
}

void Ticker::addStateChangeListener(std::shared_ptr<velmora::StateChangeListener> value) {
    stateListeners_.add(std::move(value));
}

void Ticker::addTickfileWriterListener(std::shared_ptr<WriterListener> value) {
    writerListeners_.add(std::move(value));
}

void Ticker::removePriceChangeListener(const PriceChangeListener* value) {
    priceChangeListeners_.remove(value);
}
void Ticker::removeStateChangeListener(const velmora::StateChangeListener* value) {
    stateListeners_.remove(value);
}
void Ticker::removeQuoteListener(const QuoteListener* value) {
    quoteListeners_.remove(value);
}
void Ticker::removeRawMarketDepthListener(const RawMarketDepthListener* value) {
    rawDepthListeners_.remove(value);
}
void Ticker::removeTickfileWriterListener(const WriterListener* value) {
    writerListeners_.remove(value);
}

// Asking for depth here starts it for the ticker as a whole; removing the consumer later does not
// withdraw that request.
void Ticker::addStreamingDataConsumer(std::shared_ptr<korvanesp::IStreamingDataConsumer> consumer,
                                      bool includeMarketDepth) {
    tickConsumers_.add(std::move(consumer));
    if (includeMarketDepth) RequestMarketDepth(DOMBothEvents, false);
}

void Ticker::removeStreamingDataConsumer(const korvanesp::IStreamingDataConsumer* consumer) {
    tickConsumers_.remove(consumer);
}

// --- prices ------------------------------------------------------------------------------------------

std::string Ticker::formatPrice(double price, bool blankIfZero) const {
    if (blankIfZero && price == 0) return {};
    // Prices in thirty-seconds show the whole part and the count of 1/32 steps, 0.03125 each,
    // padded to two digits: 110.5 gives "110 ' 16" and 110.09375 gives "110 ' 03".
    if (thirtySeconds_) {
        const double whole = std::floor(price);
        const double n = korvane::Contract::priceToTicksFloor(price - whole, 0.03125);
        return platform::FormatNumber(whole, "0") + " ' " + platform::FormatNumber(n, "00");
    }
    // Without a format of its own the price is shown in the general number format.
    if (priceFormatString_.empty()) return platform::Format(platform::Variant(price));
    return platform::FormatNumber(price, priceFormatString_);
}

bool Ticker::parsePrice(const std::string& priceString, double& price) const {
    if (!contract_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Korvane25.Ticker::parsePrice");
    return contract_->parsePrice(priceString, price);
}

bool Ticker::isTimeInSession(platform::Date timestamp) const {
    // With no session known, no time counts as inside it.
    return session_ && session_->isTimeInSession(timestamp);
}

// --- timers ------------------------------------------------------------------------------------------

std::shared_ptr<chronel::TimerListItem> Ticker::addTimerListEntry(double expiryTime, chronel::ExpiryTimeUnits units,
                                                                  const platform::Variant& data) {
    // The list is made when the first entry is added, so a ticker without timers has none, and
    // removal has to allow for that.
    if (!timerList_) {
        timerList_ = chronel::createTimerList(500, replaying_);
        // On recorded time the list starts at the ticker's present, not at time zero, so that an entry
        // added before the next tick does not expire at once.
        timerList_->StartTiming();
        if (replaying_) timerList_->SetTime(clock_.timestamp());
    }
    return timerList_->Add(data, platform::Variant(expiryTime), units);
}

void Ticker::removeTimerListEntry(const std::shared_ptr<chronel::TimerListItem>& item) {
    if (timerList_) timerList_->Remove(item);
}

// Puts the stop off by a one-shot timer of 1 ms, so that it runs after the provider's call has
// returned. A second request replaces the timer still waiting, so one stop results.
void Ticker::deferStop() {
    if (stopTimer_) stopTimer_->StopTimer();
    stopTimer_ = chronel::createIntervalTimer(platform::Variant(1), chronel::ExpiryTimeUnitMilliseconds, 0, false);
    stopTimerConnection_ = stopTimer_->TimerExpired.connect([this] {
        auto self = shared_from_this();
        // The timer is moved into a local because its own event is running: it must outlive this
        // handler. It also leaves the member empty, so StopTicker finds no pending timer to
        // cancel, and can set a new one if a provider call is still open.
        auto timer = std::move(stopTimer_);
        stopTimerConnection_.disconnect();
        StopTicker();
    });
    stopTimer_->StartTimer();
}

// --- the stop ----------------------------------------------------------------------------------------

void Ticker::StopTicker() {
    // Closing is refused as well as Stopped, because listeners told of the closing may call
    // StopTicker again from inside it.
    if (state_ == TickerStateStopped || state_ == TickerStateClosing) return;
    // Stopping now would take the reader and managers away from under the provider code that is
    // still on the stack.
    if (providerCallDepth_ > 0) {
        deferStop();
        return;
    }
    // The collection's reference is dropped further down and may be the last; this one keeps the
    // ticker alive until the method returns.
    auto self = shared_from_this();
    // A direct stop overtakes a deferred one, whose timer must then not fire.
    if (stopTimer_) {
        stopTimer_->StopTimer();
        stopTimer_.reset();
        stopTimerConnection_.disconnect();
    }
    // A step that fails must not leave the ticker Closing with its managers and collection still bound:
    // every step is carried out and the first failure reported to the caller at the end.
    std::exception_ptr failure;
    const auto step = [&](auto&& f) {
        try {
            f();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };

    contract_.reset();
    step([&] { writerAtStop(); });
    // Read before the state becomes Closing, which would hide whether data was flowing. A ticker
    // that never got that far has no reader or replay to end.
    const bool hadData = state_ == TickerStateRunning || state_ == TickerStatePaused;
    step([&] { setState(TickerStateClosing); });
    if (hadData) {
        if (replaying_) {
            // A replaying ticker gives up just its tick file through the controller, while a live
            // one stops its reader. Each is moved out of its member before the call, so code that
            // calls back into the ticker meanwhile does not find it there.
            if (auto controller = std::move(replayController_)) step([&] { controller->SkipTickfile(); });
        } else if (auto reader = std::move(reader_)) {
            step([&] { reader->StopData(); });
        }
    }
    if (auto timeframes = std::move(timeframes_)) step([&] { timeframes->finish(platform::libraryKey); });
    // The position managers, their contexts and plexes stay readable with their final figures until the
    // ticker itself goes: a finished manager holds nothing of the ticker back.
    if (auto pm = positionManager_)
        step([&] { keepOrderSide_ ? pm->tickerStopped(platform::libraryKey) : pm->finish(platform::libraryKey); });
    // The dummy side is finished in every case: keepOrderSide_ spares the real manager alone.
    if (auto pm = dummyPositionManager_) step([&] { pm->finish(platform::libraryKey); });
    // From here on failures go to the log, as fatal and handlerFailed find no root.
    root_.reset();
    // Cleared before the Stopped event, so that listeners reading prices then see zeros and not
    // the last quotes.
    askPrice_ = bidPrice_ = tradePrice_ = highPrice_ = lowPrice_ = closePrice_ = 0;
    askSize_ = bidSize_ = tradeSize_ = 0;
    volume_ = 0;
    if (auto tickers = tickers_.lock()) step([&] { tickers->remove(self); });
    // Raised while tickers_ is still bound, so the collection passes on the Stopped event too,
    // though it has already removed the ticker.
    step([&] { setState(TickerStateStopped); });
    tickers_.reset();
    // Rethrown only now that the ticker is fully stopped: the caller learns of the first failure,
    // but has nothing left to undo.
    if (failure) std::rethrow_exception(failure);
}

// --- real-time provider notifications ----------------------------------------------------------------

// A stop that the provider's report brings, and not the client: orders already at the broker may still be
// filled, and are reported once the link is back, so the order side that has any is kept past the stop.
void Ticker::stopForProvider() {
    // Set before the call because StopTicker may only defer; the flag stays until the deferred
    // stop reads it.
    keepOrderSide_ = true;
    StopTicker();
}

// Turns a provider's event code into the matching notification and, where the row says so, a stop.
// A lost connection with the message "timeout" is reported as "Lost connection to realtime data
// source: timeout", and the ticker then stops. Reconnecting, connected and depth not available
// leave it running.
void Ticker::NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        struct Row {
            int32_t code;
            int32_t notification;
            const char* prefix;
            bool stop;
        };
        static constexpr Row rows[] = {
            {korvanesp::RealtimeDataEventCantConnect, ApiNotifyCantConnectRealtimeDataSource,
             "Can't connect to realtime data source: ", true},
            {korvanesp::RealtimeDataEventReconnecting, ApiNotifyReconnectingToRealtimeDataSource,
             "Reconnecting to realtime data source: ", false},
            {korvanesp::RealtimeDataEventConnectionLost, ApiNotifyLostConnectionToRealtimeDataSource,
             "Lost connection to realtime data source: ", true},
            {korvanesp::RealtimeDataEventInvalidRequest, ApiNotifyInvalidRequest, "Can't start ticker: ", true},
            {korvanesp::RealtimeDataEventRequestFailed, ApiNotifyRealtimeDataRequestFailed,
             "Can't start ticker: ", true},
            {korvanesp::RealtimeDataEventMarketDepthNotAvailable, ApiNotifyMarketDepthNotAvailable, "", false},
            {korvanesp::RealtimeDataEventDisconnected, ApiNotifyDisconnectedFromRealtimeDataSource,
             "Disconnected from realtime data source: ", true},
            {korvanesp::RealtimeDataEventConnected, ApiNotifyConnectedToRealtimeDataSource,
             "Connected to realtime data source: ", false},
        };
        for (const Row& row : rows) {
            if (row.code != eventCode) continue;
            // The client is told before the stop, because a stopped ticker has lost its collection
            // and the notification would no longer reach the listeners there.
            notify(row.notification, row.prefix + eventMessage);
            if (row.stop) stopForProvider();
            return;
        }
        // A code that is not in the table is passed on with its number and also stops the ticker.
        notify(ApiNotifyNonSpecificNotification, "Notification (" + std::to_string(eventCode) + "): " + eventMessage);
        stopForProvider();
    } catch (...) {
        // Errors end here and do not travel back into the provider that made the call.
        fatal("Korvane25.TickerIRealtimeDataInputServiceConsumer_Error");
    }
}

} // namespace korvane
