// One contract's market-data hub. A client gets it from a ticker collection and starts it with a contract
// specifier; once exactly one contract is found the ticker sets up its study manager and input study,
// its position managers and, when asked, its tick-file writer, then takes ticks from the real-time provider
// (or from a replay controller), processes them and fans them out in a fixed order: tick consumers, the
// input study, quote listeners then the matching event, the depth cells, the output tick file.
//
// It makes its two position managers (main and dummy, each with a "$default" order context) and, once the
// contract is known, binds them and gives each an order submitter; the managers listen to its quotes and
// book the fills of the orders placed through their contexts. It is the services that orders, contexts
// and position managers need of their ticker.
//
// Held by its collection until its stop reaches Closing, by its clients, by its timeframes and position
// managers until the stop finishes them (after a stop that the provider's report brings, a live manager
// with orders still at the broker finishes only once flat with nothing working), and by itself while a
// stopped ticker keeps a writer that still buffers ticks. A stop asked for while the ticker runs a call
// from a provider, its contract list, its writer or one of its timers is carried out 1 ms later.
// User-interface thread only; nothing is locked.
#pragma once
#include "api/common/NotificationEvent.h"
#include "api/common/QuoteListener.h"
#include "api/core/WriterListener.h"
#include "api/marketdata/DepthLadder.h"
#include "api/marketdata/MarketDepthListener.h"
#include "api/orders/PositionTickerServices.h"
#include "api/ticker/PriceChangeListener.h"
#include "api/ticker/RawMarketDepthListener.h"
#include "api/timeframes/TimeframeTickerServices.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "runtime/IntervalTimer.h"
#include "runtime/TimerListItem.h"
#include "sessions/Clock.h"
#include "spinterfaces/IRealtimeDataInputServiceConsumer.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "velmora/StateChangeListener.h"

#include <cstdint>
#include <memory>
#include <string>

namespace chronel {
class TimerList;
}
namespace indicore {
class InputStudy;
class StudyManager;
} // namespace indicore
namespace periodix {
class Session;
}
namespace korvanesp {
class IRealtimeDataReader;
}

namespace korvane {

class Contract;
class Contracts;
class ContractSpecifier;
class Executions;
class InfoListener;
class InfoListeners;
class KorvaneAPI;
class OrderContext;
class PositionManager;
class TickerReplayController;
class TickfileWriter;
class Tickers;
class Timeframes;

enum TickerStates : int32_t {
    TickerStateCreated = 0,
    TickerStateStarting = 1,
    TickerStateRunning = 2,
    TickerStatePaused = 3,
    TickerStateClosing = 4,
    TickerStateStopped = 5,
    TickerStateReady = 6,
};

class Ticker : public korvanesp::IStreamingDataConsumer,
               public korvanesp::IRealtimeDataInputServiceConsumer,
               public PositionTickerServices,
               public TimeframeTickerServices,
               public std::enable_shared_from_this<Ticker> {
public:
    explicit Ticker(platform::Passkey<Tickers>);
    ~Ticker() override;

    // The quote as last accepted; the prices go to 0 at the stop, the texts stay.
    double AskPrice() const override { return askPrice_; }
    const std::string& AskPriceString() const { return askPriceString_.str(); }
    int32_t AskSize() const { return askSize_; }
    double BidPrice() const override { return bidPrice_; }
    const std::string& BidPriceString() const { return bidPriceString_.str(); }
    int32_t bidSize() const { return bidSize_; }
    double Change() const { return change_; }
    const std::string& ChangeString() const { return changeString_; }
    double ChangePercent() const { return changePercent_; }
    double closePrice() const { return closePrice_; }
    const std::string& closePriceString() const { return closePriceString_.str(); }
    // None before the contracts have loaded and after a stop.
    std::shared_ptr<korvane::Contract> Contract() const override { return contract_; }
    std::shared_ptr<korvane::Contracts> Contracts() const { return contracts_; }
    // The "$default" context of each position manager; none after a stop.
    std::shared_ptr<OrderContext> defaultDummyOrderContext() const { return defaultDummyOrderContext_; }
    std::shared_ptr<OrderContext> defaultOrderContext() const { return defaultOrderContext_; }
    // Needs the contract: 91 without one.
    std::string Description() const;
    void DOMEventsRequired(DOMEvents value);
    DOMEvents DOMEventsRequired() const { return domEventsRequired_; }
    // The position managers: the main one trades through the live or simulated submitter, the dummy one
    // always through a simulated one. None after a stop.
    std::shared_ptr<korvane::PositionManager> dummyPositionManager() const { return dummyPositionManager_; }
    const std::shared_ptr<korvane::Executions>& dummyExecutions() const override { return dummyExecutions_; }
    const std::shared_ptr<korvane::Executions>& Executions() const override { return executions_; }
    int32_t handle() const { return handle_; }
    double highPrice() const { return highPrice_; }
    const std::string& highPriceString() const { return highPriceString_.str(); }
    void includeMarketDepthInTickfile(bool value);
    bool includeMarketDepthInTickfile() const { return includeMarketDepthInTickfile_; }
    // Made on first read; 91 before StartTicker or loadTicker (nothing to name it after yet).
    std::shared_ptr<indicore::InputStudy> inputStudy() override;
    static const char* InputNameBid() { return "Bid"; }
    static const char* InputNameAsk() { return "Ask"; }
    static const char* InputNameTrade() { return "Trade"; }
    static const char* InputNameVolume() { return "Total volume"; }
    const std::string& key() const override { return key_; }
    double lowPrice() const { return lowPrice_; }
    const std::string& lowPriceString() const { return lowPriceString_.str(); }
    void noImpliedTrades(bool value);
    bool noImpliedTrades() const { return noImpliedTrades_; }
    void noVolumeAdjustments(bool value);
    bool noVolumeAdjustments() const { return noVolumeAdjustments_; }
    void outputTickfileFormat(const std::string& value);
    const std::string& outputTickfileFormat() const { return outputTickfileFormat_; }
    void outputTickfilePath(const std::string& value);
    const std::string& outputTickfilePath() const { return outputTickfilePath_; }
    std::shared_ptr<korvane::PositionManager> PositionManager() const { return positionManager_; }
    const std::string& priceFormatString() const { return priceFormatString_; }
    bool replayingTickfile() const { return replaying_; }
    std::shared_ptr<periodix::Session> session() const { return session_; }
    TickerStates State() const { return state_; }
    const std::shared_ptr<indicore::StudyManager>& studyManager() const override { return studyManager_; }
    // Counted in 64 bits; 6 "Overflow" once beyond a 32-bit count.
    int32_t tickNumber() const;
    platform::Date timestamp() const override { return clock_.timestamp(); }
    // None after a stop.
    const std::shared_ptr<korvane::Timeframes>& Timeframes() const { return timeframes_; }
    double TradePrice() const override { return tradePrice_; }
    const std::string& TradePriceString() const override { return tradePriceString_.str(); }
    int32_t TradeSize() const { return tradeSize_; }
    // The session volume as last published; 6 "Overflow" once beyond 32 bits.
    int32_t volume() const;
    void writeToTickFile(bool value);
    bool writeToTickFile() const { return writeToTickFile_; }

    std::string addInfoListener(std::shared_ptr<InfoListener> newListener, int32_t valueType = -1);
    void addPriceChangeListener(std::shared_ptr<PriceChangeListener> value);
    // Sends the new listener the current cells at once, bid side first.
    void addMarketDepthListener(std::shared_ptr<MarketDepthListener> value);
    // Sends the new listener the current quote at once: ask, bid, high, low, open interest, close, trade,
    // volume.
    void addQuoteListener(const std::shared_ptr<QuoteListener>& value) override;
    void addRawMarketDepthListener(std::shared_ptr<RawMarketDepthListener> value);
    void addStateChangeListener(std::shared_ptr<velmora::StateChangeListener> value);
    void addTickfileWriterListener(std::shared_ptr<WriterListener> value);
    void CancelMarketDepth(bool forceCancel = false);
    std::string formatPrice(double price, bool blankIfZero = false) const;
    bool isTimeInSession(platform::Date timestamp) const;
    void loadTicker(const std::shared_ptr<ContractSpecifier>& pContractSpecifier);
    bool parsePrice(const std::string& priceString, double& price) const;
    void removePriceChangeListener(const PriceChangeListener* value);
    void removeStateChangeListener(const velmora::StateChangeListener* value);
    void removeMarketDepthListener(const MarketDepthListener* value);
    void removeQuoteListener(const QuoteListener* value);
    void removeQuoteListener(const std::shared_ptr<QuoteListener>& value) override { removeQuoteListener(value.get()); }
    void removeRawMarketDepthListener(const RawMarketDepthListener* value);
    void removeTickfileWriterListener(const WriterListener* value);
    void RequestMarketDepth(DOMEvents DOMEventsRequired, bool writeToTickFile);
    void StartTicker(const std::shared_ptr<ContractSpecifier>& pContractSpecifier);
    // Every step is carried out even when one of them fails; the first failure is then raised.
    void StopTicker();

    platform::Event<const QuoteEvent&> ask;
    platform::Event<const QuoteEvent&> bid;
    platform::Event<const MarketDepthEvent&> DOMSetCell;
    platform::Event<const MarketDepthEvent&> DOMReset;
    platform::Event<const QuoteEvent&> high;
    platform::Event<const QuoteEvent&> low;
    platform::Event<const QuoteEvent&> openInterest;
    platform::Event<const NotificationEvent&> Notification;
    platform::Event<const QuoteEvent&> previousClose;
    platform::Event<const PriceChangeEvent&> priceChange;
    platform::Event<const RawMarketDepthEvent&> RawMarketDepthUpdate;
    platform::Event<const velmora::StateChangeEvent&> stateChange;
    platform::Event<const WriterEvent&> TickfileWriterNotification;
    platform::Event<const QuoteEvent&> trade;
    platform::Event<> tradingSessionEnded;
    platform::Event<> tradingSessionStarted;
    // The volume event; named apart from the volume property, which C++ cannot overload with a member.
    platform::Event<const QuoteEvent&> volumeEvent;

    // korvanesp::IStreamingDataConsumer: provider calls, which trap every error: the ticker's own is fatal
    // (the root's fatalError); one thrown by a client's listener or handler is reported as the client's
    // (the root's Error, naming the event) and the tick goes on to the others and into the recording.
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

    // korvanesp::IRealtimeDataInputServiceConsumer
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) override;

    // What the tick-file writer reports. The writer is handed a consumer object of the ticker's own that
    // forwards here, because its NotifyEvent has the same signature as the real-time one above.
    void Ready(bool value);
    void OutputTickfileCreated(const std::string& filename);
    void TickfileNotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle);

    // library-only
    void clockRate(platform::LibraryKey, int32_t value);
    void Contracts(platform::LibraryKey, const std::shared_ptr<korvane::Contracts>& value);
    void Description(platform::LibraryKey, const std::string& value);
    void replayingTickfile(platform::LibraryKey, bool value);
    void Tapemill(platform::LibraryKey, std::shared_ptr<TickerReplayController> value) {
        replayController_ = std::move(value);
    }
    // A new consumer object through which a provider writer reports to this ticker (see Ready above).
    std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer> tickfileOutputConsumer(platform::LibraryKey);
    void timestamp(platform::LibraryKey, platform::Date value);
    void addStreamingDataConsumer(std::shared_ptr<korvanesp::IStreamingDataConsumer> consumer,
                                  bool includeMarketDepth) override;
    std::shared_ptr<chronel::TimerListItem> addTimerListEntry(double expiryTime, chronel::ExpiryTimeUnits units,
                                                              const platform::Variant& data) override;
    void initialise(platform::LibraryKey, std::weak_ptr<KorvaneAPI> root, int32_t handle,
                    std::weak_ptr<korvane::Tickers> tickers, std::string key, bool simulatedOrders);
    void notifyListeners(const platform::Variant& value, int32_t valueType,
                         const std::shared_ptr<platform::Object>& source) override;
    bool listensFor(int32_t valueType) const override;
    void pauseTicker(platform::LibraryKey);
    // The replay controller's resume: a Paused ticker runs again (nothing else would take it out of Paused).
    void resumeTicker(platform::LibraryKey);
    void removeStreamingDataConsumer(const korvanesp::IStreamingDataConsumer* consumer) override;
    void removeTimerListEntry(const std::shared_ptr<chronel::TimerListItem>& item) override;
    void rawMarketDepthUpdate(platform::LibraryKey, platform::Date timestamp, int32_t position, DOMOperations operation,
                              DOMSides side, double price, int32_t size);
    void rawMarketDepthUpdateL2(platform::LibraryKey, platform::Date timestamp, int32_t position,
                                const std::string& marketMaker, DOMOperations operation, DOMSides side, double price,
                                int32_t size);
    bool simulatedOrders(platform::LibraryKey) const { return simulatedOrders_; }
    // For tests and the library: the ladders and the writer as they stand.
    const DepthLadder& askLadder(platform::LibraryKey) const { return askLadder_; }
    const DepthLadder& bidLadder(platform::LibraryKey) const { return bidLadder_; }
    const std::shared_ptr<TickfileWriter>& tickfileWriter(platform::LibraryKey) const { return writer_; }

private:
    // Marks a call from a provider, the contract list, the writer or a depth/writer timer. A depth count
    // rather than one flag: a nested call must not clear the mark of the call around it, and an escaping
    // error must not leave it set.
    class ProviderCall {
    public:
        explicit ProviderCall(Ticker& t) : t_(t) { ++t_.providerCallDepth_; }
        ~ProviderCall() { --t_.providerCallDepth_; }
        ProviderCall(const ProviderCall&) = delete;
        ProviderCall& operator=(const ProviderCall&) = delete;

    private:
        Ticker& t_;
    };

    void refuseUnlessCreated(const char* source) const;
    void setState(TickerStates value);
    void notify(int32_t code, const std::string& message);
    void fatal(const char* source);
    // Hands a tick or an event to the client's handlers. A handler that throws is the client's fault, not
    // the provider's: it is reported through the root's Error, naming the event, and the tick goes on to
    // the other handlers and into the recording. Costs nothing while no handler throws.
    template <class F> void deliver(const char* event, F&& f) {
        try {
            f();
        } catch (...) {
            handlerFailed(event);
        }
    }
    void handlerFailed(const char* event) noexcept;
    void deferStop();
    void stopForProvider();

    // start-up (TickerStartup.cpp)
    void start(const std::shared_ptr<ContractSpecifier>& spec, const char* source, bool loadOnly);
    void bindContracts(const std::shared_ptr<korvane::Contracts>& value);
    void onContractsLoaded();
    void onSpecifierInvalid(const std::string& reason);
    void contractReady();
    void setUpInputStudy();
    void setUpOrderSubmitters();
    void followSession(const std::shared_ptr<periodix::Session>& session);
    std::string specifierText() const;

    // tick path (TickerMarketData.cpp)
    bool enter(platform::Date timestamp);
    void tradeProcessing(const std::shared_ptr<Ticker>& self, platform::Date timestamp, double price, int64_t size);
    void publishVolume(const std::shared_ptr<Ticker>& self, platform::Date timestamp, int64_t v);
    void publishPriceChange(const std::shared_ptr<Ticker>& self);
    static QuoteEvent quote(const std::shared_ptr<Ticker>& self, double price, const platform::PriceText& text,
                            int32_t size, ValueChanges pc = ValueChangeNone, ValueChanges sc = ValueChangeNone);
    void setPriceText(platform::PriceText& text, double price) const;
    void setPriceText(std::string& text, double price) const; // written at once

    // depth (TickerDepth.cpp)
    int32_t depthMode();
    void startLadders();
    void notifyCell(DOMSides side, double price, int32_t size);
    void applyLadder(DOMSides side, int32_t position, DOMOperations operation, double price, int32_t size);
    void replayLadder(const DepthLadder& ladder, DOMSides side);
    void depthUnavailable(const std::string& message);
    bool rawWanted() const { return domEventsRequired_ == DOMRawEvents || domEventsRequired_ == DOMBothEvents; }
    bool processedWanted() const {
        return domEventsRequired_ == DOMProcessedEvents || domEventsRequired_ == DOMBothEvents;
    }

    // recording (TickerRecording.cpp)
    void setUpWriter();
    void writerAtStop();
    void releaseKeptWriter(bool reportLoss);
    void writerNotification(WriterNotifications action, const std::string& filename);
    class WriterConsumer;

    std::weak_ptr<KorvaneAPI> root_;
    std::shared_ptr<indicore::StudyManager> studyManager_;
    std::shared_ptr<korvane::Timeframes> timeframes_;
    std::shared_ptr<indicore::InputStudy> inputStudy_;
    int32_t bidInput_ = 0, askInput_ = 0, tradeInput_ = 0, volumeInput_ = 0;
    bool loadOnly_ = false;
    int32_t providerCallDepth_ = 0;
    bool keepOrderSide_ = false; // the stop comes from the provider's report: see stopForProvider
    int32_t handle_ = -1;
    std::string key_;
    std::string priceFormatString_;
    int32_t fixedDecimals_ = -1; // the format string is "0" or "0.00..": that many decimals; else -1
    bool thirtySeconds_ = false;
    std::weak_ptr<korvane::Tickers> tickers_;
    TickerStates state_ = static_cast<TickerStates>(-1);

    double askPrice_ = 0, bidPrice_ = 0, tradePrice_ = 0, highPrice_ = 0, lowPrice_ = 0, closePrice_ = 0;
    // Written when read (by a getter or a quote's listener): most are never read.
    platform::PriceText askPriceString_, bidPriceString_, tradePriceString_, highPriceString_, lowPriceString_,
        closePriceString_;
    int32_t askSize_ = 0, bidSize_ = 0, tradeSize_ = 0;
    int64_t volume_ = 0;
    int32_t openInterest_ = 0;
    double change_ = 0, changePercent_ = 0;
    std::string changeString_;

    std::shared_ptr<korvane::Contract> contract_;
    bool replaying_ = false;
    std::shared_ptr<TickerReplayController> replayController_;
    bool writeToTickFile_ = false, includeMarketDepthInTickfile_ = false;
    std::string outputTickfileFormat_, outputTickfilePath_;
    std::shared_ptr<TickfileWriter> writer_;
    periodix::Clock clock_;
    std::shared_ptr<korvanesp::IRealtimeDataReader> reader_;

    double prevAskPrice_ = 0, prevAskSize_ = 0, prevBidPrice_ = 0, prevBidSize_ = 0, prevTradePrice_ = 0;
    int64_t prevTradeSize_ = 0;
    int64_t accumulatedVolume_ = 0, volumeOffset_ = 0;
    bool volumeSeen_ = false;
    bool noVolumeAdjustments_ = false, noImpliedTrades_ = false;

    bool depthActive_ = false;
    DOMEvents domEventsRequired_ = DOMNoEvents;
    bool cancelPending_ = false;
    DepthLadder askLadder_, bidLadder_;

    platform::ListenerList<QuoteListener> quoteListeners_;
    platform::ListenerList<PriceChangeListener> priceChangeListeners_;
    platform::ListenerList<MarketDepthListener> depthListeners_;
    platform::ListenerList<RawMarketDepthListener> rawDepthListeners_;
    platform::ListenerList<WriterListener> writerListeners_;
    platform::ListenerList<velmora::StateChangeListener> stateListeners_;
    platform::ListenerList<korvanesp::IStreamingDataConsumer> tickConsumers_;
    std::shared_ptr<InfoListeners> infoListeners_;
    int64_t tickNumber_ = 0;
    std::shared_ptr<Ticker> selfReference_;
    std::shared_ptr<korvane::Executions> executions_, dummyExecutions_;
    std::shared_ptr<korvane::PositionManager> positionManager_, dummyPositionManager_;
    std::shared_ptr<OrderContext> defaultOrderContext_, defaultDummyOrderContext_;
    std::shared_ptr<chronel::TimerList> timerList_;
    bool simulatedOrders_ = false;
    std::shared_ptr<periodix::Session> session_;
    platform::Connection sessionStartedConnection_, sessionEndedConnection_;
    std::shared_ptr<chronel::IntervalTimer> noDepthNotifyTimer_, stopTimer_, writerReleaseTimer_;
    platform::Connection noDepthNotifyConnection_, stopTimerConnection_, writerReleaseConnection_;
    std::shared_ptr<korvane::Contracts> contracts_;
    platform::Connection contractsLoadedConnection_, contractsInvalidConnection_;
};

} // namespace korvane
