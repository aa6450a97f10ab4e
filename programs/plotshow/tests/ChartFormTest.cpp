/*
 * Drives the chart form without a window: a recording chart logs the calls made on it, a seeded
 * generator feeds the simulated market, and time moves only when a test advances the loop. A
 * second simulator with the same seed and clock yields the bars that Load should have drawn, and
 * the averages are recomputed from their closes. The tests press Load and Clear through the form's
 * handlers, then read the model, the log and the collected messages. The cases cover history, live
 * ticks, the running clock, refused input, a close requested during Load, and resizing.
 */
#include "programs/plotshow/ChartForm.h"

#include "platform/Format.h"
#include "programs/plotshow/tests/Draws.h"
#include "testing/ThreadState.h"
#include "testing/fakes/RecordingChart.h"
#include "vistrel/LineSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace plotshow;
using namespace plotshow::testing;

namespace {

// Shared by the form's simulator and the one in expectedBars: with two different seeds the walks
// would differ and the exact comparisons of bars would fail.
constexpr uint64_t Seed = 20260302;

// The arguments of one HistoricalBar event. In a vector of these, index i holds period i + 1, so
// bars[149] is period 150.
struct Bar {
    platform::Date time;
    double open, high, low, close;
    int32_t volume;
};

class ChartFormTest : public testsupport::ThreadStateTest {
protected:
    // A Monday, 10:17:23.5: the history's last bar is the one of 10:17.
    ChartFormTest() : ThreadStateTest(platform::makeDate(2026, 3, 2, 10, 17, 23) + 0.5 / 86400.0) {
        // Made in the constructor's body, when chart, model and messages already exist. The
        // callback keeps the form's complaints in messages, where a test can compare their exact
        // wording.
        form = std::make_unique<ChartForm>(chart, *model, [this](const std::string& m) { messages.push_back(m); },
                                           seeded(Seed));
        form->Form_Load();
    }

    // The bars the form's simulator makes: the same source and clock give the same walk.
    std::vector<Bar> expectedBars(int32_t n = 150, int32_t length = 1) {
        // Takes the default clock, the event loop's, so the bars end at the same minute as the
        // form's only if this runs before the test advances time past that minute.
        TickSimulator s(seeded(Seed));
        std::vector<Bar> out;
        // Connected before StartSimulation, because the historical bars are all raised before that
        // call returns.
        auto c = s.HistoricalBar.connect([&](platform::Date t, double o, double h, double l, double cl, int32_t v) {
            out.push_back({t, o, h, l, cl, v});
        });
        // Price, tick size and bar length must equal what the form's boxes hold by default, or the
        // two walks part at the first bar.
        s.StartPrice(1145);
        s.TickSize(0.25);
        s.BarLength(length);
        s.StartSimulation(n);
        // StartSimulation also sets up the live ticks; without this stop they would be left to a
        // simulator that is about to be destroyed.
        s.StopSimulation();
        return out;
    }

    // Counts whole log entries that are equal to the text, not ones that contain it, so a trailing
    // blank in an expected call counts.
    size_t logged(const std::string& call) const {
        const auto& log = *chart->log();
        return static_cast<size_t>(std::count(log.begin(), log.end(), call));
    }
    // Position of the first equal entry, used to compare the order of calls. A call that was not
    // logged gives the log's size, a position after every logged one.
    ptrdiff_t firstAt(const std::string& call) const {
        const auto& log = *chart->log();
        return std::find(log.begin(), log.end(), call) - log.begin();
    }

    // The order of these members matters: chart is built from model, and form, declared last, is
    // destroyed first, while the chart and the messages vector its callback writes to are still
    // alive.
    std::shared_ptr<vistrel::ChartModel> model = std::make_shared<vistrel::ChartModel>();
    std::shared_ptr<testsupport::RecordingChartController> chart =
        std::make_shared<testsupport::RecordingChartController>(model);
    std::vector<std::string> messages;
    std::unique_ptr<ChartForm> form;
};

// Compares one Load of 150 bars with the independent walk. Prices must match exactly, since both
// simulators do the same arithmetic on the same draws; the averages are computed by separate code
// and get a tolerance of 1e-9.
TEST_F(ChartFormTest, LoadDrawsTheHistoryInOneGo) {
    EXPECT_EQ(std::string(ChartForm::Caption), "Vistrel Demo Version 2.5");
    const std::vector<Bar> bars = expectedBars();
    ASSERT_EQ(bars.size(), 150u);
    form->LoadButton_Click();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(form->LoadButton.Enabled());
    EXPECT_TRUE(form->ClearButton.Enabled());

    // Drawing is held back from the form's start through the history and let go once.
    EXPECT_EQ(logged("suspendDrawing True"), 1u);
    EXPECT_EQ(logged("suspendDrawing False"), 1u);
    // The first bar's period must be asked for after the hold begins and the last bar's before it
    // ends, which puts the whole history inside the one hold.
    EXPECT_LT(firstAt("suspendDrawing True"), firstAt("periods.item " + testsupport::chartNumber(bars[0].time)));
    EXPECT_GT(firstAt("suspendDrawing False"), firstAt("periods.item " + testsupport::chartNumber(bars[149].time)));
    EXPECT_FALSE(model->suspendDrawing());
    for (const char* call : {"addChartRegion 100 25 none ", "addChartRegion 20 0 none ", "addChartRegion 15 0 none ",
                             ".setTitle Randomly generated data 16711680 none", ".setTitle MACD (12, 24, 5) 16711680 none",
                             ".setTitle Volume 16711680 none", "setBarPeriod 1 2"})
        EXPECT_EQ(logged(call), 1u) << call;
    ASSERT_EQ(model->regions().size(), 3u);

    // 150 bars, periods 1 to 150, the last the bar of the current minute.
    const auto& price = *form->priceBars();
    ASSERT_EQ(model->periods()->count(), 150);
    EXPECT_EQ(price.firstPeriod(), 1);
    EXPECT_EQ(price.lastPeriod(), 150);
    // The present, 10:17:23.5, must map to the period that starts at 10:17:00. Timestamps are in
    // days, so 1e-9 allows under a tenth of a millisecond.
    EXPECT_NEAR(model->periods()->item(loop.now()).timestamp().days, platform::makeDate(2026, 3, 2, 10, 17).days,
                1e-9);
    std::vector<double> closes;
    for (int32_t n = 1; n <= 150; ++n) {
        // Periods count from 1 and the vector from 0, hence n - 1.
        const Bar& b = bars[static_cast<size_t>(n - 1)];
        const vistrel::BarRecord& r = *price.record(n);
        ASSERT_EQ(r.open, b.open) << n;
        ASSERT_EQ(r.high, b.high) << n;
        ASSERT_EQ(r.low, b.low) << n;
        ASSERT_EQ(r.close, b.close) << n;
        EXPECT_EQ(r.color, n % 10 == 0 ? Blue : vistrel::NoColor) << n;
        EXPECT_EQ(form->volumeSeries()->record(n)->value, b.volume) << n;
        closes.push_back(b.close);
    }

    // Periods 10, 20 ... 150 labelled with their number below their low.
    const auto& labels = form->barLabels()->records();
    ASSERT_EQ(labels.size(), 15u);
    for (size_t i = 0; i < labels.size(); ++i) {
        const int32_t n = static_cast<int32_t>(10 * (i + 1));
        EXPECT_EQ(labels[i].text, std::to_string(n));
        EXPECT_EQ(labels[i].position.x(), n);
        EXPECT_EQ(labels[i].position.y(), price.record(n)->low);
        ASSERT_TRUE(labels[i].offset);
        EXPECT_EQ(labels[i].offset->x(), 0);
        EXPECT_EQ(labels[i].offset->y(), -0.3);
    }

    // The averages from bars 5, 13 and 34, the MACD from 24, its signal and histogram from 29, each the
    // formulas recomputed from the closes.
    const struct {
        const vistrel::DataPointSeries* series;
        int32_t first;
        std::vector<double> expected; // by bar, from 1
    } lines[] = {{form->ma5Series().get(), 5, ema(closes, 5)},
                 {form->ma13Series().get(), 13, ema(closes, 13)},
                 {form->ma34Series().get(), 34, ema(closes, 34)}};
    // ema gives a value for every bar from the first, while the series begin only at bar 5, 13 or
    // 34. The recomputation therefore starts at bar 1 and just the published part is compared.
    for (const auto& l : lines) {
        EXPECT_EQ(l.series->firstPeriod(), l.first);
        EXPECT_EQ(l.series->lastPeriod(), 150);
        for (int32_t n = l.first; n <= 150; ++n)
            ASSERT_NEAR(l.series->record(n)->value, l.expected[static_cast<size_t>(n - 1)], 1e-9) << n;
    }
    const auto shortLine = ema(closes, 12);
    const auto longLine = ema(closes, 24);
    std::vector<double> macd;
    // Index 23 is bar 24, the first with a long average. The signal is averaged over this
    // shortened list, so its start value is the MACD of bar 24, not of bar 1.
    for (size_t i = 23; i < closes.size(); ++i)
        macd.push_back(shortLine[i] - longLine[i]);
    const auto signal = ema(macd, 5);
    EXPECT_EQ(form->macdSeries()->firstPeriod(), 24);
    EXPECT_EQ(form->macdSignalSeries()->firstPeriod(), 29);
    EXPECT_EQ(form->macdHistSeries()->firstPeriod(), 29);
    for (int32_t n = 24; n <= 150; ++n) {
        // Index into macd and signal, which both begin at bar 24: bar 29, the first with a
        // published signal, is k = 5.
        const size_t k = static_cast<size_t>(n - 24);
        ASSERT_NEAR(form->macdSeries()->record(n)->value, macd[k], 1e-9) << n;
        if (n >= 29) {
            ASSERT_NEAR(form->macdSignalSeries()->record(n)->value, signal[k], 1e-9) << n;
            ASSERT_NEAR(form->macdHistSeries()->record(n)->value, macd[k] - signal[k], 1e-9) << n;
        }
    }
    // Every fifth period's EMA(5) point has a look of its own.
    EXPECT_NE(form->ma5Series()->record(10)->style, 0u);
    EXPECT_EQ(form->ma5Series()->record(11)->style, 0u);
    EXPECT_EQ(form->ma5Series()->styleOf(*form->ma5Series()->record(10)).color(), Green);

    // "Started here" above the last bar's high; the magenta line from 20 ticks above the high 40 bars back
    // to the high 5 bars back.
    const vistrel::ChartText& started = form->startedHereText();
    EXPECT_EQ(started.text(), "Started here");
    EXPECT_EQ(started.position(), vistrel::ChartPoint(150, bars[149].high, 0, 0));
    ASSERT_TRUE(started.offset());
    EXPECT_EQ(started.offset()->y(), 0.4);
    EXPECT_EQ(form->arrow().color(), Magenta);
    // 150 - 40 = 110, whose bar is at index 109, and 20 ticks of 0.25 put the point 5.0 above that
    // bar's high.
    EXPECT_EQ(form->arrow().point1(), vistrel::ChartPoint(110, bars[109].high + 20 * 0.25, 0, 0));
    EXPECT_EQ(form->arrow().point2(), vistrel::ChartPoint(145, bars[144].high, 0, 0));
    EXPECT_EQ(form->tickCountText().text(), "");
    EXPECT_GT(form->swingLines()->lines()->count(), 3);
}

// Follows the market across a minute boundary: ticks within 10:17 must change period 150 in place,
// and the first one after 10:18:00 must open period 151 in the price, volume and indicator series
// alike.
TEST_F(ChartFormTest, LiveTicksMoveTheLastBarThenStartTheNext) {
    form->LoadButton_Click();
    const auto& price = *form->priceBars();
    // A copy, since the live ticks rewrite this same record; a reference would show the new values
    // and leave nothing to compare with.
    const vistrel::BarRecord before = *price.record(150);
    const double volumeBefore = form->volumeSeries()->record(150)->value;
    const double ma5Before = form->ma5Series()->record(150)->value;
    double lastPrice = 0;
    int32_t lastVolume = 0;
    auto p = form->tickSimulator()->TickPrice.connect([&](platform::Date, double v) { lastPrice = v; });
    auto v = form->tickSimulator()->TickVolume.connect([&](platform::Date, int32_t c) { lastVolume = c; });

    loop.advance(5000); // 10:17:28.5
    EXPECT_EQ(form->tickSimulator()->TickCount(), 1);
    EXPECT_EQ(form->tickCountText().text(), "Tick count: 1");
    EXPECT_EQ(model->periods()->count(), 150);
    const vistrel::BarRecord& after = *price.record(150);
    EXPECT_EQ(after.close, lastPrice);
    EXPECT_EQ(after.high, std::max(before.high, lastPrice));
    EXPECT_EQ(after.low, std::min(before.low, lastPrice));
    EXPECT_GT(form->volumeSeries()->record(150)->value, volumeBefore);
    // A tick may leave the price where it was (20 of the 42 possible moves are 0), and then the
    // average has no reason to change.
    if (lastPrice != before.close) {
        EXPECT_NE(form->ma5Series()->record(150)->value, ma5Before);
    }
    // Period 150's label follows its low: the live ticks took over the history's label.
    ASSERT_EQ(form->barLabels()->records().size(), 15u);
    EXPECT_EQ(form->barLabels()->records().back().position.y(), after.low);

    // Into the next minute: bar 151, its volume the ticks' own, new indicator points.
    int32_t cumulativeAt151 = 0;
    // Small steps, so that the loop ends close to the tick that opens period 151. The cumulative
    // volume is saved before each step and so ends up as the total just before that tick's step.
    while (model->periods()->count() == 150) {
        cumulativeAt151 = lastVolume;
        loop.advance(100);
    }
    // TickVolume reports a running total that includes the history, so the new bar's own volume is
    // the difference of two totals.
    const int32_t firstOf151 = lastVolume - cumulativeAt151;
    ASSERT_EQ(model->periods()->count(), 151);
    EXPECT_EQ(price.record(151)->open, lastPrice);
    EXPECT_EQ(price.record(151)->close, lastPrice);
    EXPECT_EQ(form->volumeSeries()->record(151)->value, firstOf151);
    for (const auto* s : {form->ma5Series().get(), form->ma13Series().get(), form->ma34Series().get(),
                          form->macdSeries().get(), form->macdSignalSeries().get(), form->macdHistSeries().get()})
        EXPECT_EQ(s->lastPeriod(), 151);
    // Still 15, because only each tenth period is labelled: 151 gets none and the next would be
    // 160.
    EXPECT_EQ(form->barLabels()->records().size(), 15u);
    EXPECT_EQ(form->tickCountText().text(), "Tick count: " + std::to_string(form->tickSimulator()->TickCount()));
}

// Checks that Load starts the clock text and Clear stops it, and that a second Load builds
// everything again.
TEST_F(ChartFormTest, TheClockTicksOnlyBetweenLoadAndClear) {
    EXPECT_FALSE(form->clockRunning());
    loop.advance(1000);
    form->LoadButton_Click();
    EXPECT_TRUE(form->clockRunning());
    EXPECT_EQ(form->clockText().text(), "");
    // The readings fall at 10:17:24.75 and 10:17:25.75, away from a change of second, so a text
    // written shortly before still agrees with the present time.
    loop.advance(250);
    EXPECT_EQ(form->clockText().text(), platform::FormatDate(loop.now(), "hh:mm:ss"));
    const std::string first = form->clockText().text();
    loop.advance(1000);
    EXPECT_EQ(form->clockText().text(), platform::FormatDate(loop.now(), "hh:mm:ss"));
    EXPECT_NE(form->clockText().text(), first);

    form->ClearButton_Click();
    EXPECT_FALSE(form->clockRunning());
    EXPECT_FALSE(form->tickSimulator());
    EXPECT_TRUE(model->regions().empty());
    EXPECT_TRUE(form->LoadButton.Enabled());
    EXPECT_TRUE(model->suspendDrawing()); // held back again until the next Load
    // Longer than the 5 s before a first live tick and the 5001 ms that can separate two ticks, so
    // a timer still running would have fired by now.
    loop.advance(20'000);                 // no clock, no ticks after Clear

    // Load again: three regions from scratch, a new simulator from the start price.
    form->LoadButton_Click();
    EXPECT_EQ(model->regions().size(), 3u);
    EXPECT_EQ(model->periods()->count(), 150);
    EXPECT_EQ(form->tickSimulator()->TickCount(), 0);
    // The seeded source goes on from where the first load left it, so the new bars differ and only
    // a bound can be checked: one move is at most 4 ticks, here 1.0, from the start price.
    EXPECT_LE(std::abs(form->priceBars()->record(1)->open - 1145), 4 * 0.25);
    EXPECT_FALSE(model->suspendDrawing());
}

// The form already holds drawing back from its start. Clearing twice must not add further holds:
// only one is logged, and the single release in Load is enough to end it.
TEST_F(ChartFormTest, ClearBeforeAnyLoadLeavesNoHoldOnDrawing) {
    form->ClearButton_Click();
    form->ClearButton_Click();
    form->LoadButton_Click();
    EXPECT_FALSE(model->suspendDrawing());
    EXPECT_EQ(logged("suspendDrawing True"), 1u);
}

// The form reads the bar length again while ticks arrive. At 10:21:30, 51.5 minutes after 09:30,
// ten whole five-minute bars have passed, so the current one began at 10:20. Ticks are at most
// 5001 ms apart, so several have fallen after 10:21:00 and would have made a bar of their own
// under the one-minute grouping.
TEST_F(ChartFormTest, ABarLengthEditedAfterLoadGroupsTheLaterTicks) {
    form->LoadButton_Click();
    form->BarLengthText.Text("5");
    // Ticks until 10:21: they fall in the five-minute bar from 10:20 (counted from 09:30).
    while (loop.now().days < platform::makeDate(2026, 3, 2, 10, 21, 30).days)
        loop.advance(500);
    // The last bar is the one of 10:20; no bar of its own for 10:21.
    const auto tenTwenty = model->periods()->find(platform::makeDate(2026, 3, 2, 10, 20));
    ASSERT_TRUE(tenTwenty);
    EXPECT_EQ(form->priceBars()->lastPeriod(), tenTwenty->periodNumber());
    EXPECT_FALSE(model->periods()->find(platform::makeDate(2026, 3, 2, 10, 21)));
    EXPECT_EQ(form->tickSimulator()->BarLength(), 1); // the simulator keeps the length it was given
    form->BarLengthText.Text("x"); // unusable: the grouping stays as it was
    // Long enough for at least one more tick, which must be grouped while the box holds unusable
    // text.
    loop.advance(10'000);
    EXPECT_EQ(form->priceBars()->lastPeriod(), tenTwenty->periodNumber());
}

// Tries one bad box at a time. The smallest number of bars is 41 because the magenta line starts
// 40 bars before the last: with 41 bars that is period 1, with 40 there would be none.
TEST_F(ChartFormTest, LoadRefusesWhatItCannotUseAndBuildsNothing) {
    const struct {
        // A pointer to member, so that one loop can set, check and restore whichever box the row
        // names.
        uicommon::TextFieldModel ChartForm::*box;
        const char* text;
        const char* message;
    } cases[] = {
        {&ChartForm::InitialNumBarsText, "x", "Initial number of bars must be a whole number of at least 41: \"x\""},
        {&ChartForm::InitialNumBarsText, "40", "Initial number of bars must be a whole number of at least 41: \"40\""},
        {&ChartForm::BarLengthText, "0", "Bar length (minutes) must be a whole number from 1 to 1440: \"0\""},
        {&ChartForm::BarLengthText, "1.5x", "Bar length (minutes) must be a whole number from 1 to 1440: \"1.5x\""},
        {&ChartForm::TickSizeText, "a", "Tick size must be a number above 0: \"a\""},
        {&ChartForm::SessionStartTimeText, "25:00", "Session start time must be a time of day, hh:mm: \"25:00\""},
        {&ChartForm::StartPriceText, "-5", "Start price must be a number above 0 and below 999999: \"-5\""},
        {&ChartForm::MinSwingTicksText, "-1", "Min swing size (ticks) must be a number of 0 or more: \"-1\""},
    };
    for (const auto& c : cases) {
        ChartForm& f = *form;
        // Put back at the end of the round, so that the next case is refused for its own box
        // alone.
        const std::string kept = (f.*c.box).Text();
        (f.*c.box).Text(c.text);
        messages.clear();
        // Emptied just before the click: anything in it afterwards was done by the refused Load,
        // which must not touch the chart at all.
        chart->log()->clear();
        f.LoadButton_Click();
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.text;
        EXPECT_TRUE(model->regions().empty()) << c.text;
        EXPECT_TRUE(chart->log()->empty()) << c.text;
        EXPECT_FALSE(f.tickSimulator()) << c.text;
        EXPECT_TRUE(f.LoadButton.Enabled()) << c.text;
        (f.*c.box).Text(kept);
    }
    form->LoadButton_Click(); // the defaults load
    EXPECT_EQ(model->regions().size(), 3u);
}

// Re-enters the form in the middle of Load. The posted function runs when the simulator lets the
// loop work after the 50th bar; there Clear must do nothing and Form_Unload must refuse, and
// CloseNow follows once Load has finished.
TEST_F(ChartFormTest, ClearIsDisabledDuringLoadAndACloseWaitsForIt) {
    int cleared = 0, closes = 0;
    // Starts as true so that the check below fails if the posted function never runs.
    bool closedAtOnce = true;
    std::vector<bool> clearEnabled;
    auto c = form->CloseNow.connect([&] { ++closes; });
    // Run by the event loop while the history is made (after the 50th bar).
    loop.post([&] {
        clearEnabled.push_back(form->ClearButton.Enabled());
        const size_t regions = model->regions().size();
        form->ClearButton_Click();
        cleared += model->regions().size() != regions;
        closedAtOnce = form->Form_Unload();
    });
    form->LoadButton_Click();
    // One entry proves both that the function ran, exactly once, and that the button was disabled
    // at that moment.
    EXPECT_EQ(clearEnabled, std::vector<bool>{false});
    EXPECT_EQ(cleared, 0);
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(model->periods()->count(), 150); // Load finished its history
    EXPECT_FALSE(form->clockRunning());
    loop.advance(30'000);
    EXPECT_EQ(form->tickSimulator()->TickCount(), 0); // stopped by the close
    EXPECT_TRUE(form->Form_Unload());
}

// The panel takes 1350 of the height. At 9000 the chart gets 7650; at 1000 the remainder would be
// -350, so the panel's top goes negative while the chart stays at 7650.
TEST_F(ChartFormTest, AWindowTooShortKeepsTheChartsHeight) {
    form->Form_Resize(15000, 9000);
    EXPECT_EQ(form->BasePicture.Top(), 9000 - 1350);
    EXPECT_EQ(form->Chart1.Height(), 9000 - 1350);
    EXPECT_EQ(form->Chart1.Width(), 15000);
    form->Form_Resize(15000, 1000);
    EXPECT_EQ(form->BasePicture.Top(), 1000 - 1350);
    EXPECT_EQ(form->Chart1.Height(), 9000 - 1350);
}

} // namespace
