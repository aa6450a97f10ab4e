/*
 * Runs a form that plots simulated prices with moving averages, MACD, volume and swing lines. Load
 * checks the text boxes, builds the regions and series, connects to a new simulator and starts it.
 * Historical bars and live ticks then take a similar path: find the bar's start time, open a new
 * bar if it changed, and update the bar, label, swing lines and indicators. These steps share the
 * handles of the current period, which Clear drops. The chart must be initialised before each
 * load, because that creates the averages and holds drawing back until the history is in place.
 */
#include "programs/plotshow/ChartForm.h"

#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/ScopeGuard.h"
#include "platform/Variant.h"
#include "runtime/IntervalTimer.h"
#include "sessions/GlobalsClass.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartEnums.h"
#include "vistrel/ChartStyles.h"
#include "vistrel/LineSeries.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace plotshow {

namespace {

constexpr int32_t MinimumBars = 41; // Load marks the bar 40 periods back
// Well under a second, so that the hh:mm:ss text trails the clock by only about a quarter of a
// second.
constexpr int32_t ClockMillisecs = 250;

// Gives nothing for text that is not numeric, that fails to convert or that is not finite, so
// callers have a single failure to test for.
std::optional<double> number(const std::string& text) {
    const platform::Variant v(text);
    if (!platform::IsNumeric(v)) return std::nullopt;
    try {
        const double d = platform::CDbl(v);
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

// A number read as a whole number (ties to even), as long as it fits.
std::optional<int32_t> wholeNumber(const std::string& text) {
    const auto d = number(text);
    if (!d) return std::nullopt;
    // In the default rounding mode "2.5" gives 2 and "3.5" gives 4, so text with a fraction is
    // rounded rather than refused.
    const double r = std::nearbyint(*d);
    // The range is tested before the cast because converting an out-of-range double to int32_t is
    // undefined. Both limits are exact as doubles, so the comparison loses nothing.
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(r);
}

// A time of day, "hh:mm" or "hh:mm:ss".
std::optional<platform::Date> timeOfDay(const std::string& text) {
    // Without a colon the text is refused before conversion, so a bare number such as "9" is not
    // taken for a time.
    if (text.find(':') == std::string::npos) return std::nullopt;
    try {
        const platform::Date d = platform::CDate(platform::Variant(text));
        // A time of day is a fraction of a day: 09:30 is 9.5 / 24, about 0.396. A value outside 0
        // to 1 carries whole days as well and is refused.
        if (d.days < 0.0 || d.days >= 1.0) return std::nullopt;
        return d;
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

// Leaves out untouched when the value is empty, so callers must test the result before they use
// out.
template <class T> bool has(const platform::Variant& v, T& out) {
    if (v.isEmpty()) return false;
    out = platform::CDbl(v);
    return true;
}

} // namespace

// Only fills in the boxes and captions; the chart itself is first set up in Form_Load. The default
// texts all lie within the limits that readSettings checks.
ChartForm::ChartForm(std::shared_ptr<vistrel::ChartController> chart, vistrel::ChartModel& settings,
                     MessageSink message, RandomSource random, Clock clock)
    : chart_(std::move(chart)), settings_(settings), message_(std::move(message)), random_(std::move(random)),
      clock_(std::move(clock)) {
    InitialNumBarsText.Text("150");
    BarLengthText.Text("1");
    SessionStartTimeText.Text("09:30");
    SessionEndTimeText.Text("16:00");
    StartPriceText.Text("1145");
    TickSizeText.Text("0.25");
    MinSwingTicksText.Text("20");
    Label1.Text("Start price");
    Label2.Text("Tick size");
    Label3.Text("Initial number of bars");
    Label4.Text("Bar length (minutes)");
    Label5.Text("Min swing size (ticks)");
    Label6.Text("Session start time");
    Label7.Text("Session end time");
    LoadButton.Text("Load");
    ClearButton.Text("Clear");
}

// The timer and simulator callbacks capture this form, so both sources are stopped before its
// members go away.
ChartForm::~ChartForm() {
    stopRunning();
}

void ChartForm::Form_Load() {
    initialiseChart();
}

// Runs when the form loads, after Clear and after a failed load. It leaves drawing suspended, and
// load lifts that once the chart has its history.
void ChartForm::initialiseChart() {
    settings_.Autoscroll(true);
    settings_.twipsPerBar(150);
    // Room right of the newest bar for the texts that stand beside it ("Started here").
    settings_.rightMarginPeriods(10);
    // One suspension of ours at a time: Clear before any Load would otherwise nest a second one that the
    // next Load never ends.
    if (!suspendedByUs_) {
        chart_->suspendDrawing(true);
        suspendedByUs_ = true;
    }
    chart_->showHorizontalScrollBar(true);
    settings_.AllowHorizontalMouseScrolling(true);
    settings_.AllowVerticalMouseScrolling(true);

    auto style = chart_->defaultRegionStyle();
    style->autoscale(true);
    style->backColor(White);
    style->gridColor(Silver);
    style->gridlineSpacingY(1.8);
    style->hasGrid(true);
    style->pointerStyle(vistrel::PointerCrosshairs);
    chart_->defaultRegionStyle(style);

    // New objects each time, so no values carry over from an earlier chart. They must exist before
    // load starts the simulator, whose bars are fed straight into them.
    ma5_ = std::make_unique<ExponentialMovingAverage>();
    ma5_->periods(5);
    ma13_ = std::make_unique<ExponentialMovingAverage>();
    ma13_->periods(13);
    ma34_ = std::make_unique<ExponentialMovingAverage>();
    ma34_->periods(34);
    macd_ = std::make_unique<MACD>();
    // The title that load gives the MACD region spells out these three periods, so change both
    // together.
    macd_->ShortPeriods(12);
    macd_->LongPeriods(24);
    macd_->SignalPeriods(5);
}

// Checks the boxes one after another and stops at the first bad one, reporting just that one
// through message_. It touches neither the chart nor the form's fields, so a refusal leaves
// everything as it was.
std::optional<ChartForm::Settings> ChartForm::readSettings() {
    Settings s;
    const auto refuse = [this](const std::string& text) {
        message_(text);
        return std::nullopt;
    };
    const auto bars = wholeNumber(InitialNumBarsText.Text());
    // The test sees the rounded number: "40.6" becomes 41 and passes, while "40.5" becomes 40 and
    // is refused.
    if (!bars || *bars < MinimumBars)
        return refuse("Initial number of bars must be a whole number of at least 41: \"" + InitialNumBarsText.Text() +
                      "\"");
    s.bars = *bars;
    const auto length = wholeNumber(BarLengthText.Text());
    // 1440 minutes make one whole day, the longest bar accepted. chartBarStart applies the same
    // limits to later edits.
    if (!length || *length < 1 || *length > 1440)
        return refuse("Bar length (minutes) must be a whole number from 1 to 1440: \"" + BarLengthText.Text() + "\"");
    s.barLength = *length;
    const auto start = timeOfDay(SessionStartTimeText.Text());
    if (!start)
        return refuse("Session start time must be a time of day, hh:mm: \"" + SessionStartTimeText.Text() + "\"");
    s.sessionStart = *start;
    const auto price = number(StartPriceText.Text());
    // Both markers are themselves excluded. The message gives the limits as literal numbers, so it
    // has to follow any change to the markers.
    if (!price || *price <= TickSimulator::LowestMarker || *price >= TickSimulator::HighestMarker)
        return refuse("Start price must be a number above 0 and below 999999: \"" + StartPriceText.Text() + "\"");
    s.startPrice = *price;
    const auto tick = number(TickSizeText.Text());
    if (!tick || *tick <= 0.0) return refuse("Tick size must be a number above 0: \"" + TickSizeText.Text() + "\"");
    s.tickSize = *tick;
    const auto swing = number(MinSwingTicksText.Text());
    // Zero is allowed here, unlike the tick size, and the value stays a double, so fractions of a
    // tick are kept.
    if (!swing || *swing < 0.0)
        return refuse("Min swing size (ticks) must be a number of 0 or more: \"" + MinSwingTicksText.Text() + "\"");
    s.minSwingTicks = *swing;
    return s;
}

// The settings are read before any button changes, so a refused text leaves Load ready to press.
// After a successful load the button stays disabled until Clear enables it again.
void ChartForm::LoadButton_Click() {
    if (!LoadButton.Enabled() || loading_) return;
    const auto s = readSettings();
    if (!s) return;
    loading_ = true;
    ClearButton.Enabled(false);
    LoadButton.Enabled(false);
    {
        // The guard also runs when an exception other than platform::Error leaves the block, so
        // loading_ cannot stay set and lock out Clear and closing.
        platform::ScopeGuard done([this] {
            loading_ = false;
            ClearButton.Enabled(true);
        });
        try {
            load(*s);
        } catch (const platform::Error& e) {
            // Nothing is left half running: the chart is cleared and Load may be pressed again.
            stopRunning();
            chart_->clearChart();
            clearHandles();
            initialiseChart(); // holds drawing back again unless Load's own hold is still open
            LoadButton.Enabled(true);
            message_("Load failed: " + e.description());
        }
    }
    // Completes a close that Form_Unload put off. It stands after the guarded block so that
    // loading_ is already false when CloseNow runs, whether the load succeeded or failed.
    if (closePending_) {
        closePending_ = false;
        stopRunning();
        CloseNow();
    }
}

// The order matters: the series come first because the simulator's handlers write to them, then
// the history, then the marks placed by the newest bars. Only after that is drawing resumed and
// the clock started.
void ChartForm::load(const Settings& s) {
    tickSize_ = s.tickSize;
    barLength_ = s.barLength;
    // These are the fallbacks that chartBarStart uses when a box is later edited into something
    // unusable.
    groupingLength_ = s.barLength;
    groupingSessionStart_ = s.sessionStart;
    chart_->setBarPeriod(barLength_, velmora::TimePeriodMinutes);

    priceRegion_ = chart_->addChartRegion(100, 25, nullptr, "");
    priceRegion_->setTitle("Randomly generated data", Blue, nullptr);
    priceRegion_->hasGridText(true);

    auto barStyle = chart_->defaultBarStyle();
    barStyle->barWidth(0.6F);
    barStyle->tailThickness(2);
    barStyle->barThickness(2);
    barStyle->displayMode(vistrel::BarDisplayModeBar);
    barStyle->solidUpBody(false);
    barStyle->outlineThickness(2);
    priceBars_ = priceRegion_->addBarSeries(vistrel::LayerDefault, 0, barStyle);

    auto clockStyle = chart_->defaultTextStyle();
    clockStyle->color(Black);
    clockStyle->box(true);
    clockStyle->boxFillStyle(vistrel::FillSolid);
    clockStyle->boxFillColor(White);
    clockStyle->boxOutlineColor(Black);
    clockStyle->boxOutlineStyle(vistrel::LineInsideSolid);
    clockStyle->boxThickness(1);
    clockSeries_ = textOf(priceRegion_, 250, clockStyle, clockText_);
    clockText_.position(priceRegion_->newPoint(90, 98, vistrel::CoordsRelative, vistrel::CoordsRelative));

    auto labelStyle = chart_->defaultTextStyle();
    labelStyle->box(true);
    labelStyle->boxThickness(1);
    labelStyle->boxOutlineStyle(vistrel::LineSolid);
    labelStyle->boxOutlineColor(Black);
    labelStyle->color(Red);
    labelStyle->includeInAutoscale(true);
    auto font = std::make_shared<vistrel::ChartFont>();
    font->name("Courier New");
    font->size(8);
    font->bold(true);
    font->italic(true);
    font->underline(false);
    labelStyle->font(font);
    // One series carries the labels of all the tenth periods; barLabel_ refers just to the label
    // of the current one.
    barLabels_ = priceRegion_->addTextSeries(245, 0, labelStyle);
    barLabel_.reset();

    auto ma5Style = chart_->defaultDataPointStyle();
    ma5Style->displayMode(vistrel::DataPointDisplayModePoint);
    ma5Style->lineThickness(5);
    ma5Style->pointStyle(vistrel::PointRound);
    ma5Style->color(Red);
    ma5Series_ = priceRegion_->addDataPointSeries(vistrel::LayerDefault, 0, ma5Style);
    auto ma13Style = chart_->defaultDataPointStyle();
    ma13Style->displayMode(vistrel::DataPointDisplayModeLine);
    ma13Style->color(Blue);
    ma13Style->lineThickness(1);
    ma13Style->lineStyle(vistrel::LineDot);
    ma13Series_ = priceRegion_->addDataPointSeries(vistrel::LayerDefault, 0, ma13Style);
    auto ma34Style = chart_->defaultDataPointStyle();
    ma34Style->displayMode(vistrel::DataPointDisplayModeSteppedLine);
    ma34Style->upColor(Green);
    ma34Style->downColor(Red);
    ma34Style->lineThickness(3);
    ma34Series_ = priceRegion_->addDataPointSeries(vistrel::LayerDefault, 0, ma34Style);

    auto swingStyle = chart_->defaultLineStyle();
    swingStyle->color(Red);
    swingStyle->thickness(1);
    swingStyle->arrowEndStyle(vistrel::ArrowFilled);
    swingStyle->arrowEndColor(Yellow);
    swingStyle->arrowEndLineColor(Blue);
    swingStyle->arrowStartStyle(vistrel::ArrowNone);
    swingStyle->lineStyle(vistrel::LineSolid);
    swingStyle->includeInAutoscale(true);
    // The minimum swing is given in ticks, with the tick size beside it. The default boxes, 20
    // ticks of 0.25, amount to 5 price points.
    swingLines_.emplace(priceRegion_, priceRegion_->addLineSeries(vistrel::LayerDefault, 0, swingStyle),
                        s.minSwingTicks, tickSize_);

    macdRegion_ = chart_->addChartRegion(20, 0, nullptr, "");
    macdRegion_->gridlineSpacingY(0.8);
    macdRegion_->setTitle("MACD (12, 24, 5)", Blue, nullptr);
    auto histStyle = chart_->defaultDataPointStyle();
    histStyle->displayMode(vistrel::DataPointDisplayModeHistogram);
    histStyle->upColor(Green);
    histStyle->downColor(Magenta);
    macdHistSeries_ = macdRegion_->addDataPointSeries(10, 0, histStyle);
    auto macdStyle = chart_->defaultDataPointStyle();
    macdStyle->displayMode(vistrel::DataPointDisplayModeLine);
    macdStyle->color(Blue);
    macdSeries_ = macdRegion_->addDataPointSeries(11, 0, macdStyle);
    auto signalStyle = chart_->defaultDataPointStyle();
    signalStyle->displayMode(vistrel::DataPointDisplayModeLine);
    signalStyle->color(Red);
    macdSignalSeries_ = macdRegion_->addDataPointSeries(12, 0, signalStyle);

    volumeRegion_ = chart_->addChartRegion(15, 0, nullptr, "");
    volumeRegion_->setTitle("Volume", Blue, nullptr);
    volumeRegion_->hasGridText(true);
    volumeRegion_->integerYScale(true);
    volumeRegion_->minimumHeight(10);
    volumeRegion_->gridlineSpacingY(0.8);
    auto volumeStyle = chart_->defaultDataPointStyle();
    volumeStyle->displayMode(vistrel::DataPointDisplayModeHistogram);
    volumeStyle->upColor(Green);
    volumeStyle->downColor(Red);
    volumeSeries_ = volumeRegion_->addDataPointSeries(vistrel::LayerDefault, 0, volumeStyle);

    // Starts the running total that historicalBar adds to and tickVolume subtracts from.
    prevCumVolume_ = 0;

    // The handlers are connected and the properties set before StartSimulation, so the history
    // already reaches this form. The code further down reads bar_ and period_, so it relies on the
    // historical bars having arrived when that call returns.
    simulator_ = std::make_unique<TickSimulator>(random_, clock_);
    historicalBarConnection_ = simulator_->HistoricalBar.connect(
        [this](platform::Date t, double o, double h, double l, double c, int32_t v) { historicalBar(t, o, h, l, c, v); });
    tickPriceConnection_ = simulator_->TickPrice.connect([this](platform::Date t, double p) { tickPrice(t, p); });
    tickVolumeConnection_ = simulator_->TickVolume.connect([this](platform::Date t, int32_t v) { tickVolume(t, v); });
    simulator_->StartPrice(s.startPrice);
    simulator_->TickSize(tickSize_);
    simulator_->BarLength(barLength_);
    simulator_->StartSimulation(s.bars);

    auto startedStyle = chart_->defaultTextStyle();
    startedStyle->color(Red);
    startedStyle->box(true);
    startedStyle->boxFillStyle(vistrel::FillSolid);
    startedStyle->boxFillColor(Green);
    startedStyle->boxOutlineColor(Blue);
    startedStyle->boxOutlineStyle(vistrel::LineInsideSolid);
    startedStyle->boxThickness(1);
    startedStyle->includeInAutoscale(true);
    startedHereSeries_ = textOf(priceRegion_, vistrel::LayerDefault, startedStyle, startedHere_);
    startedHere_.text("Started here");
    // Pins the text to the newest bar as it stands now; the numbers are read once, so later ticks
    // do not move it.
    startedHere_.position(
        priceRegion_->newPoint(bar_.periodNumber(), bar_.highValue(), vistrel::CoordsLogical, vistrel::CoordsLogical));
    startedHere_.offset(priceRegion_->newDimension(0, 0.4));

    auto arrowStyle = chart_->defaultLineStyle();
    arrowStyle->color(Magenta);
    arrowStyle->arrowEndStyle(vistrel::ArrowFilled);
    arrowStyle->includeInAutoscale(true);
    arrowStyle->flag(true);
    arrowSeries_ = priceRegion_->addLineSeries(vistrel::LayerDefault, 0, arrowStyle);
    arrow_ = arrowSeries_->add(0, nullptr);
    // With p at 150 the arrow starts 20 ticks above the high of period 110 and ends at the high of
    // period 145. MinimumBars exists so that the bar at p - 40 can be found.
    const int32_t p = period_.periodNumber();
    const double h1 = priceBars_->item(p - 40).highValue();
    const double h2 = priceBars_->item(p - 5).highValue();
    arrow_.point1(priceRegion_->newPoint(p - 40, h1 + 20 * tickSize_, vistrel::CoordsLogical, vistrel::CoordsLogical));
    arrow_.point2(priceRegion_->newPoint(p - 5, h2, vistrel::CoordsLogical, vistrel::CoordsLogical));

    // Ends the hold taken in initialiseChart. The flag is cleared with it, so the next
    // initialisation suspends drawing again.
    chart_->suspendDrawing(false);
    suspendedByUs_ = false;

    auto countStyle = chart_->defaultTextStyle();
    countStyle->color(White);
    countStyle->box(true);
    countStyle->boxFillStyle(vistrel::FillSolid);
    countStyle->boxFillColor(Black);
    countStyle->boxOutlineColor(Black);
    countStyle->boxOutlineStyle(vistrel::LineSolid);
    countStyle->boxThickness(1);
    tickCountSeries_ = textOf(priceRegion_, vistrel::LayerDefault, countStyle, tickCountText_);
    tickCountText_.position(priceRegion_->newPoint(5, 90, vistrel::CoordsRelative, vistrel::CoordsRelative));

    clockTimer_ = chronel::createIntervalTimer(ClockMillisecs, chronel::ExpiryTimeUnitMilliseconds, ClockMillisecs, false);
    // Connected before the timer starts so that the first expiry is not missed. The returned
    // connection is kept for clearHandles to cut.
    clockExpired_ = clockTimer_->TimerExpired.connect([this] { clockExpired(); });
    clockTimer_->StartTimer();
}

// The series is returned and its single text is handed back through out, since callers go on to
// position and rewrite that text.
std::shared_ptr<vistrel::TextSeries> ChartForm::textOf(const std::shared_ptr<vistrel::ChartRegion>& region,
                                                       int32_t layer, const std::shared_ptr<vistrel::TextStyle>& style,
                                                       vistrel::ChartText& out) {
    // A text with a look of its own: the one text of a series with that style.
    auto series = region->addTextSeries(layer, 0, style);
    out = series->add(0, nullptr);
    return series;
}

// Also false when there is no timer at all, as before the first Load or after Clear.
bool ChartForm::clockRunning() const {
    return clockTimer_ && clockTimer_->State() == chronel::TimerRunning;
}

// Stops both sources but keeps the objects. The null checks allow a call before any Load, and a
// close followed by destruction calls it twice.
void ChartForm::stopRunning() {
    if (clockTimer_) clockTimer_->StopTimer();
    if (simulator_) simulator_->StopSimulation();
}

// Called once the sources are stopped and the chart is cleared, since these handles refer to
// things that were on that chart. The connections are cut before their timer and simulator are
// released.
void ChartForm::clearHandles() {
    clockExpired_.disconnect();
    clockTimer_.reset();
    historicalBarConnection_.disconnect();
    tickPriceConnection_.disconnect();
    tickVolumeConnection_.disconnect();
    simulator_.reset();
    priceRegion_.reset();
    volumeRegion_.reset();
    macdRegion_.reset();
    priceBars_.reset();
    bar_ = {};
    period_ = {};
    // With no start time held, the first bar of the next load counts as new whatever its time.
    barStartTime_.reset();
    barLabels_.reset();
    barLabel_.reset();
    ma5Series_.reset();
    ma13Series_.reset();
    ma34Series_.reset();
    ma5Point_ = ma13Point_ = ma34Point_ = {};
    macdSeries_.reset();
    macdSignalSeries_.reset();
    macdHistSeries_.reset();
    macdPoint_ = macdSignalPoint_ = macdHistPoint_ = {};
    volumeSeries_.reset();
    volumePoint_ = {};
    swingLines_.reset();
    clockSeries_.reset();
    startedHereSeries_.reset();
    tickCountSeries_.reset();
    arrowSeries_.reset();
    clockText_ = tickCountText_ = startedHere_ = {};
    arrow_ = {};
    // Otherwise a new chart that reaches the same period number would miss its fifth-period look.
    ma5LookPeriod_ = 0;
}

void ChartForm::ClearButton_Click() {
    if (!ClearButton.Enabled() || loading_) return;
    stopRunning();
    chart_->clearChart();
    clearHandles();
    initialiseChart();
    LoadButton.Enabled(true);
}

// Returning false refuses the close for now. During a load the request is only noted, and
// LoadButton_Click carries it out when the load ends.
bool ChartForm::Form_Unload() {
    if (loading_) {
        closePending_ = true;
        return false;
    }
    stopRunning();
    return true;
}

void ChartForm::Form_Resize(int32_t innerWidth, int32_t innerHeight) {
    // Moved first, because the chart's height is measured from the new top of BasePicture. With an
    // inner height of 6000, a BasePicture height of 1500 and Chart1 at 0, the chart gets 4500.
    BasePicture.Move(0, innerHeight - BasePicture.Height(), innerWidth, BasePicture.Height());
    const int32_t height = BasePicture.Top() - Chart1.Top();
    // A window too short for both gives a negative height; the chart then keeps its old height and
    // only follows the width.
    if (height >= 0 && height != Chart1.Height()) Chart1.Move(Chart1.Left(), Chart1.Top(), innerWidth, height);
    else if (innerWidth != Chart1.Width()) Chart1.Move(Chart1.Left(), Chart1.Top(), innerWidth, Chart1.Height());
}

// An edit here changes the grouping only. The simulator keeps the bar length it got in load, so
// after an edit from 1 to 5 several of its bars can share one chart bar.
platform::Date ChartForm::chartBarStart(platform::Date timestamp) {
    // The boxes are read afresh at every bar and tick; one edited into something unusable leaves the
    // grouping as it last was.
    const auto length = wholeNumber(BarLengthText.Text());
    if (length && *length >= 1 && *length <= 1440) groupingLength_ = *length;
    if (const auto start = timeOfDay(SessionStartTimeText.Text())) groupingSessionStart_ = *start;
    return periodix::BarStartTime(timestamp, groupingLength_, velmora::TimePeriodMinutes, groupingSessionStart_);
}

// Sets the start time, bar and period together, so that the three always describe the same period.
// Volume and indicator points are left to the callers.
void ChartForm::newBar(platform::Date barStart) {
    barStartTime_ = barStart;
    bar_ = priceBars_->add(barStart, 0, nullptr);
    period_ = chart_->periods()->item(barStart);
}

void ChartForm::historicalBar(platform::Date timestamp, double open, double high, double low, double close,
                              int32_t volume) {
    const platform::Date b = chartBarStart(timestamp);
    // Start times are compared exactly, which works because both come from the same calculation in
    // chartBarStart.
    const bool fresh = !barStartTime_ || barStartTime_->days != b.days;
    if (fresh) {
        newBar(b);
        // Lets go of the previous bar's label so that the next tenth period gets one of its own.
        barLabel_.reset();
    }
    // The open goes in first and the close last, so that the bar's own open and close come out
    // right.
    bar_.tick(open);
    bar_.tick(high);
    bar_.tick(low);
    bar_.tick(close);
    const int32_t n = period_.periodNumber();
    if (n % 10 == 0) {
        bar_.color(Blue);
        // The label of the period; live ticks in this period take it over rather than add a second.
        if (!barLabel_) {
            barLabel_ = barLabels_->add(0, nullptr);
            barLabel_->text(std::to_string(n));
            barLabel_->offset(priceRegion_->newDimension(0, -0.3));
        }
        // Set again on each call because the low may have dropped since the label was made.
        barLabel_->position(priceRegion_->newPoint(n, bar_.lowValue(), vistrel::CoordsLogical, vistrel::CoordsLogical));
    }
    swingLines_->update(n, open);
    // The path inside the bar is assumed, as swings depend on order. A falling bar goes open,
    // high, low, close and the others go open, low, high, close: 100, 98, 103, 102 for a bar that
    // opens at 100 and closes at 102.
    if (open > close) {
        swingLines_->update(n, high);
        swingLines_->update(n, low);
    } else {
        swingLines_->update(n, low);
        swingLines_->update(n, high);
    }
    swingLines_->update(n, close);
    volumePoint_ = volumeSeries_->add(b, 0, nullptr);
    // Volumes of 100 and 150 leave 250 here, so a first live total of 260 counts as 10.
    prevCumVolume_ += volume;
    volumePoint_.value(volume);
    startIndicatorPeriod(b);
    updateIndicators(close);
}

// The first tick of a new bar opens the bar, its volume point and the indicator period before the
// price is applied, so that the price lands in the new period.
void ChartForm::tickPrice(platform::Date timestamp, double price) {
    const platform::Date b = chartBarStart(timestamp);
    if (!barStartTime_ || barStartTime_->days != b.days) {
        newBar(b);
        volumePoint_ = volumeSeries_->add(b, 0, nullptr);
        startIndicatorPeriod(b);
    }
    bar_.tick(price);
    updateIndicators(price);
    swingLines_->update(bar_.periodNumber(), price);
    const int32_t n = period_.periodNumber();
    if (n % 10 != 0) {
        // Dropping the handle here means that a tick in period 151 releases the label of 150, and
        // period 160 then makes its own.
        barLabel_.reset();
    } else {
        bar_.color(Blue);
        if (!barLabel_) {
            barLabel_ = barLabels_->add(0, nullptr);
            barLabel_->text(std::to_string(n));
            barLabel_->offset(priceRegion_->newDimension(0, -0.3));
        }
        barLabel_->position(
            priceRegion_->newPoint(bar_.periodNumber(), bar_.lowValue(), vistrel::CoordsLogical, vistrel::CoordsLogical));
    }
    tickCountText_.text("Tick count: " + std::to_string(simulator_->TickCount()));
}

void ChartForm::tickVolume(platform::Date /*timestamp*/, int32_t volume) {
    // The incoming volume is a running total, so only its growth is added: a point at 40 with
    // totals going from 1000 to 1012 becomes 52. The timestamp is not looked at, so tickPrice must
    // already have opened the point of a new bar.
    volumePoint_.value(volumePoint_.value() + volume - prevCumVolume_);
    prevCumVolume_ = volume;
}

// Moves each average into a new period and adds a point only where a value already exists. Until
// then the handle stays invalid, and updateIndicators skips it.
void ChartForm::startIndicatorPeriod(platform::Date barStart) {
    const auto start = [&](ExponentialMovingAverage& average, const std::shared_ptr<vistrel::DataPointSeries>& series,
                           vistrel::DataPoint& point) {
        average.newPeriod();
        if (!average.maValue().isEmpty()) point = series->add(barStart, 0, nullptr);
    };
    start(*ma5_, ma5Series_, ma5Point_);
    start(*ma13_, ma13Series_, ma13Point_);
    start(*ma34_, ma34Series_, ma34Point_);
    macd_->newPeriod();
    if (!macd_->MACDValue().isEmpty()) macdPoint_ = macdSeries_->add(barStart, 0, nullptr);
    if (!macd_->MACDSignalValue().isEmpty()) macdSignalPoint_ = macdSignalSeries_->add(barStart, 0, nullptr);
    if (!macd_->MACDHistValue().isEmpty()) macdHistPoint_ = macdHistSeries_->add(barStart, 0, nullptr);
}

std::shared_ptr<vistrel::DataPointStyle> ChartForm::fifthPeriodLook(const vistrel::DataPointStyle& base) {
    // Works on a clone so that the series' own style, and with it the look of the other points,
    // stays as it is.
    auto look = base.clone();
    look->color(Green);
    look->upColor(Magenta);
    look->downColor(Magenta);
    look->lineThickness(8);
    look->pointStyle(vistrel::PointRound);
    return look;
}

// Feeds one price to each indicator and then writes the result to its current point. Historical
// bars pass only their close, live ticks pass every price. An empty value or an invalid point is
// skipped.
void ChartForm::updateIndicators(double price) {
    double v = 0;
    ma5_->datavalue(price);
    if (has(ma5_->maValue(), v) && ma5Point_.valid()) ma5Point_.value(v);
    const int32_t n = period_.periodNumber();
    // The point must belong to this very period; an older handle would otherwise lead to a
    // fifth-period look without a value of its own.
    if (n % 5 == 0 && ma5Point_.valid() && ma5Point_.periodNumber() == n && ma5LookPeriod_ != n) {
        // Once a period: every tick of the period passes here.
        ma5LookPeriod_ = n;
        ma5Series_->add(*barStartTime_, 0, fifthPeriodLook(*ma5Series_->style()));
    }
    ma13_->datavalue(price);
    if (has(ma13_->maValue(), v) && ma13Point_.valid()) ma13Point_.value(v);
    ma34_->datavalue(price);
    if (has(ma34_->maValue(), v) && ma34Point_.valid()) ma34Point_.value(v);
    macd_->datavalue(price);
    if (has(macd_->MACDValue(), v) && macdPoint_.valid()) macdPoint_.value(v);
    if (has(macd_->MACDSignalValue(), v) && macdSignalPoint_.valid()) macdSignalPoint_.value(v);
    if (has(macd_->MACDHistValue(), v) && macdHistPoint_.valid()) macdHistPoint_.value(v);
}

void ChartForm::clockExpired() {
    // The text is invalid until load creates it and again after Clear, and an expiry at such a
    // time does nothing.
    if (clockText_.valid()) clockText_.text(platform::FormatDate(clock_(), "hh:mm:ss"));
}

} // namespace plotshow
