/*
 * Builds trade bars, and bid and ask bars where asked for, from stored history and then from live
 * ticks, and saves them at intervals. Bar studies start on a private historical input: a one-shot
 * timer pulls bars from a reader in short slices, and each is replayed into that input as prices
 * and volumes. When loading ends, switchToLive moves the same studies onto the ticker's live
 * input, so their bars simply continue. New bars come back through notify, which passes the
 * finished one to the HistoricDataWriter. The object must already be owned by a shared_ptr when
 * initialise runs, and finish has to write out the last bars before it lets go of the writer.
 */
#include "api/timeframes/Timeframe.h"

#include "api/common/TradingEnums.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/timeframes/HistoricDataWriter.h"
#include "api/timeframes/TimeframeTickerServices.h"
#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "runtime/ElapsedTimer.h"
#include "runtime/IntervalTimer.h"
#include "sessions/Session.h"
#include "spinterfaces/IBarDataOutputServiceConsumer.h"
#include "spinterfaces/IBarDataReader.h"
#include "spinterfaces/IContract.h"
#include "studies/framework/Bar.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Bars.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"
#include "velmora/UtilityGlobals.h"

#include <exception>
#include <limits>

namespace korvane {

namespace {

constexpr int32_t ProviderConnected = 2206;
constexpr int32_t WriterCantConnect = 2200;
constexpr int32_t WriterRetrying = 2201;
// One timer expiry feeds bars for about this long, then re-arms the timer, so that a long history
// does not hold the thread in one stretch.
constexpr float SliceMillisecs = 20;
const char* const HistoricalSuffix = "(historical data)";

} // namespace

// The bar store reports through an object of its own: its NotifyEvent has the same form as the reader's,
// and the two must reach different handlers. It holds the timeframe weakly, as the store may outlive it.
class Timeframe::WriterConsumer : public korvanesp::IBarDataOutputServiceConsumer {
public:
    explicit WriterConsumer(std::weak_ptr<Timeframe> owner) : owner_(std::move(owner)) {}
    void Ready(bool value) override {
        // Once finish has run, the timeframe no longer has its writer, so this weak link is how
        // the store's readiness still reaches bars left in the queue. It does not extend the
        // writer's life: the writer holds itself through its grace period.
        if (auto w = releasing.lock()) w->Ready(platform::libraryKey, value);
        if (auto t = owner_.lock()) t->writerReady(value);
    }
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) override {
        if (auto t = owner_.lock()) t->writerEvent(eventCode, eventMessage, spHandle);
    }
    void OutputBarfileCreated(const std::string& filename) override {
        if (auto t = owner_.lock()) t->writerFileCreated(filename);
    }
    std::weak_ptr<Timeframe> owner_;
    // A writer released with bars still queued keeps hearing of the store's readiness through its grace.
    std::weak_ptr<HistoricDataWriter> releasing;
};

Timeframe::Timeframe(platform::Passkey<Timeframes>) {}

Timeframe::~Timeframe() = default;

// Null until setUpStudies has made the study, and it stays null for a bar unit that setUpStudies
// does not handle.
std::shared_ptr<indicore::BarStudy> Timeframe::tradeStudy() const {
    return std::dynamic_pointer_cast<indicore::BarStudy>(kinds_[TradeKind].study);
}
std::shared_ptr<indicore::BarStudy> Timeframe::bidStudy() const {
    return std::dynamic_pointer_cast<indicore::BarStudy>(kinds_[BidKind].study);
}
std::shared_ptr<indicore::BarStudy> Timeframe::askStudy() const {
    return std::dynamic_pointer_cast<indicore::BarStudy>(kinds_[AskKind].study);
}

// --- set-up ------------------------------------------------------------------------------------------

void Timeframe::initialise(platform::LibraryKey, std::shared_ptr<korvane::Contract> contract, std::string key,
                           const std::shared_ptr<TimeframeTickerServices>& ticker, int32_t barLength,
                           velmora::TimePeriodUnits barUnit, int32_t numberOfBarsToFetch, platform::Date fromTime,
                           platform::Date toTime, bool includeBarsOutsideSession, bool excludeCurrentBar,
                           int32_t saveIntervalSeconds, bool writeBidAndAskBars) {
    contract_ = std::move(contract);
    key_ = std::move(key);
    ticker_ = ticker;
    if (ticker) studyManager_ = ticker->studyManager();
    barUnit_ = barUnit;
    writeBidAndAskBars_ = writeBidAndAskBars;
    fromTime_ = fromTime;
    toTime_ = toTime;
    barLength_ = barLength;
    numberOfBarsToFetch_ = numberOfBarsToFetch;
    // A zero date stands for "not given".
    const bool noFrom = static_cast<double>(fromTime) == 0;
    const bool noTo = static_cast<double>(toTime) == 0;
    // With no dates and no count there is nothing to fetch, and the timeframe goes straight to
    // live ticks. With a count of 200 and no dates, no branch here applies: 200 bars are requested
    // and the studies then move to live.
    if (noFrom && noTo && numberOfBarsToFetch == 0) {
        historicDataLoaded_ = true;
    } else if (numberOfBarsToFetch == 0 && (noFrom || noTo)) {
        historicDataLoaded_ = true;
        // A historical timeframe is never moved onto the live input, because switchToLive returns
        // at once when this is set.
        isHistorical_ = true;
    } else if (!noFrom && !noTo) {
        // With both ends given the request runs up to toTime_ instead of a time worked out from
        // the ticker's clock.
        isHistorical_ = true;
    }
    includeBarsOutsideSession_ = includeBarsOutsideSession;
    excludeCurrentBar_ = excludeCurrentBar;
    saveInterval_ = saveIntervalSeconds;
    // The inputs and studies have to exist before loading starts, as switchToLive, which
    // startLoading may call directly, needs the trade study. Without a contract both saving and
    // loading wait until Contract supplies one.
    setUpStudies();
    if (contract_) {
        startSaving();
        startLoading();
    }
    announce(TimeframeStateCreated);
}

void Timeframe::setUpStudies() {
    auto sm = manager();
    if (!sm)
        throw platform::Error(platform::errors::InvalidState, "Korvane25.Timeframe::initialise", "No study manager");
    std::string name;
    double tickSize = 0;
    if (contract_) {
        name = contract_->specifier()->ToString() + key_ + HistoricalSuffix;
        tickSize = contract_->TickSize();
    } else {
        // With no contract yet, a generated name keeps this source distinct in the study manager.
        // Contract later puts in the real name and the tick sizes, which are zero until then.
        name = velmora::generateGUIDString();
    }
    historicalInput_ = std::dynamic_pointer_cast<indicore::InputStudy>(sm->addSource(name));
    mSession = historicalInput_->session();
    if (mSession) {
        // The volume input takes a running total for the session, so the sum kept by
        // feedPendingBar goes back to zero at each session start.
        sessionConnection_ = mSession->SessionStarted.connect([this](periodix::SessionEvent&) { sessionVolume_ = 0; });
    }
    bidInput_ = sm->addInput(historicalInput_, "Bid", "Bid prices", indicore::InputTypeReal, false, tickSize);
    askInput_ = sm->addInput(historicalInput_, "Ask", "Ask prices", indicore::InputTypeReal, false, tickSize);
    tradeInput_ = sm->addInput(historicalInput_, "Trade", "Trade prices", indicore::InputTypeReal, true, tickSize);
    tickVolumeInput_ =
        sm->addInput(historicalInput_, "Tick volume", "Tick Volume", indicore::InputTypeInteger, false, 1.0);
    volumeInput_ = sm->addInput(historicalInput_, "Total volume", "Volume", indicore::InputTypeInteger, false, 1.0);

    auto params = knobbox::createParameters();
    std::string studyName;
    switch (barUnit_) {
    case velmora::TimePeriodSeconds:
    case velmora::TimePeriodMinutes:
    case velmora::TimePeriodHours:
    case velmora::TimePeriodDays:
    case velmora::TimePeriodWeeks:
    case velmora::TimePeriodMonths:
    case velmora::TimePeriodYears:
        studyName = "Constant time bars";
        params->setParameterValue("Bar length", std::to_string(barLength_));
        params->setParameterValue("Time units", velmora::timePeriodUnitsToString(barUnit_));
        break;
    case velmora::TimePeriodTickMovement:
        studyName = "Constant momentum bars";
        params->setParameterValue("Ticks move per bar", std::to_string(barLength_));
        break;
    case velmora::TimePeriodVolume:
        studyName = "Constant volume bars";
        params->setParameterValue("Volume per bar", std::to_string(barLength_));
        break;
    default:
        // For any other unit the inputs exist but no bar study does. The trade study then stays
        // null, which switchToLive and tradeVolumeAt check for.
        return;
    }
    // The input names are matched to those added above. The trade study also takes the volumes,
    // while bid and ask studies are built from prices alone; the same parameters serve all three.
    addBarStudy(kinds_[TradeKind], studyName, params, {"Trade", "Total volume", "Tick volume"});
    tradeBars_ = tradeStudy()->Bars();
    if (writeBidAndAskBars_) {
        addBarStudy(kinds_[BidKind], studyName, params, {"Bid"});
        bidBars_ = bidStudy()->Bars();
        addBarStudy(kinds_[AskKind], studyName, params, {"Ask"});
        askBars_ = askStudy()->Bars();
    }
}

void Timeframe::addBarStudy(BarKind& kind, const std::string& studyName,
                            const std::shared_ptr<knobbox::Parameters>& params,
                            const std::vector<std::string>& inputs) {
    auto sm = manager();
    kind.study = sm->addStudy(studyName, historicalInput_, inputs, params, std::string(), 0);
    // Every new bar announces itself through "Bar": that is how the timeframe learns which bars to save.
    kind.study->addStudyValueListener(shared_from_this(), "Bar", 0);
    // Started only after the listener is in place, so that a "Bar" value produced by the start
    // itself would still reach notify.
    sm->startStudy(kind.study, 0);
}

void Timeframe::Contract(platform::LibraryKey, std::shared_ptr<korvane::Contract> value) {
    // Clearing the contract stops here and leaves saving and loading as they are. Setting another
    // one neither replaces an existing writer nor restarts loading, as startSaving and
    // startLoading each return when their work has already begun.
    contract_ = std::move(value);
    if (!contract_) return;
    if (historicalInput_) {
        historicalInput_->name(contract_->specifier()->localSymbol() + key_ + HistoricalSuffix);
        if (auto sm = manager()) {
            sm->setInputTicksize(bidInput_, contract_->TickSize());
            sm->setInputTicksize(askInput_, contract_->TickSize());
            sm->setInputTicksize(tradeInput_, contract_->TickSize());
        }
    }
    startSaving();
    startLoading();
}

// --- history loading ---------------------------------------------------------------------------------

void Timeframe::startLoading() {
    // The timer doubles as the mark that loading has started. It is kept after loading ends and is
    // dropped only in finish.
    if (mHistoricBarTimer) return;
    mHistoricBarTimer =
        chronel::createIntervalTimer(platform::Variant(1), chronel::ExpiryTimeUnitMilliseconds, 0, false);
    historicBarConnection_ = mHistoricBarTimer->TimerExpired.connect([this] { historicBarTimerExpired(); });
    sliceStopwatch_ = std::make_unique<chronel::ElapsedTimer>();
    mHistoricBarTimer->StartTimer();
    // Nothing to fetch: the live ticks that come before the first expiry belong to the bars already.
    if (numberOfBarsToFetch_ == 0) switchToLive();
}

void Timeframe::historicBarTimerExpired() {
    // Handlers called below may drop the last outside reference to the timeframe; this one keeps
    // it alive until the method returns.
    auto self = shared_from_this();
    // The first expiry opens the reader and sends the request; later ones, with the reader in
    // place, feed bars. The reader is also null after loading has ended, and the released
    // historical input tells that case apart.
    if (!reader_) {
        // Loading already ended through the provider: nothing more to fetch.
        if (!historicalInput_) return;
        announce(TimeframeStateLoading);
        if (numberOfBarsToFetch_ == 0) {
            historicDataLoaded_ = true;
            switchToLive();
            announce(TimeframeStateLoaded);
            BarsLoaded();
            return;
        }
        auto root = root_.lock();
        if (root && root->ServiceProviders())
            reader_ = root->ServiceProviders()->CreateBarDataReader(platform::libraryKey, self, self);
        // Without a reader the timeframe still becomes usable: it goes live, and listeners get the
        // loaded state after a notification of the reason.
        if (!reader_) {
            historicDataLoaded_ = true;
            switchToLive();
            raiseNotification(ApiNotifyNoHistoricDataSource, "Can't create historic data reader");
            announce(TimeframeStateLoaded);
            BarsLoaded();
            return;
        }
        korvanesp::BarDataSpecifier request;
        request.contract = std::dynamic_pointer_cast<korvanesp::IContract>(contract_);
        request.barLength = barLength_;
        request.barUnit = barUnit_;
        request.fromTime = fromTime_;
        request.maxNumberOfBars = numberOfBarsToFetch_;
        request.includeBarsOutsideSession = includeBarsOutsideSession_;
        if (isHistorical_) {
            request.toTime = toTime_;
        } else if (auto ticker = ticker_.lock(); ticker && mSession) {
            // For 5-minute bars at 10:03, leaving out the current bar asks for data up to 10:00,
            // the start of that bar; otherwise the request reaches to its end at 10:05.
            request.toTime = excludeCurrentBar_ ? mSession->BarStartTime(ticker->timestamp(), barLength_, barUnit_)
                                                : mSession->BarEndTime(ticker->timestamp(), barLength_, barUnit_);
        }
        reader_->FetchBars(request);
        return;
    }
    // With nothing waiting, the reader is asked for one bar. If it delivers none during the call,
    // the method returns without re-arming the timer, and a later Bar or Ready call starts it
    // again.
    if (pendingFront_ == pendingBars_.size()) {
        fireNextBar();
        if (pendingFront_ == pendingBars_.size()) return;
    }
    sliceStopwatch_->StartTiming();
    // The reader and the loaded flag are tested on each round because feeding or fetching can run
    // BarDataComplete or NotifyEvent, which release the reader and empty the queue. Time is
    // checked between bars, so a bar is never left half fed: at 25,000 microseconds, 25 > 20 ends
    // the slice.
    while (reader_ && pendingFront_ < pendingBars_.size() && !historicDataLoaded_ &&
           !(sliceStopwatch_->ElapsedTimeMicroseconds() / 1000 > SliceMillisecs)) {
        feedPendingBar();
        // Bars already waiting are fed before the reader is asked for more.
        if (pendingFront_ == pendingBars_.size()) fireNextBar();
    }
    if (reader_ && !historicDataLoaded_ && mHistoricBarTimer) mHistoricBarTimer->StartTimer();
}

void Timeframe::fireNextBar() {
    // Tells Bar that the slice loop is running and will pick up the new bar itself, so the timer
    // need not be started. The guard clears the flag even when the reader throws.
    insideFetch_ = true;
    platform::ScopeGuard clear([this] { insideFetch_ = false; });
    reader_->FireNextBar();
}

void Timeframe::Bar(const korvanesp::BarData& data, int32_t, velmora::TimePeriodUnits) {
    // The vector serves as a queue with a moving front index. It is emptied only when every bar
    // has been taken, so the index stays valid: with 3 bars and the front at 3, the next bar goes
    // in at position 0.
    if (pendingFront_ == pendingBars_.size()) {
        pendingBars_.clear();
        pendingFront_ = 0;
    }
    pendingBars_.push_back(data);
    if (!insideFetch_ && mHistoricBarTimer) mHistoricBarTimer->StartTimer();
}

void Timeframe::feedPendingBar() {
    // Copied, not referenced: after the increment the queue may count as used up, and a Bar call
    // made while the inputs are notified would then clear the vector under a reference.
    const korvanesp::BarData bar = pendingBars_[pendingFront_++];
    auto sm = manager();
    if (!sm) return;
    const platform::Date t = bar.timestamp;
    const auto price = [&](double v) {
        // A zero price counts as missing and is not passed on.
        if (v != 0) sm->notifyInput(tradeInput_, platform::Variant(v), t);
    };
    price(bar.openValue);
    // The stored bar does not say which extreme came first, so a path is assumed. Open 10, high
    // 12, low 9, close 11 is fed as 10, 9, 12, 11; a falling bar with open 11 and close 10 is fed
    // as 11, 12, 9, 10. Either way the study rebuilds the same open, high, low and close.
    if (bar.closeValue >= bar.openValue) {
        price(bar.lowValue);
        price(bar.highValue);
    } else {
        price(bar.highValue);
        price(bar.lowValue);
    }
    price(bar.closeValue);
    // The sum is kept in 64 bits and passed on saturated: a session whose history sums beyond a 32-bit
    // count must not wrap round into a negative cumulative volume.
    const int64_t sum = static_cast<int64_t>(sessionVolume_) + bar.volume;
    sessionVolume_ = static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
    // Passes on the running total, not the bar's own volume: after 500 in the session, a bar of
    // 120 sends 620. The tick volume below goes out as the bar's own figure.
    sm->notifyInput(volumeInput_, platform::Variant(sessionVolume_), t);
    sm->notifyInput(tickVolumeInput_, platform::Variant(bar.tickVolume), t);
}

void Timeframe::Ready() {
    if (mHistoricBarTimer) mHistoricBarTimer->StartTimer();
}

void Timeframe::Progress(int32_t barsRetrieved, float percentComplete) {
    BarLoadProgress(barsRetrieved, percentComplete);
}

void Timeframe::BarDataComplete() {
    auto self = shared_from_this();
    // The timer is stopped and the flag set before any handler runs. When this call comes from
    // within the slice loop, the flag also ends the loop and keeps it from re-arming the timer.
    if (mHistoricBarTimer) mHistoricBarTimer->StopTimer();
    historicDataLoaded_ = true;
    // Moving the pointer out empties reader_ first, so calls that come back during the release
    // find no reader, and it is not released a second time.
    if (auto reader = std::move(reader_)) reader->ReleaseDataStore();
    // Has to come before endLoading, since it compares the live time with that of the historical
    // input, which endLoading drops.
    switchToLive();
    announce(TimeframeStateLoaded);
    BarsLoaded();
    endLoading();
}

void Timeframe::NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t) {
    auto self = shared_from_this();
    // Only this code leaves loading in progress. Any other event from the reader ends it: the
    // timeframe goes live with the bars it has and reports itself loaded.
    if (eventCode == ProviderConnected) {
        raiseNotification(eventCode, eventMessage);
        return;
    }
    switchToLive();
    raiseNotification(eventCode, eventMessage);
    announce(TimeframeStateLoaded);
    BarsLoaded();
    if (mHistoricBarTimer) mHistoricBarTimer->StopTimer();
    historicDataLoaded_ = true;
    if (auto reader = std::move(reader_)) reader->ReleaseDataStore();
    endLoading();
}

void Timeframe::endLoading() {
    // Historic volumes are no longer summed, so session starts need not be heard. The null
    // historical input left here is what historicBarTimerExpired takes as a sign that loading is
    // over.
    sessionConnection_.disconnect();
    mSession.reset();
    historicalInput_.reset();
    pendingBars_.clear();
    pendingFront_ = 0;
}

void Timeframe::switchToLive() {
    if (isHistorical_ || live_) return;
    auto ticker = ticker_.lock();
    auto sm = manager();
    // Returns before live_ is set, so a later call can still make the move if the ticker, study
    // manager or trade study was not there this time.
    if (!ticker || !sm || !kinds_[TradeKind].study) return;
    // Once only: a bar study moved onto the live input study twice would take every tick twice.
    live_ = true;
    auto live = ticker->inputStudy();
    // The historical session's time is only moved forward: with the live input at 10:05 and the
    // last historic bar at 10:01 it goes to 10:05, while an older live time leaves it alone.
    if (historicalInput_ &&
        static_cast<double>(live->timestamp()) > static_cast<double>(historicalInput_->timestamp())) {
        historicalInput_->setSessionCurrentTime(live->timestamp());
    }
    sm->moveStudy(tradeStudy(), live, {"Trade", "Total volume"});
    if (writeBidAndAskBars_) {
        sm->moveStudy(bidStudy(), live, {"Bid"});
        sm->moveStudy(askStudy(), live, {"Ask"});
    }
}

// --- bar saving --------------------------------------------------------------------------------------

void Timeframe::startSaving() {
    // Zero or less means no saving. An existing writer is kept, since this runs both from
    // initialise and whenever a contract is set.
    if (saveInterval_ <= 0 || writer_) return;
    // The save timer counts milliseconds in 32 bits.
    if (saveInterval_ > std::numeric_limits<int32_t>::max() / 1000)
        platform::raiseRuntimeError(platform::vberr::Overflow);
    auto root = root_.lock();
    std::shared_ptr<korvanesp::IBarDataWriter> providerWriter;
    // The consumer gets a weak reference, so a store that keeps hold of it does not keep the
    // timeframe alive.
    writerConsumer_ = std::make_shared<WriterConsumer>(weak_from_this());
    if (root && root->ServiceProviders()) {
        providerWriter = root->ServiceProviders()->CreateBarDataWriter(platform::libraryKey, writerConsumer_,
                                                                       contract_->specifier(), "");
    }
    if (!providerWriter) {
        writerConsumer_.reset();
        raiseNotification(ApiNotifyNoHistoricDataSource, "Can't create historic data writer");
        return;
    }
    // Bars go through this wrapper and not straight to the provider's writer: it queues them until
    // the store reports ready through WriterConsumer.
    writer_ = createHistoricDataWriter(std::move(providerWriter));
    mWriteTimer = chronel::createIntervalTimer(platform::Variant(0), chronel::ExpiryTimeUnitMilliseconds,
                                               saveInterval_ * 1000, false);
    writeConnection_ = mWriteTimer->TimerExpired.connect([this] {
        auto self = shared_from_this();
        flush();
    });
    mWriteTimer->StartTimer();
}

int32_t Timeframe::tradeVolumeAt(int32_t ref) const {
    const auto& study = kinds_[TradeKind].study;
    if (!study) return 0;
    // Position -1 exists only once a second bar has begun; the study manager refuses it before.
    const int32_t held = study->numberOfCachedValues("Volume");
    // Position 0 needs one value held and position -1 needs two (1 - (-1) = 2). With fewer the
    // volume is reported as 0 instead of asking the study manager.
    if (held < (ref < 0 ? 1 - ref : 1)) return 0;
    return platform::CLng(study->getStudyValue("Volume", ref).value);
}

void Timeframe::flush() {
    // The bar in progress, with its own volume.
    tradeBarVolume_ = tradeVolumeAt(0);
    // Between them, the timer's flushes save a bar as it grows, so the same bar may be written
    // several times. Kinds without a bar, or unchanged since their last write, are passed over by
    // writeBar.
    writeBar(TradeKind);
    writeBar(AskKind);
    writeBar(BidKind);
}

void Timeframe::writeBar(Kind k) {
    BarKind& kind = kinds_[k];
    // A negative interval is the mark writerEvent leaves when the store cannot be reached.
    if (saveInterval_ < 0 || !writer_ || !kind.latest) return;
    // Unchanged since its last write: the same bar with the same tick volume. A new bar is always written,
    // even when its tick volume happens to equal the previous bar's.
    if (kind.latest->Blank() ||
        (kind.latest.get() == kind.lastWritten && kind.latest->tickVolume() == kind.tickVolumeAtLastWrite)) {
        return;
    }
    const auto type = k == TradeKind ? korvanesp::BarTypeTrade
                      : k == BidKind ? korvanesp::BarTypeBid
                                     : korvanesp::BarTypeAsk;
    // Bid and ask bars carry no volume, so 0 is passed for them. The trade volume comes from
    // tradeBarVolume_, which the caller has to set first for the bar about to be written: flush
    // takes position 0, notify position -1.
    writer_->WriteBar(platform::libraryKey, kind.latest, type, k == TradeKind ? tradeBarVolume_ : 0, barLength_,
                      barUnit_);
    kind.tickVolumeAtLastWrite = kind.latest->tickVolume();
    // Kept as a plain address and used here only to compare identity, so it does not keep the old
    // bar alive.
    kind.lastWritten = kind.latest.get();
}

void Timeframe::notify(indicore::StudyValueEvent& ev) {
    const auto source = ev.source.get();
    for (int k = TradeKind; k <= AskKind; ++k) {
        BarKind& kind = kinds_[static_cast<size_t>(k)];
        // The event is matched to its kind by the study that sent it; one from any other source
        // falls through the loop without effect.
        if (!kind.study || source != kind.study.get()) continue;
        // Each bar study keeps its own count: the trade study's new bar must not hide the bid's or ask's.
        if (ev.barNumber == kind.lastBarNumberSeen) return;
        // By now the study's current value belongs to the new bar, so the finished bar's volume is
        // one position back. When bar 8 begins, position -1 is bar 7, which is still held in
        // latest and is written next.
        if (k == TradeKind) tradeBarVolume_ = tradeVolumeAt(-1);
        writeBar(static_cast<Kind>(k));
        // Replaced only after the write above, or the finished bar's final state would be lost. On
        // the first bar latest is still null and nothing is written.
        kind.latest = ev.value.isObject() ? std::dynamic_pointer_cast<indicore::Bar>(ev.value.objectValue()) : nullptr;
        kind.lastBarNumberSeen = ev.barNumber;
        return;
    }
}

// --- writer callbacks --------------------------------------------------------------------------------

void Timeframe::writerReady(bool value) {
    auto self = shared_from_this();
    // Waiting bars are handed to the store first, so when listeners hear that the writer is ready
    // the queue has already been drained.
    if (writer_) writer_->Ready(platform::libraryKey, value);
    notifyWriterListeners(value ? WriterReady : WriterNotReady, std::string());
}

void Timeframe::writerFileCreated(const std::string& filename) {
    auto self = shared_from_this();
    notifyWriterListeners(WriterFileCreated, filename);
}

void Timeframe::notifyWriterListeners(WriterNotifications action, const std::string& filename) {
    const WriterEvent ev{shared_from_this(), action, filename};
    // Registered listeners are told first, then the handlers of the event; both get the same event
    // object.
    writerListeners_.notify([&](WriterListener& l) { l.notify(ev); });
    BarWriterNotification(ev);
}

void Timeframe::writerEvent(int32_t code, const std::string& message, int32_t handle) {
    auto self = shared_from_this();
    if (code == WriterCantConnect) {
        writer_.reset();
        // Stops saving for good: writeBar ignores further bars, and startSaving will not make a
        // new writer even if another contract is set.
        saveInterval_ = -1;
        raiseNotification(ApiNotifyCantConnectHistoricDataSource,
                          "Can't connect to historic data source: \r\n" + message);
    } else if (code == WriterRetrying) {
        raiseNotification(ApiNotifyRetryingConnectionToHistoricDataSource,
                          "Retrying connection to historic data source: \r\n" + message);
    } else if (auto root = root_.lock()) {
        root->raiseServiceProviderError(platform::libraryKey, code, message,
                                        root->ServiceProviders()->providerName(platform::libraryKey, handle));
    }
}

// --- announcements -----------------------------------------------------------------------------------

void Timeframe::announce(TimeframeStates state) {
    const velmora::StateChangeEvent ev{shared_from_this(), state};
    stateListeners_.notify([&](velmora::StateChangeListener& l) { l.Change(ev); });
    stateChange(ev);
}

void Timeframe::raiseNotification(int32_t code, const std::string& message) {
    Notification(NotificationEvent{shared_from_this(), code, platform::Variant(message)});
}

// --- the end -----------------------------------------------------------------------------------------

void Timeframe::endBars(platform::LibraryKey) {
    auto self = shared_from_this();
    // Every series is ended, whatever a handler of one of them raises; the first error is passed on.
    std::exception_ptr failure;
    for (const auto* bars : {&tradeBars_, &bidBars_, &askBars_}) {
        // A series that was never made is null: bid and ask bars exist only when they were asked
        // for.
        if (!*bars) continue;
        try {
            (*bars)->endCurrentBar();
        } catch (...) {
            // If the trade and ask series both throw, the caller gets the trade series' error, and
            // the ask series' error is dropped.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void Timeframe::finish(platform::LibraryKey) {
    auto self = shared_from_this();
    // Both timers are stopped and disconnected first, so no expiry can load or save while the rest
    // is taken apart.
    if (mHistoricBarTimer) {
        mHistoricBarTimer->StopTimer();
        historicBarConnection_.disconnect();
        mHistoricBarTimer.reset();
        sliceStopwatch_.reset();
    }
    if (mWriteTimer) {
        mWriteTimer->StopTimer();
        writeConnection_.disconnect();
        mWriteTimer.reset();
    }
    if (auto writer = writer_) {
        // Saves the bars in progress while the writer is still held. It must precede the release:
        // if the store is not ready these bars join the queue, and the writer picks its longer
        // grace period by finding the queue not empty.
        flush();
        // Linked before the release, so that readiness reported from then on reaches the writer
        // even though writer_ is about to be cleared.
        if (writerConsumer_) writerConsumer_->releasing = writer;
        writer->ReleaseDataStore(platform::libraryKey);
        writer_.reset();
    }
    if (auto reader = std::move(reader_)) reader->ReleaseDataStore();
    // Listeners are removed only after the flush, and the studies themselves stay in kinds_, so
    // the bars can still be read.
    for (auto& kind : kinds_) {
        if (kind.study) kind.study->removeStudyValueListener(self);
    }
    contract_.reset();
    ticker_.reset();
}

} // namespace korvane
