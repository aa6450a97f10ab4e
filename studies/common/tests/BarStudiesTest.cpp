// The three bar studies fed directly, on a session driven by its builder as an input study drives it.
#include "studies/common/ConstMomentumBars.h"
#include "studies/common/ConstTimeBars.h"
#include "studies/common/ConstVolumeBars.h"

#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyManager.h"

#include <cmath>

using namespace indicata;
using namespace indicata::testing;

namespace {

// The number of the studies' own refusals; values and parameters that fail to convert are expected
// to raise one of the platform::vberr numbers instead.
constexpr int32_t kInvalidArgument = platform::errors::InvalidArgument;

// The names the recorder is attached to, so a value published under another name would go unseen
// by these tests. The list's order is not the order of publication: a total volume input, for
// instance, publishes "Volume" before "Total volume".
const std::vector<std::string> kBarValues = {"Bar",     "Open",      "High",         "Low",
                                             "Close",   "Volume",    "Total volume", "Tick Volume",
                                             "(H+L)/2", "(H+L+C)/3", "(O+H+L+C)/4"};

// Each time falls on one and the same day, so a test that needs a new session has to build a time
// on the following day itself.
platform::Date at(int h, int m, int s = 0) {
    return platform::makeDate(2026, 3, 2, h, m, s);
}

// Each test makes a study with bars(), drives it with in(), and checks it from two sides: value()
// reads what the study has cached, and the recorder holds what it has published. The two can
// differ in their times, so both are checked.
class BarStudyTest : public IndicataTest {
protected:
    // The 9:00 start is what five-minute bars are counted from: a price at 9:01 falls in the bar
    // starting at 9:00 and one at 9:06 in the bar starting at 9:05.
    BarStudyTest() {
        builder->sessionStartTime(platform::TimeSerial(9, 0, 0));
        builder->sessionEndTime(platform::TimeSerial(17, 0, 0));
        // The session is under way when the studies begin, so the first accumulated volume they see was
        // traded before them.
        builder->setSessionCurrentTime(at(9, 0));
    }

    // Errors raised while the parameters are read come out of this call, which is why the tests of
    // bad parameters wrap it whole. The tick of "Price" is given here because momentum bars derive
    // their range from it.
    std::shared_ptr<indicore::Study> bars(const std::string& name, const std::shared_ptr<knobbox::Parameters>& p,
                                          double priceTick = 0.25) {
        auto s = make(name, p, 0, builder->Session(), {{"Price", priceTick}});
        listen(s, kBarValues);
        return s;
    }
    // One input value at time t, the session moved to t first as the input study does.
    void in(indicore::Study& s, const std::string& input, const platform::Variant& value, platform::Date t) {
        // The order matters for a time in a new session: the session start has to reach the study
        // before the value does, or the value would still be counted in the old session.
        builder->setSessionCurrentTime(t);
        feed(s, value, 0, t, input);
    }
    // Takes bar studies only, as the result of the cast is used without a test. The reference is
    // into the study's own bars, so the study must outlive its use.
    static indicore::Bars& barsOf(const std::shared_ptr<indicore::Study>& s) {
        return *std::dynamic_pointer_cast<indicore::BarStudy>(s)->Bars();
    }
    // A ref of 0 is the latest bar, a negative one counts back from it, and a positive one is a
    // position counted from 1. With two bars cached, -1 and 1 both read the first.
    static double value(const std::shared_ptr<indicore::Study>& s, const char* name, int32_t ref = 0) {
        return platform::CDbl(s->getStudyValue(name, ref).value);
    }

    // Initialised before the constructor's body, which already uses it. Each test gets a new
    // session, but studies made in a loop within one test share it.
    std::shared_ptr<periodix::SessionBuilder> builder = periodix::createSessionBuilder();
};

} // namespace

// The prices at 9:01 and 9:03 make the first bar and the one at 9:06 opens the second. The first
// total, 1000, only sets the base, so bar one has volume 0 and bar two 1400 - 1000 = 400.
TEST_F(BarStudyTest, TimeBarsWorkedExample) {
    auto s = bars("Constant time bars", params({{"Bar length", "5"}, {"Time units", "Minutes"}}));
    in(*s, "Price", 100.0, at(9, 1));
    in(*s, "Total volume", 1000, at(9, 1, 30));
    in(*s, "Price", 100.5, at(9, 3));
    in(*s, "Price", 99.75, at(9, 6));
    in(*s, "Total volume", 1400, at(9, 6, 30));
    ASSERT_EQ(s->numberOfCachedValues(), 2);
    EXPECT_EQ(s->numberOfCachedValues("Volume"), 2);
    EXPECT_EQ(value(s, "Volume", -1), 0);
    EXPECT_EQ(value(s, "Volume", 0), 400);
    EXPECT_EQ(value(s, "Total volume", 0), 1400);
    // Value names are read in any case, whereas the names of inputs must match exactly.
    EXPECT_EQ(s->getStudyValue("close", -1).barNumber, 1);
    // Read back from the cache, a value is stamped with its bar's start, 9:00, not with 9:03, the
    // time of the last price in that bar.
    EXPECT_EQ(s->getStudyValue("CLOSE", -1).timestamp, at(9, 0));
    EXPECT_EQ(value(s, "High", 1), 100.5);
    EXPECT_EQ(s->getStudyValue("Bar", 0).barStartTime, at(9, 5));
    EXPECT_EQ(value(s, "Open", 0), 99.75);
    // A name that is none of the eleven: empty, with the bar's number and time.
    auto other = s->getStudyValue("Colour", 0);
    EXPECT_TRUE(other.value.isEmpty());
    EXPECT_EQ(other.barNumber, 2);
    EXPECT_EQ(other.timestamp, at(9, 5));
    // A reference past the last bar is an error, unlike an unknown name, which gives an empty
    // value.
    EXPECT_EQ(errorNumber([&] { s->getStudyValue("Close", 3); }), kInvalidArgument);
}

// Only what a price has changed is published. After 100, 101 and 99 the high is 101 and the low
// 99, so 100.5 moves the close and the two averages that contain it, but (H+L)/2 stays at 100 and
// is left out. The same price again publishes nothing, not even a tick volume.
TEST_F(BarStudyTest, PublishesWhatEachPriceChangedInOrder) {
    auto s = bars("Bars", params({{"Bar length", "5"}, {"Time units", "Minutes"}}));
    struct Step {
        double price;
        std::vector<std::string> published;
    } steps[] = {
        {100, {"Bar", "Open", "High", "Low", "Close", "Tick Volume", "(H+L)/2", "(H+L+C)/3", "(O+H+L+C)/4"}},
        {101, {"Bar", "High", "Close", "Tick Volume", "(H+L)/2", "(H+L+C)/3", "(O+H+L+C)/4"}},
        {99, {"Bar", "Low", "Close", "Tick Volume", "(H+L)/2", "(H+L+C)/3", "(O+H+L+C)/4"}},
        {100.5, {"Bar", "Close", "Tick Volume", "(H+L+C)/3", "(O+H+L+C)/4"}},
        {100.5, {}},
    };
    for (const Step& step : steps) {
        // Cleared before each price, so that the names compared are those this one price caused.
        recorder->got.clear();
        in(*s, "Price", step.price, at(9, 1));
        EXPECT_EQ(recorder->names(), step.published) << step.price;
    }
    recorder->got.clear();
    in(*s, "Tick volume", 3, at(9, 2));
    in(*s, "Total volume", 50, at(9, 2));
    // One total volume input gives two events, the bar's own volume first and then the running
    // total, even when it is the first total and so only sets the base.
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"Tick Volume", "Volume", "Total volume"}));
    EXPECT_EQ(recorder->got[0].barNumber, 1);
    EXPECT_EQ(recorder->got[0].barStartTime, at(9, 0));
    // A published value carries the time of the input that caused it, while its bar start stays at
    // 9:00.
    EXPECT_EQ(recorder->got[0].timestamp, at(9, 2));
    EXPECT_EQ(platform::CDbl(recorder->got[3 - 1].value), 50);
}

// "Volume" is refused although it is a name the studies publish: the inputs are "Price", "Total
// volume" and "Tick volume", in exactly that case.
TEST_F(BarStudyTest, RefusesInputNamesThatAreNotExactlyItsOwn) {
    const std::pair<const char*, const char*> classes[] = {
        {"Constant time bars", "Indicata.ConstTimeBars:customNotify"},
        {"Constant volume bars", "Indicata.ConstVolBars:customNotify"},
        {"Constant momentum bars", "Indicata.ConstMomentumBars:customNotify"},
    };
    for (const auto& [name, source] : classes) {
        auto s = bars(name, lib->getStudyDefaultParameters(name));
        // A good price comes first so that there is a bar whose count and close can be shown to
        // survive the refusals.
        in(*s, "Price", 100.0, at(9, 1));
        recorder->got.clear();
        for (const char* wrong : {"tick volume", "price", "Volume"})
            expectError([&] { in(*s, wrong, 5, at(9, 2)); }, kInvalidArgument, source,
                        std::string("Invalid input value name: ") + wrong);
        EXPECT_TRUE(recorder->got.empty()) << name;
        EXPECT_EQ(s->numberOfCachedValues(), 1) << name;
        EXPECT_EQ(value(s, "Close"), 100.0) << name;
        // An empty value is ignored whatever its name.
        in(*s, "price", platform::Variant(), at(9, 2));
        in(*s, "Price", platform::Variant(), at(9, 2));
        EXPECT_TRUE(recorder->got.empty()) << name;
    }
}

// Tick sizes are given before initialise here, and their input names match in any case. The four
// prices take the tick of the price input and "Volume" that of the total volume; "Tick Volume"
// stays 1 whatever is given for it, and the other values have none.
TEST_F(BarStudyTest, TickSizesAndBarCounts) {
    auto s = lib->createStudy("Constant time bars");
    s->setInputTicksize("price", 0.25);
    s->setInputTicksize("TOTAL VOLUME", 100);
    s->setInputTicksize("Tick volume", 7);
    const std::pair<const char*, double> cases[] = {
        {"Open", 0.25},      {"high", 0.25}, {"Low", 0.25},  {"CLOSE", 0.25},  {"Volume", 100},    {"Tick Volume", 1},
        {"Total volume", 0}, {"Bar", 0},     {"(H+L)/2", 0}, {"(H+L+C)/3", 0}, {"(O+H+L+C)/4", 0}, {"Other", 0},
    };
    for (const auto& [name, tick] : cases)
        EXPECT_EQ(s->getValueTicksize(name), tick) << name;
    // Parameter names too are matched in any case, and one the study does not know is passed over.
    s->initialise("t", params({{"bar length", "1"}, {"Time units", "Minutes"}, {"Ignored", "x"}}), 0, {"in"}, nullptr,
                  builder->Session());
    EXPECT_EQ(s->numberOfBarsRequired(), 0);
    EXPECT_EQ(s->baseStudy(), s);
    EXPECT_EQ(barsOf(s).barLength(), 1);
    for (int m = 1; m <= 3; ++m)
        in(*s, "Price", 100.0 + m, at(9, m));
    EXPECT_EQ(s->numberOfCachedValues(), 3);
    EXPECT_EQ(s->numberOfCachedValues("Volume"), 3);
    EXPECT_EQ(s->numberOfCachedValues("Bar"), 3);
    // A tick size given after initialise takes effect at once on the price values.
    s->setInputTicksize("Price", 0.5);
    EXPECT_EQ(s->getValueTicksize("Close"), 0.5);
}

// Text that is not a number raises a type mismatch; a unit that is readable text but names no
// known unit raises an invalid procedure call.
TEST_F(BarStudyTest, TimeBarParametersThatCannotBeRead) {
    EXPECT_EQ(errorNumber([&] {
                  bars("Bars", params({{"Bar length", "5"}, {"Time units", "Fortnights"}}));
              }),
              platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { bars("Bars", params({{"Bar length", "five"}})); }), platform::vberr::TypeMismatch);
    EXPECT_EQ(errorNumber([&] {
                  bars("CM Bars", params({{"Ticks move per bar", "x"}}));
              }),
              platform::vberr::TypeMismatch);
    EXPECT_EQ(errorNumber([&] { bars("CV Bars", params({{"Volume per bar", ""}})); }), platform::vberr::TypeMismatch);
}

// Without a length, a change of the input's bar number is what begins a bar. The numbers 1, 1, 2
// and 4 make three bars: the gap at 3 is not filled, and the last keeps its number 4.
TEST_F(BarStudyTest, TimeBarsWithoutALengthFollowTheInputsBarNumbers) {
    auto s = bars("Bars", params({}));
    for (auto [bar, price] : {std::pair{1, 10.0}, {1, 11.0}, {2, 12.0}, {4, 9.0}}) {
        // Built by hand instead of through in(), as each event has to carry a bar number of its
        // own.
        indicore::StudyValueEvent ev;
        ev.value = price;
        ev.valueName = "Price";
        ev.barNumber = bar;
        ev.timestamp = at(9, bar);
        ev.barStartTime = at(9, bar);
        s->notify(ev);
    }
    EXPECT_EQ(s->numberOfCachedValues(), 3);
    EXPECT_EQ(s->getStudyValue("Close", 0).barNumber, 4);
    // References count cached bars, not bar numbers: two back from bar 4 is bar 1, whose high is
    // 11.
    EXPECT_EQ(value(s, "High", -2), 11.0);
}

TEST_F(BarStudyTest, VolumeAfterASessionStartGoesIntoTheNextBar) {
    auto s = bars("Bars", params({{"Bar length", "5"}, {"Time units", "Minutes"}}));
    in(*s, "Price", 100.0, at(16, 56));
    in(*s, "Total volume", 1000, at(16, 56));
    in(*s, "Total volume", 1500, at(16, 57));
    EXPECT_EQ(value(s, "Volume"), 500);
    // The next day's session: its volume counts from 0 and waits for the session's first bar.
    const platform::Date next = platform::makeDate(2026, 3, 3, 9, 0, 10);
    // A total and a tick volume that arrive before the session's first price open no bar and
    // publish nothing; they are held until that price comes.
    recorder->got.clear();
    in(*s, "Total volume", 300, next);
    in(*s, "Tick volume", 2, next);
    EXPECT_TRUE(recorder->got.empty());
    EXPECT_EQ(value(s, "Volume"), 500); // the last bar of the session before keeps its volume
    // This price opens the bar and releases the held volume: 300 - 0 = 300, published once.
    in(*s, "Price", 101.0, next + platform::TimeSerial(0, 0, 20));
    EXPECT_EQ(s->numberOfCachedValues(), 2);
    EXPECT_EQ(value(s, "Volume"), 300);
    EXPECT_EQ(value(s, "Total volume"), 300);
    EXPECT_EQ(recorder->numbers("Volume"), std::vector<double>{300});
    in(*s, "Total volume", 450, next + platform::TimeSerial(0, 1, 0));
    EXPECT_EQ(value(s, "Volume"), 450);
    EXPECT_EQ(value(s, "Volume", -1), 500);
}

TEST_F(BarStudyTest, VolumeBeforeTheFirstPriceWaitsForABar) {
    for (const char* name : {"Bars", "CM Bars"}) {
        recorder->got.clear();
        auto s = bars(name, lib->getStudyDefaultParameters(name));
        in(*s, "Total volume", 700, at(9, 1));
        in(*s, "Tick volume", 1, at(9, 1));
        EXPECT_TRUE(recorder->got.empty()) << name;
        EXPECT_EQ(s->numberOfCachedValues(), 0) << name;
        in(*s, "Price", 100.0, at(9, 2));
        in(*s, "Total volume", 900, at(9, 3));
        // Time bars take the first 700 as traded earlier and show 900 - 700 = 200. Momentum bars
        // count from 0, so the volume held before the first price goes in whole and the bar shows
        // 900.
        EXPECT_EQ(value(s, "Volume"), std::string(name) == "Bars" ? 200 : 900) << name;
    }
}

TEST_F(BarStudyTest, SwitchingTheUnderlyingStudyRebasesTheVolume) {
    // The manager creates the study by name below, so the library has to be registered first.
    indicore::AddStudyLibrary(lib);
    auto manager = indicore::createStudyManager();
    manager->setSessionTimes(platform::TimeSerial(9, 0, 0), platform::TimeSerial(17, 0, 0));
    auto first = manager->addSource("first");
    const int32_t price = manager->addInput(first, "Trade", "", indicore::InputTypeReal, true, 0.25);
    const int32_t volume = manager->addInput(first, "Volume", "", indicore::InputTypeInteger, false, 1);
    auto s = manager->addStudy("Constant time bars", first, {"Trade", "Volume"},
                               params({{"Bar length", "5"}, {"Time units", "Minutes"}}));
    manager->startStudy(s, 0);
    manager->notifyInput(price, 100.0, at(9, 1));
    // A first total of 0 fixes the base at 0, so that the 300 that follows counts in full.
    manager->notifyInput(volume, 0, at(9, 1));
    manager->notifyInput(volume, 300, at(9, 2));
    EXPECT_EQ(value(s, "Volume"), 300);

    auto second = manager->addSource("second");
    // The inputs are added in the reverse order of the first source, so the move has to find them
    // by name and not by position.
    const int32_t volume2 = manager->addInput(second, "Volume", "", indicore::InputTypeInteger, false, 1);
    manager->addInput(second, "Trade", "", indicore::InputTypeReal, true, 0.25);
    // The new source is already under way in the same session.
    std::dynamic_pointer_cast<indicore::InputStudy>(second)->setSessionCurrentTime(at(9, 2, 30));
    // The open bar survives the move. The new source's first total must not add to it, so the base
    // becomes that total less the volume the bar already has: 10000 - 300 = 9700, and 10050 then
    // gives 350.
    manager->moveStudy(std::dynamic_pointer_cast<indicore::BarStudy>(s),
                       std::dynamic_pointer_cast<indicore::InputStudy>(second), {"Trade", "Volume"});
    manager->notifyInput(volume2, 10000, at(9, 3));
    EXPECT_EQ(value(s, "Volume"), 300); // base 9700
    manager->notifyInput(volume2, 10050, at(9, 3));
    EXPECT_EQ(value(s, "Volume"), 350);
    EXPECT_EQ(value(s, "Total volume"), 10050);
}

TEST_F(BarStudyTest, VolumeBarsWorkedExample) {
    auto s = bars("CV Bars", params({{"Volume per bar", "1000"}}));
    in(*s, "Price", 50.25, at(9, 1));
    in(*s, "Total volume", 0, at(9, 1)); // the first accumulated volume sets the base
    in(*s, "Total volume", 600, at(9, 2));
    EXPECT_EQ(value(s, "Volume"), 600);
    recorder->got.clear();
    // One total can fill several bars. Of the 2,900 new units, 400 complete the first bar, 2,000
    // make two full bars and the last 500 stay in an open fourth.
    in(*s, "Total volume", 3500, at(9, 3));
    ASSERT_EQ(s->numberOfCachedValues(), 4);
    const double volumes[] = {1000, 1000, 1000, 500};
    const double totals[] = {1000, 2000, 3000, 3500};
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(value(s, "Volume", i), volumes[i - 1]) << i;
        EXPECT_EQ(value(s, "Total volume", i), totals[i - 1]) << i;
        EXPECT_EQ(s->getStudyValue("Close", i).barNumber, i);
        if (i > 1) {
            // A bar opened by volume alone has no price of its own yet and starts at the last one
            // seen.
            EXPECT_EQ(value(s, "Open", i), 50.25);
            EXPECT_EQ(value(s, "High", i), 50.25);
            EXPECT_EQ(s->getStudyValue("Open", i).timestamp, at(9, 3));
        }
    }
    // Values of a full bar carry that bar's number.
    std::vector<std::pair<std::string, int32_t>> volumeEvents;
    for (const auto& p : recorder->got)
        if (p.valueName == "Volume" || p.valueName == "Total volume")
            volumeEvents.emplace_back(p.valueName, p.barNumber);
    EXPECT_EQ(volumeEvents, (std::vector<std::pair<std::string, int32_t>>{{"Volume", 1},
                                                                          {"Total volume", 1},
                                                                          {"Volume", 2},
                                                                          {"Total volume", 2},
                                                                          {"Volume", 3},
                                                                          {"Total volume", 3},
                                                                          {"Volume", 4},
                                                                          {"Total volume", 4}}));
    recorder->got.clear();
    in(*s, "Total volume", 3900, at(9, 4));
    // An increase that fits within the open bar, here from 500 to 900, publishes only the bar's
    // volume.
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"Volume"});
    in(*s, "Total volume", 4000, at(9, 5));
    EXPECT_EQ(value(s, "Volume"), 1000);
    EXPECT_EQ(value(s, "Total volume"), 4000);
    EXPECT_EQ(s->numberOfCachedValues(), 4); // closed exactly: no current bar
    // After an exact fill, the next input opens the new bar, even one that brings neither price
    // nor traded volume.
    in(*s, "Tick volume", 1, at(9, 6));
    EXPECT_EQ(s->numberOfCachedValues(), 5);
    EXPECT_EQ(value(s, "Open"), 50.25);
}

TEST_F(BarStudyTest, VolumeBarsFormNoBarBeforeTheFirstPrice) {
    auto s = bars("CV Bars", params({{"Volume per bar", "1000"}}));
    // There is no price to open a bar with yet, so this total serves only as the base that later
    // totals are measured from.
    in(*s, "Total volume", 250500, at(9, 1));
    in(*s, "Tick volume", 4, at(9, 1));
    EXPECT_EQ(s->numberOfCachedValues(), 0);
    EXPECT_TRUE(recorder->got.empty());
    in(*s, "Price", 20.0, at(9, 2));
    EXPECT_EQ(s->numberOfCachedValues(), 1);
    EXPECT_EQ(value(s, "Volume"), 0);
    in(*s, "Total volume", 251700, at(9, 3)); // 1,200 traded since the study began
    EXPECT_EQ(s->numberOfCachedValues(), 2);
    EXPECT_EQ(value(s, "Volume", -1), 1000);
    EXPECT_EQ(value(s, "Volume"), 200);
    // After a session start, the next input of any name begins a bar at the last price; volume from 0.
    const platform::Date next = platform::makeDate(2026, 3, 3, 9, 0, 5);
    // Unlike time bars, volume bars do not wait for a price in the new session: the last price,
    // 20, is enough to open one.
    in(*s, "Total volume", 100, next);
    EXPECT_EQ(s->numberOfCachedValues(), 3);
    EXPECT_EQ(value(s, "Open"), 20.0);
    EXPECT_EQ(value(s, "Volume"), 100);

    for (const char* bad : {"0", "-5"})
        expectError(
            [&] {
                bars("CV Bars", params({{"Volume per bar", bad}}));
            },
            kInvalidArgument, "Indicata.ConstVolBars:processParameters");
    // The volume per bar has no fallback: leaving it out is refused just as zero or a negative
    // number is.
    expectError([&] { bars("CV Bars", params({})); }, kInvalidArgument);
}

// The range R is 10 ticks of 0.25, that is 2.5, and a bar may span exactly that much.
TEST_F(BarStudyTest, MomentumBarsWorkedExample) {
    auto s = bars("CM Bars", params({{"Ticks move per bar", "10"}}), 0.25);
    in(*s, "Price", 101.0, at(9, 1));
    in(*s, "Price", 100.0, at(9, 2));
    in(*s, "Price", 102.5, at(9, 3)); // exactly R above the low: no new bar
    EXPECT_EQ(s->numberOfCachedValues(), 1);
    // The low of 100 lets the first bar reach 102.5. Each further bar opens one tick beyond the
    // one before: 102.75 to 105.25, 105.5 to 108, then 108.25, which is still open at the new
    // price. The skipped prices are filled in, and these bars have no volume.
    in(*s, "Price", 108.75, at(9, 4));
    ASSERT_EQ(s->numberOfCachedValues(), 4);
    const double opens[] = {101.0, 102.75, 105.5, 108.25};
    const double highs[] = {102.5, 105.25, 108.0, 108.75};
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(value(s, "Open", i), opens[i - 1]) << i;
        EXPECT_EQ(value(s, "High", i), highs[i - 1]) << i;
        EXPECT_EQ(value(s, "Volume", i), 0) << i;
    }
    EXPECT_EQ(value(s, "Close", 0), 108.75);
    EXPECT_EQ(s->getStudyValue("Bar", 0).barNumber, 4);
    EXPECT_EQ(s->getStudyValue("Bar", 0).timestamp, at(9, 4));
    // Downwards too: more than R below the high.
    in(*s, "Price", 105.75, at(9, 5));
    EXPECT_EQ(s->numberOfCachedValues(), 5);
    EXPECT_EQ(value(s, "Low", -1), 106.25);
    EXPECT_EQ(value(s, "Open"), 106.0);
    EXPECT_EQ(value(s, "Close"), 105.75);
}

TEST_F(BarStudyTest, MomentumRangesAreWholeTicks) {
    // 100.4 - 100.1 is a hair more than 3 x 0.1 in doubles, yet exactly three ticks.
    ASSERT_GT(100.4 - 100.1, 3 * 0.1);
    auto s = bars("CM Bars", params({{"Ticks move per bar", "3"}}), 0.1);
    in(*s, "Price", 100.1, at(9, 1));
    in(*s, "Price", 100.4, at(9, 2));
    EXPECT_EQ(s->numberOfCachedValues(), 1);
    // Four ticks above the low, one more than the range allows.
    in(*s, "Price", 100.5, at(9, 3));
    EXPECT_EQ(s->numberOfCachedValues(), 2);

    // No range at all: every tick beyond the bar opens another bar, the last at the new price.
    auto zero = bars("CM Bars", params({{"Ticks move per bar", "0"}}), 0.25);
    in(*zero, "Price", 10.0, at(9, 1));
    // Three ticks up gives three more bars, at 10.25, 10.5 and 10.75.
    in(*zero, "Price", 10.75, at(9, 2));
    EXPECT_EQ(zero->numberOfCachedValues(), 4);
    EXPECT_EQ(value(zero, "Open"), 10.75);

    expectError(
        [&] {
            bars("CM Bars", params({{"Ticks move per bar", "-1"}}), 0.25);
        },
        kInvalidArgument, "Indicata.ConstMomentumBars:processParameters");
    // A range counted in ticks needs a tick size, so a price tick of 0 is refused even though the
    // number of ticks is good.
    expectError(
        [&] {
            bars("CM Bars", params({{"Ticks move per bar", "10"}}), 0);
        },
        kInvalidArgument, "Indicata.ConstMomentumBars:processParameters");
}

TEST_F(BarStudyTest, MomentumBarsPublishTheFirstPriceTwiceAndKeepTheirRange) {
    auto s = bars("CM Bars", params({{"Ticks move per bar", "2"}}), 0.5);
    in(*s, "Price", 10.0, at(9, 1));
    // A single first price is published twice with the same number, so whoever listens must not
    // count events as prices.
    EXPECT_EQ(recorder->numbers("Open"), (std::vector<double>{10.0, 10.0}));
    // Only an added item is a new bar.
    recorder->got.clear();
    std::dynamic_pointer_cast<ConstMomentumBars>(s)->Change(
        velmora::CollectionChangeEvent{nullptr, velmora::CollectionItemRemoved, nullptr});
    EXPECT_TRUE(recorder->got.empty());
    EXPECT_EQ(s->numberOfCachedValues("Volume"), 1);
    // The range was fixed at initialise as 2 x 0.5 = 1, and the new tick changes only the reported
    // size. Had the range followed it, it would be 10, and 11.5 would not open a second bar.
    s->setInputTicksize("Price", 5);
    EXPECT_EQ(s->getValueTicksize("High"), 5);
    in(*s, "Price", 11.0, at(9, 2)); // within 2 ticks of 0.5
    EXPECT_EQ(s->numberOfCachedValues(), 1);
    in(*s, "Price", 11.5, at(9, 2));
    EXPECT_EQ(s->numberOfCachedValues(), 2);
    // A session start drops the bar; the next price opens one and volume counts from 0.
    in(*s, "Total volume", 100, at(9, 3));
    EXPECT_EQ(value(s, "Volume"), 100);
    const platform::Date next = platform::makeDate(2026, 3, 3, 9, 0, 5);
    in(*s, "Total volume", 40, next);
    // The price has not moved, yet it opens a bar, because the session start ended the last one.
    // The 40 held since then goes into it, counted from 0.
    in(*s, "Price", 11.5, next);
    EXPECT_EQ(s->numberOfCachedValues(), 3);
    EXPECT_EQ(value(s, "Volume"), 40);
    EXPECT_EQ(value(s, "Volume", -1), 100);
}

// Each refusal has to come before any bar is touched. Infinity is a number but not a usable price;
// text cannot be converted; and 3e9 is above 2,147,483,647, the largest 32-bit signed integer, so
// it overflows.
TEST_F(BarStudyTest, BadValuesAreRefusedAndChangeNothing) {
    for (const char* name : {"Bars", "CV Bars", "CM Bars"}) {
        recorder->got.clear();
        auto s = bars(name, lib->getStudyDefaultParameters(name));
        in(*s, "Price", 100.0, at(9, 1));
        recorder->got.clear();
        EXPECT_EQ(errorNumber([&] { in(*s, "Price", std::numeric_limits<double>::infinity(), at(9, 2)); }),
                  kInvalidArgument)
            << name;
        EXPECT_EQ(errorNumber([&] { in(*s, "Price", platform::Variant("high"), at(9, 2)); }),
                  platform::vberr::TypeMismatch)
            << name;
        EXPECT_EQ(errorNumber([&] { in(*s, "Total volume", 3e9, at(9, 2)); }), platform::vberr::Overflow) << name;
        EXPECT_EQ(errorNumber([&] { in(*s, "Tick volume", platform::Variant("x"), at(9, 2)); }),
                  platform::vberr::TypeMismatch)
            << name;
        EXPECT_TRUE(recorder->got.empty()) << name;
        EXPECT_EQ(s->numberOfCachedValues(), 1) << name;
        EXPECT_EQ(value(s, "High"), 100.0) << name;
        // The next good value carries on as if the bad ones had never come.
        in(*s, "Total volume", 10, at(9, 3));
        in(*s, "Price", 100.25, at(9, 3));
        EXPECT_EQ(value(s, "Close"), 100.25) << name;
        EXPECT_EQ(value(s, "Open"), 100.0) << name;
    }
}

TEST_F(BarStudyTest, ASecondInitialiseStartsWithNewBars) {
    for (const char* name : {"Bars", "CV Bars", "CM Bars"}) {
        auto s = bars(name, lib->getStudyDefaultParameters(name));
        in(*s, "Price", 100.0, at(9, 1));
        in(*s, "Total volume", 500, at(9, 1));
        // Everything from the first run must go: the bars, the last price and the volume base.
        // Otherwise volume bars could open at 100, momentum bars could fill in the way down to 90,
        // or the 500 could show up in the new bar.
        s->initialise("again", lib->getStudyDefaultParameters(name), 0, {"in"}, nullptr, builder->Session());
        EXPECT_EQ(s->numberOfCachedValues(), 0) << name;
        in(*s, "Price", 90.0, at(9, 2));
        EXPECT_EQ(s->numberOfCachedValues(), 1) << name;
        EXPECT_EQ(value(s, "Open"), 90.0) << name;
        EXPECT_EQ(value(s, "Volume"), 0) << name;
    }
}
