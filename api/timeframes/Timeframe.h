// The bars of one length and unit that a ticker produces. The bars are built by a bar study of a
// registered study library in the ticker's study manager; the timeframe optionally first loads history
// from a bar provider (fed to the bar study as short runs of ticks through an input study of its own, in
// slices of about 20 ms), then moves the bar study onto the ticker's live input study, and optionally saves
// bars to a bar store at a save interval. Made only by the ticker's Timeframes collection.
// A timeframe with no bars to fetch has no history to wait for: its bar studies take the ticker's live
// ticks from the moment it knows its contract, so that no tick reaches the ticker before its bars do
// (the announcements of Loading and Loaded and BarsLoaded still come from the loop a moment later). When
// the ticker stops, the bar in progress of each of its bar series is completed (Bars::BarCompleted).
// User-interface thread only; nothing is locked.
#pragma once
#include "api/common/NotificationEvent.h"
#include "api/core/WriterListener.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Passkey.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "spinterfaces/ProviderRecords.h"
#include "studies/framework/StudyValueListener.h"
#include "velmora/StateChangeListener.h"
#include "velmora/TimePeriodUnits.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace chronel {
class ElapsedTimer;
class IntervalTimer;
} // namespace chronel
namespace indicore {
class Bar;
class Bars;
class BarStudy;
class InputStudy;
class Study;
class StudyManager;
} // namespace indicore
namespace knobbox {
class Parameters;
}
namespace korvanesp {
class IBarDataReader;
}
namespace periodix {
class Session;
}

namespace korvane {

class Contract;
class HistoricDataWriter;
class KorvaneAPI;
class TimeframeTickerServices;
class Timeframes;

enum TimeframeStates : int32_t {
    TimeframeStateCreated = 0,
    TimeframeStateLoading = 1,
    TimeframeStateLoaded = 2,
};

class Timeframe : public korvanesp::IBarDataConsumer,
                  public korvanesp::IBarDataInputServiceConsumer,
                  public indicore::StudyValueListener,
                  public std::enable_shared_from_this<Timeframe> {
public:
    explicit Timeframe(platform::Passkey<Timeframes>);
    ~Timeframe() override;

    std::shared_ptr<indicore::Bars> askBars() const { return askBars_; }
    std::shared_ptr<indicore::BarStudy> askStudy() const;
    int32_t barLength() const { return barLength_; }
    int32_t barUnit() const { return static_cast<int32_t>(barUnit_); }
    std::shared_ptr<indicore::Bars> bidBars() const { return bidBars_; }
    std::shared_ptr<indicore::BarStudy> bidStudy() const;
    std::shared_ptr<korvane::Contract> Contract() const { return contract_; }
    bool historicDataLoaded() const { return historicDataLoaded_; }
    bool isHistorical() const { return isHistorical_; }
    const std::string& key() const { return key_; }
    std::shared_ptr<indicore::Bars> tradeBars() const { return tradeBars_; }
    std::shared_ptr<indicore::BarStudy> tradeStudy() const;
    // The same trade bar study as the Study that other studies are added on and values read from
    // (StudyManager::addStudy, getStudyValue), where tradeStudy() gives its bar role; none before the
    // timeframe has its contract.
    std::shared_ptr<indicore::Study> tradeBarsStudy() const { return kinds_[TradeKind].study; }
    void addBarWriterListener(std::shared_ptr<WriterListener> value) { writerListeners_.add(std::move(value)); }
    void addStateChangeListener(std::shared_ptr<velmora::StateChangeListener> value) {
        stateListeners_.add(std::move(value));
    }
    void removeBarWriterListener(const WriterListener* value) { writerListeners_.remove(value); }
    void removeStateChangeListener(const velmora::StateChangeListener* value) { stateListeners_.remove(value); }

    platform::Event<int32_t, float> BarLoadProgress;
    platform::Event<> BarsLoaded;
    platform::Event<const WriterEvent&> BarWriterNotification;
    platform::Event<const NotificationEvent&> Notification;
    platform::Event<const velmora::StateChangeEvent&> stateChange;

    // IBarDataConsumer
    void Bar(const korvanesp::BarData& data, int32_t barLength, velmora::TimePeriodUnits barUnit) override;
    // IBarDataInputServiceConsumer
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) override;
    void Ready() override;
    void BarDataComplete() override;
    void Progress(int32_t barsRetrieved, float percentComplete) override;
    // StudyValueListener: the "Bar" values of the bar studies.
    void notify(indicore::StudyValueEvent& ev) override;

    // library-only
    void initialise(platform::LibraryKey, std::shared_ptr<korvane::Contract> contract, std::string key,
                    const std::shared_ptr<TimeframeTickerServices>& ticker, int32_t barLength,
                    velmora::TimePeriodUnits barUnit, int32_t numberOfBarsToFetch, platform::Date fromTime,
                    platform::Date toTime, bool includeBarsOutsideSession, bool excludeCurrentBar,
                    int32_t saveIntervalSeconds, bool writeBidAndAskBars);
    void Contract(platform::LibraryKey, std::shared_ptr<korvane::Contract> value);
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<KorvaneAPI> value) { root_ = std::move(value); }
    void finish(platform::LibraryKey);
    // The ticker's stream has ended: completes the bar in progress of the trade, bid and ask bars.
    void endBars(platform::LibraryKey);

private:
    class WriterConsumer;
    friend class WriterConsumer;

    enum Kind { TradeKind = 0, BidKind = 1, AskKind = 2 };
    struct BarKind {
        std::shared_ptr<indicore::Study> study;
        std::shared_ptr<indicore::Bar> latest;
        int32_t lastBarNumberSeen = 0;
        int32_t tickVolumeAtLastWrite = 0;
        const indicore::Bar* lastWritten = nullptr; // identity only, never dereferenced
    };

    void setUpStudies();
    void addBarStudy(BarKind& kind, const std::string& studyName, const std::shared_ptr<knobbox::Parameters>& params,
                     const std::vector<std::string>& inputs);
    void startSaving();
    void startLoading();
    void historicBarTimerExpired();
    void fireNextBar();
    void feedPendingBar();
    void switchToLive();
    void endLoading();
    void writeBar(Kind kind);
    void flush();
    int32_t tradeVolumeAt(int32_t ref) const;
    void announce(TimeframeStates state);
    void raiseNotification(int32_t code, const std::string& message);
    void writerReady(bool value);
    void writerFileCreated(const std::string& filename);
    void writerEvent(int32_t code, const std::string& message, int32_t handle);
    void notifyWriterListeners(WriterNotifications action, const std::string& filename);
    std::shared_ptr<indicore::StudyManager> manager() const { return studyManager_.lock(); }

    std::weak_ptr<KorvaneAPI> root_;
    std::string key_;
    std::weak_ptr<TimeframeTickerServices> ticker_;
    std::weak_ptr<indicore::StudyManager> studyManager_;
    int32_t barLength_ = 0;
    velmora::TimePeriodUnits barUnit_{};
    std::shared_ptr<korvane::Contract> contract_;
    int32_t numberOfBarsToFetch_ = 0;
    platform::Date fromTime_ = 0;
    platform::Date toTime_ = 0;
    bool includeBarsOutsideSession_ = false;
    bool excludeCurrentBar_ = false;
    int32_t saveInterval_ = 0;
    bool writeBidAndAskBars_ = false;
    bool historicDataLoaded_ = false;
    bool isHistorical_ = false;
    bool live_ = false; // the bar studies are on the ticker's live input study

    std::shared_ptr<indicore::InputStudy> historicalInput_;
    // "Bid", "Ask", "Trade", "Total volume", "Tick volume"
    int32_t bidInput_ = 0, askInput_ = 0, tradeInput_ = 0, volumeInput_ = 0, tickVolumeInput_ = 0;
    std::shared_ptr<periodix::Session> mSession;
    platform::Connection sessionConnection_;
    int32_t sessionVolume_ = 0;

    std::array<BarKind, 3> kinds_;
    std::shared_ptr<indicore::Bars> tradeBars_, bidBars_, askBars_;
    int32_t tradeBarVolume_ = 0;

    std::shared_ptr<HistoricDataWriter> writer_;
    std::shared_ptr<WriterConsumer> writerConsumer_;
    std::shared_ptr<korvanesp::IBarDataReader> reader_;
    std::shared_ptr<chronel::IntervalTimer> mHistoricBarTimer;
    platform::Connection historicBarConnection_;
    std::shared_ptr<chronel::IntervalTimer> mWriteTimer;
    platform::Connection writeConnection_;
    std::unique_ptr<chronel::ElapsedTimer> sliceStopwatch_;

    // Bars a reader delivers ahead of their feeding wait here in arrival order: a second bar delivered
    // outside a fetch must not replace one not yet fed.
    std::vector<korvanesp::BarData> pendingBars_;
    size_t pendingFront_ = 0;
    bool insideFetch_ = false;

    platform::ListenerList<WriterListener> writerListeners_;
    platform::ListenerList<velmora::StateChangeListener> stateListeners_;
};

} // namespace korvane
