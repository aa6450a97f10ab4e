// The chart demonstrator's window as logic without Qt: its boxes and buttons as field models, the chart it
// draws on (a chart controller, and the chart model beneath it for the chart-wide settings), and what Load,
// Clear, the clock and the simulator's events do. Load builds a price region with bars, three moving
// averages, swing lines, period labels, a clock and two texts, a MACD region and a volume region, then
// fills them with a simulated history and keeps them moving with live ticks until Clear.
//
// Load reads and checks its boxes first: a value it cannot use is refused with a message naming the box
// and what it takes, and nothing is built. While Load runs, the event loop may run (the simulator lets it
// after every 50 bars): Clear is disabled then, and a close asked for then takes effect once Load returns.
// Places are in twips. User-interface thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "programs/plotshow/Indicators.h"
#include "programs/plotshow/SwingLines.h"
#include "programs/plotshow/TickSimulator.h"
#include "ui/common/FieldModel.h"
#include "vistrel/BarSeries.h"
#include "vistrel/ChartController.h"
#include "vistrel/ChartModel.h"
#include "vistrel/DataPointSeries.h"
#include "vistrel/TextSeries.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace chronel {
class IntervalTimer;
}

namespace plotshow {

inline constexpr int32_t Red = 0x0000FF;
inline constexpr int32_t Green = 0x00FF00;
inline constexpr int32_t Blue = 0xFF0000;
inline constexpr int32_t Magenta = 0xFF00FF;
inline constexpr int32_t Yellow = 0x00FFFF;
inline constexpr int32_t White = 0xFFFFFF;
inline constexpr int32_t Silver = 0xC0C0C0;
inline constexpr int32_t Black = 0x000000;

class ChartForm {
public:
    using MessageSink = std::function<void(const std::string&)>;

    // chart: what the form calls on the chart; settings: the model beneath it, for the chart-wide settings
    // (following the newest bar, the width of a bar, mouse scrolling). message: shows a refusal to the user.
    ChartForm(std::shared_ptr<vistrel::ChartController> chart, vistrel::ChartModel& settings, MessageSink message,
              RandomSource random = systemRandomSource(), Clock clock = loopClock());
    ~ChartForm();
    ChartForm(const ChartForm&) = delete;
    ChartForm& operator=(const ChartForm&) = delete;

    static constexpr const char* Caption = "Vistrel Demo Version 2.5";
    static constexpr int32_t DesignWidth = 12015;
    static constexpr int32_t DesignHeight = 8355;

    // The chart and the panel below it.
    uicommon::FieldModel Chart1{0, 0, 12015, 6495};
    uicommon::FieldModel BasePicture{0, 6495, 12015, 1350};
    // The panel's boxes, their labels and the buttons, at their places in the panel.
    uicommon::TextFieldModel InitialNumBarsText{5400, 120, 735, 285};
    uicommon::TextFieldModel BarLengthText{5400, 360, 735, 285};
    uicommon::TextFieldModel SessionStartTimeText{5400, 720, 735, 285};
    uicommon::TextFieldModel SessionEndTimeText{5400, 960, 735, 285};
    uicommon::TextFieldModel StartPriceText{7320, 120, 735, 285};
    uicommon::TextFieldModel TickSizeText{7320, 360, 735, 285};
    uicommon::TextFieldModel MinSwingTicksText{9720, 120, 735, 285};
    uicommon::TextFieldModel Label1{5760, 120, 1455, 255};
    uicommon::TextFieldModel Label2{5760, 360, 1455, 255};
    uicommon::TextFieldModel Label3{3840, 120, 1455, 255};
    uicommon::TextFieldModel Label4{3840, 360, 1455, 255};
    uicommon::TextFieldModel Label5{8160, 120, 1455, 375};
    uicommon::TextFieldModel Label6{3600, 720, 1695, 255};
    uicommon::TextFieldModel Label7{3600, 960, 1695, 255};
    uicommon::TextFieldModel LoadButton{10800, 120, 1095, 495};
    uicommon::TextFieldModel ClearButton{10800, 720, 1095, 495};

    // The window's events.
    void Form_Load();
    void Form_Resize(int32_t innerWidth, int32_t innerHeight);
    // Stops the clock and the simulator. Asked during Load it returns false: the window closes once Load
    // has returned, when CloseNow is raised.
    bool Form_Unload();
    // Clicks on disabled buttons do nothing, as on the screen.
    void LoadButton_Click();
    void ClearButton_Click();
    platform::Event<> CloseNow;

    // What the form holds, for its view and its tests.
    const std::shared_ptr<vistrel::ChartController>& chart() const { return chart_; }
    TickSimulator* tickSimulator() const { return simulator_.get(); }
    const std::shared_ptr<vistrel::ChartRegion>& priceRegion() const { return priceRegion_; }
    const std::shared_ptr<vistrel::ChartRegion>& macdRegion() const { return macdRegion_; }
    const std::shared_ptr<vistrel::ChartRegion>& volumeRegion() const { return volumeRegion_; }
    const std::shared_ptr<vistrel::BarSeries>& priceBars() const { return priceBars_; }
    const std::shared_ptr<vistrel::DataPointSeries>& ma5Series() const { return ma5Series_; }
    const std::shared_ptr<vistrel::DataPointSeries>& ma13Series() const { return ma13Series_; }
    const std::shared_ptr<vistrel::DataPointSeries>& ma34Series() const { return ma34Series_; }
    const std::shared_ptr<vistrel::DataPointSeries>& macdSeries() const { return macdSeries_; }
    const std::shared_ptr<vistrel::DataPointSeries>& macdSignalSeries() const { return macdSignalSeries_; }
    const std::shared_ptr<vistrel::DataPointSeries>& macdHistSeries() const { return macdHistSeries_; }
    const std::shared_ptr<vistrel::DataPointSeries>& volumeSeries() const { return volumeSeries_; }
    const std::shared_ptr<vistrel::TextSeries>& barLabels() const { return barLabels_; }
    const std::optional<SwingLines>& swingLines() const { return swingLines_; }
    const vistrel::ChartText& clockText() const { return clockText_; }
    const vistrel::ChartText& tickCountText() const { return tickCountText_; }
    const vistrel::ChartText& startedHereText() const { return startedHere_; }
    const vistrel::ChartLine& arrow() const { return arrow_; }
    bool clockRunning() const;
    bool loading() const { return loading_; }

    // The style given to every fifth period's EMA(5) point.
    static std::shared_ptr<vistrel::DataPointStyle> fifthPeriodLook(const vistrel::DataPointStyle& base);

private:
    struct Settings {
        int32_t bars = 0;
        int32_t barLength = 0;
        platform::Date sessionStart{0.0};
        double startPrice = 0;
        double tickSize = 0;
        double minSwingTicks = 0;
    };
    std::optional<Settings> readSettings();
    void initialiseChart();
    void load(const Settings& s);
    void stopRunning();
    void clearHandles();
    platform::Date chartBarStart(platform::Date timestamp);
    void newBar(platform::Date barStart);
    void historicalBar(platform::Date timestamp, double open, double high, double low, double close, int32_t volume);
    void tickPrice(platform::Date timestamp, double price);
    void tickVolume(platform::Date timestamp, int32_t volume);
    void startIndicatorPeriod(platform::Date barStart);
    void updateIndicators(double price);
    void clockExpired();
    std::shared_ptr<vistrel::TextSeries> textOf(const std::shared_ptr<vistrel::ChartRegion>& region, int32_t layer,
                                                const std::shared_ptr<vistrel::TextStyle>& style, vistrel::ChartText& out);

    std::shared_ptr<vistrel::ChartController> chart_;
    vistrel::ChartModel& settings_;
    MessageSink message_;
    RandomSource random_;
    Clock clock_;

    int32_t barLength_ = 0;
    double tickSize_ = 0;
    vistrel::Period period_;
    std::shared_ptr<vistrel::ChartRegion> priceRegion_, volumeRegion_, macdRegion_;
    std::shared_ptr<vistrel::BarSeries> priceBars_;
    vistrel::ChartBar bar_;
    std::optional<platform::Date> barStartTime_;
    std::shared_ptr<vistrel::TextSeries> barLabels_;
    std::optional<vistrel::ChartText> barLabel_;
    std::shared_ptr<vistrel::DataPointSeries> ma5Series_, ma13Series_, ma34Series_;
    vistrel::DataPoint ma5Point_, ma13Point_, ma34Point_;
    std::unique_ptr<ExponentialMovingAverage> ma5_, ma13_, ma34_;
    std::shared_ptr<vistrel::DataPointSeries> macdSeries_, macdSignalSeries_, macdHistSeries_;
    vistrel::DataPoint macdPoint_, macdSignalPoint_, macdHistPoint_;
    std::unique_ptr<MACD> macd_;
    std::shared_ptr<vistrel::DataPointSeries> volumeSeries_;
    vistrel::DataPoint volumePoint_;
    int32_t prevCumVolume_ = 0;
    std::optional<SwingLines> swingLines_;
    std::shared_ptr<vistrel::TextSeries> clockSeries_, startedHereSeries_, tickCountSeries_;
    vistrel::ChartText clockText_, tickCountText_, startedHere_;
    std::shared_ptr<vistrel::LineSeries> arrowSeries_;
    vistrel::ChartLine arrow_;
    std::shared_ptr<chronel::IntervalTimer> clockTimer_;
    platform::Connection clockExpired_;
    std::unique_ptr<TickSimulator> simulator_;
    platform::Connection historicalBarConnection_, tickPriceConnection_, tickVolumeConnection_;

    // The last bar grouping read from the boxes that was usable: a box edited into something else after
    // Load leaves the grouping as it was.
    int32_t groupingLength_ = 1;
    platform::Date groupingSessionStart_{0.0};
    int32_t ma5LookPeriod_ = 0;
    bool suspendedByUs_ = false;
    bool loading_ = false;
    bool closePending_ = false;
};

} // namespace plotshow
