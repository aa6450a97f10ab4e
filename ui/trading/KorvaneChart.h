// The trading chart: one timeframe of a ticker as bars in a "Price" region over their volume in a
// "Volume" region. It draws nothing itself: it adds the timeframe to the ticker, describes the timeframe's
// bar study and the ticker's volume as a study configuration and hands that to a chart manager, which
// draws the values as they come, history first. It follows the load through the ticker's state, the
// timeframe's BarsLoaded and the completion of the manager's replays, and raises StateChange with
// ChartStateInitialised (a load that waited for the ticker) and ChartStateLoaded (bars and replays done).
// Eighteen display settings go straight to the chart model and are kept in the host's property bag.
// The logic, without Qt, over the chart model that the view (KorvaneChartWidget) draws; the study picker
// window is reached through KorvaneChartStudyPicker. Made with std::make_shared. UI thread only.
#pragma once
#include "charting/ChartManager.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "runtime/TaskCompletionListener.h"
#include "ui/common/Namespace.h"
#include "velmora/StateChangeListener.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartModel.h"
#include "vistrel/ChartRegion.h"
#include "vistrel/ChartStyles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {
class Ticker;
class Timeframe;
class Timeframes;
class Contract;
} // namespace korvane

namespace plotkit {
class StudyConfiguration;
}

namespace uicommon {
class ControlPropertyBag;
}

namespace korvaneui {

enum ChartStates : int32_t { ChartStateInitialised = 0, ChartStateLoaded = 1 };

class KorvaneChart : public platform::Object,
                     public tasks::TaskCompletionListener,
                     public std::enable_shared_from_this<KorvaneChart> {
public:
    static constexpr int32_t DesignWidth = 7365;
    static constexpr int32_t DesignHeight = 5745;
    static constexpr const char* PriceRegionName = "Price";
    static constexpr const char* VolumeRegionName = "Volume";

    // Draws on this chart model; its regions are made at once.
    explicit KorvaneChart(std::shared_ptr<vistrel::ChartModel> chart);
    ~KorvaneChart() override;
    KorvaneChart(const KorvaneChart&) = delete;
    KorvaneChart& operator=(const KorvaneChart&) = delete;

    // A new instance: the eighteen settings take their defaults (a failure is ignored), then the regions
    // are made again. Loading reads each key with its default, falling back to it when a value cannot be
    // read or set; saving writes each with its default, so that a default is not stored.
    void InitProperties();
    void ReadProperties(ControlPropertyBag& bag);
    void WriteProperties(ControlPropertyBag& bag) const;

    // The settings held by the chart model.
    bool AllowHorizontalMouseScrolling() const { return chart_->AllowHorizontalMouseScrolling(); }
    void AllowHorizontalMouseScrolling(bool value) { chart_->AllowHorizontalMouseScrolling(value); }
    bool AllowVerticalMouseScrolling() const { return chart_->AllowVerticalMouseScrolling(); }
    void AllowVerticalMouseScrolling(bool value) { chart_->AllowVerticalMouseScrolling(value); }
    bool Autoscroll() const { return chart_->Autoscroll(); }
    void Autoscroll(bool value) { chart_->Autoscroll(value); }
    int32_t chartBackColor() const { return chart_->chartBackColor(); }
    void chartBackColor(int32_t value) { chart_->chartBackColor(value); }
    bool RegionDefaultAutoscale() const { return chart_->RegionDefaultAutoscale(); }
    void RegionDefaultAutoscale(bool value) { chart_->RegionDefaultAutoscale(value); }
    int32_t RegionDefaultBackColor() const { return chart_->RegionDefaultBackColor(); }
    void RegionDefaultBackColor(int32_t value) { chart_->RegionDefaultBackColor(value); }
    int32_t RegionDefaultGridColor() const { return chart_->RegionDefaultGridColor(); }
    void RegionDefaultGridColor(int32_t value) { chart_->RegionDefaultGridColor(value); }
    double RegionDefaultGridlineSpacingY() const { return chart_->RegionDefaultGridlineSpacingY(); }
    void RegionDefaultGridlineSpacingY(double value) { chart_->RegionDefaultGridlineSpacingY(value); }
    int32_t RegionDefaultGridTextColor() const { return chart_->RegionDefaultGridTextColor(); }
    void RegionDefaultGridTextColor(int32_t value) { chart_->RegionDefaultGridTextColor(value); }
    bool RegionDefaultHasGrid() const { return chart_->RegionDefaultHasGrid(); }
    void RegionDefaultHasGrid(bool value) { chart_->RegionDefaultHasGrid(value); }
    bool RegionDefaultHasGridText() const { return chart_->RegionDefaultHasGridText(); }
    void RegionDefaultHasGridText(bool value) { chart_->RegionDefaultHasGridText(value); }
    int32_t RegionDefaultPointerStyle() const { return chart_->RegionDefaultPointerStyle(); }
    void RegionDefaultPointerStyle(int32_t value) { chart_->RegionDefaultPointerStyle(value); }
    int32_t PointerCrosshairsColor() const { return chart_->PointerCrosshairsColor(); }
    void PointerCrosshairsColor(int32_t value) { chart_->PointerCrosshairsColor(value); }
    int32_t PointerDiscColor() const { return chart_->PointerDiscColor(); }
    void PointerDiscColor(int32_t value) { chart_->PointerDiscColor(value); }
    bool showHorizontalScrollBar() const { return chart_->showHorizontalScrollBar(); }
    void showHorizontalScrollBar(bool value) { chart_->showHorizontalScrollBar(value); }
    bool showToolbar() const { return chart_->showToolbar(); }
    void showToolbar(bool value) { chart_->showToolbar(value); }
    int32_t twipsPerBar() const { return chart_->twipsPerBar(); }
    void twipsPerBar(int32_t value) { chart_->twipsPerBar(value); }
    float YAxisWidthCm() const { return chart_->YAxisWidthCm(); }
    void YAxisWidthCm(float value) { chart_->YAxisWidthCm(value); }

    // Styles kept for the next load: none takes the chart's default with the trading chart's settings.
    void barsStyle(std::shared_ptr<vistrel::BarStyle> value) { barStyle_ = std::move(value); }
    void volumeStyle(std::shared_ptr<vistrel::DataPointStyle> value) { volumeStyle_ = std::move(value); }
    // Kept; a region that exists takes the style at once.
    std::shared_ptr<vistrel::RegionStyle> priceRegionStyle() const { return priceRegionStyle_; }
    void priceRegionStyle(std::shared_ptr<vistrel::RegionStyle> value);
    std::shared_ptr<vistrel::RegionStyle> volumeRegionStyle() const { return volumeRegionStyle_; }
    void volumeRegionStyle(std::shared_ptr<vistrel::RegionStyle> value);

    // The chart's controller, asked of the chart on every call.
    std::shared_ptr<vistrel::ChartController> chartController() const { return chart_; }
    const std::shared_ptr<vistrel::ChartModel>& chart() const { return chart_; }
    // The manager of the last show; none before.
    const std::shared_ptr<plotkit::ChartManager>& chartManager() const { return manager_; }
    const std::shared_ptr<korvane::Timeframe>& timeframe() const { return timeframe_; }
    const std::shared_ptr<korvane::Ticker>& ticker() const { return ticker_; }
    int32_t initialNumberOfBars() const { return initialNumberOfBars_; }
    double minimumTicksHeight() const { return static_cast<double>(minimumTicksHeight_); }
    const std::shared_ptr<vistrel::ChartRegion>& priceRegion() const { return priceRegion_; }
    const std::shared_ptr<vistrel::ChartRegion>& volumeRegion() const { return volumeRegion_; }
    // The bar-and-volume configuration of the latest load; none before.
    const std::shared_ptr<plotkit::StudyConfiguration>& barStudyConfiguration() const { return barsConfig_; }
    // The chart manager's region names: 91 before the first show, 9 until the bar studies are set up.
    std::vector<std::string> regionNames() const;
    // "1 Min", "5 Mins", "Daily" ...; "" for units that count ticks or volume.
    std::string timeframeCaption() const;
    // Kept; the chart manager keeps a setting of its own.
    void updatePerTick(bool value) { updatePerTick_ = value; }

    // Makes the regions again, in the stored styles.
    void clearChart();
    // Finishes the chart manager (which clears the chart) and lets go of the ticker and its timeframe: the
    // chart takes none of their values or events from now on. 91 before the first show.
    void finish();
    // 91 before the first show.
    void scrollToTime(platform::Date pTime);
    // Charts the ticker's bars of that period, live: at once when the ticker is running, else when it
    // reports that it is ready. Units other than 1 to 11, 7 and 10 fail with 0x80040402, changing nothing.
    // A chart shown before is finished first and its regions are made again.
    void showChart(const std::shared_ptr<korvane::Ticker>& pTicker, int32_t initialNumberOfBars,
                   bool includeBarsOutsideSession, int32_t minimumTicksHeight, int32_t periodlength,
                   velmora::TimePeriodUnits periodUnits, std::shared_ptr<vistrel::RegionStyle> priceRegionStyle = {},
                   std::shared_ptr<vistrel::RegionStyle> volumeRegionStyle = {});
    // As showChart, for the bars between two times; loads at once when the ticker is ready.
    void showHistoricChart(const std::shared_ptr<korvane::Ticker>& pTicker, int32_t initialNumberOfBars,
                           platform::Date fromTime, platform::Date toTime, bool includeBarsOutsideSession,
                           int32_t minimumTicksHeight, int32_t periodlength, velmora::TimePeriodUnits periodUnits,
                           std::shared_ptr<vistrel::RegionStyle> priceRegionStyle = {},
                           std::shared_ptr<vistrel::RegionStyle> volumeRegionStyle = {});

    // The process's one study-picker window: shown for this chart's manager, made to serve it without
    // being shown (both only while the ticker runs), or made to serve no chart.
    void showStudyPickerForm();
    void syncStudyPickerForm();
    void unsyncStudyPickerForm();

    // The control's size in twips: the chart takes the whole width, and the height when it changes.
    void Resize(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t chartHeight() const { return chartHeight_; }

    // tasks::TaskCompletionListener: one of the manager's replays has ended.
    void taskCompleted(tasks::TaskCompletionEvent& ev) override;

    platform::Event<const velmora::StateChangeEvent&> StateChange;

private:
    class LoadWatch;
    void show(const std::shared_ptr<korvane::Ticker>& pTicker, bool historic);
    void createRegions();
    void loadChart();
    void setupBarStudies();
    std::shared_ptr<plotkit::StudyConfiguration> createBarStudyConfiguration();
    void tickerStateChanged(const velmora::StateChangeEvent& ev);
    void barsLoaded();
    void raiseState(ChartStates state);
    void dropPreviousShow();

    std::shared_ptr<vistrel::ChartModel> chart_;
    std::shared_ptr<korvane::Ticker> ticker_;
    std::shared_ptr<korvane::Timeframes> timeframes_;
    std::shared_ptr<korvane::Timeframe> timeframe_;
    std::shared_ptr<korvane::Contract> contract_;
    std::shared_ptr<plotkit::ChartManager> manager_;
    std::shared_ptr<vistrel::ChartRegion> priceRegion_;
    std::shared_ptr<vistrel::ChartRegion> volumeRegion_;
    std::shared_ptr<vistrel::RegionStyle> priceRegionStyle_;
    std::shared_ptr<vistrel::RegionStyle> volumeRegionStyle_;
    std::shared_ptr<vistrel::BarStyle> barStyle_;
    std::shared_ptr<vistrel::DataPointStyle> volumeStyle_;
    std::shared_ptr<plotkit::StudyConfiguration> barsConfig_;
    // What the load of the latest show watches; a show, finish or destruction detaches it, so that a
    // replay or a posted "loaded" of an earlier show counts for nothing.
    std::shared_ptr<LoadWatch> watch_;

    int32_t initialNumberOfBars_ = 0;
    int32_t barLength_ = 0;
    velmora::TimePeriodUnits barUnit_ = static_cast<velmora::TimePeriodUnits>(0);
    bool includeBarsOutsideSession_ = false;
    int32_t minimumTicksHeight_ = 0;
    platform::Date fromTime_{0.0};
    platform::Date toTime_{0.0};
    bool historic_ = false;
    int32_t outstandingTasks_ = 0;
    bool barsLoaded_ = false;
    bool suspendedForBars_ = false;
    bool needRegions_ = false; // the regions went with the manager of an earlier show
    bool updatePerTick_ = true;
    int32_t width_ = DesignWidth;
    int32_t height_ = DesignHeight;
    int32_t chartHeight_ = DesignHeight;

    platform::Connection tickerState_;
    platform::Connection timeframeLoaded_;
};

} // namespace korvaneui
