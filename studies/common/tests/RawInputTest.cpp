// Studies fed straight from a study manager's source, on raw values: every raw value carries bar number
// 0, so no value opens a new bar and all of them belong to one bar that began before any bar number was
// seen. The first value taken must open the study's first row rather than replace a row that does not
// exist, for a study and for the inner averages and deviation it feeds.
#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyManager.h"

#include <cmath>

using namespace indicata;
using namespace indicata::testing;

namespace {

constexpr double E = std::numeric_limits<double>::quiet_NaN(); // an empty value, as Recorder::numbers gives it
constexpr platform::Date kStart = 46024.5;

platform::Date at(int i) {
    return kStart + i / 86400.0;
}

class RawInputTest : public IndicataTest {
protected:
    RawInputTest() {
        indicore::AddStudyLibrary(lib);
        source = manager->addSource("raw");
        price = manager->addInput(source, "Price", "", indicore::InputTypeReal, true, 0.25);
        volume = manager->addInput(source, "Volume", "", indicore::InputTypeInteger, false, 1);
    }

    using Settings = std::vector<std::pair<const char*, std::string>>;
    std::shared_ptr<indicore::Study> start(const std::string& name, const Settings& values,
                                           const std::vector<std::string>& inputs = {"Price"}) {
        auto p = lib->getStudyDefaultParameters(name);
        for (const auto& [n, v] : values)
            p->setParameterValue(n, v);
        auto study = manager->addStudy(name, source, inputs, p);
        manager->startStudy(study, 0);
        return study;
    }

    // Each price, then (for a study that takes one) a volume, all raw.
    void run(const std::vector<double>& prices, bool withVolume = false) {
        for (size_t i = 0; i < prices.size(); ++i) {
            manager->notifyInput(price, prices[i], at(static_cast<int>(i)));
            if (withVolume) manager->notifyInput(volume, static_cast<int32_t>(100 + i), at(static_cast<int>(i)));
        }
    }

    static void expectNumbers(const std::vector<double>& got, const std::vector<double>& want,
                              const std::string& what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << what << " #" << i;
            else
                EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " #" << i;
        }
    }

    std::shared_ptr<indicore::StudyManager> manager = indicore::createStudyManager();
    std::shared_ptr<indicore::Study> source;
    int32_t price = 0;
    int32_t volume = 0;
};

TEST_F(RawInputTest, BollingerBandsOnRawValuesPublishFromTheFirstValue) {
    auto bb = start("BB", {{"Periods", "1"}});
    listen(bb, {"Centre", "Top", "Bottom", "Spread"});
    run({10, 12, 11});

    // One period: the centre is the value itself and the deviation 0, so every band is the value.
    expectNumbers(recorder->numbers("Centre"), {10, 12, 11}, "Centre");
    expectNumbers(recorder->numbers("Top"), {10, 12, 11}, "Top");
    expectNumbers(recorder->numbers("Bottom"), {10, 12, 11}, "Bottom");
    expectNumbers(recorder->numbers("Spread"), {0, 0, 0}, "Spread");
    for (const auto& p : recorder->got)
        EXPECT_EQ(p.barNumber, 0);

    // All three values are of one bar: one row, replaced by each later value.
    EXPECT_EQ(bb->numberOfCachedValues(), 1);
    const indicore::StudyValue centre = bb->getStudyValue("Centre", 0);
    EXPECT_DOUBLE_EQ(platform::CDbl(centre.value), 11);
    EXPECT_EQ(centre.barNumber, 0);
    EXPECT_EQ(centre.timestamp, at(2));
    EXPECT_DOUBLE_EQ(platform::CDbl(bb->getStudyValue("Spread", 0).value), 0);
}

TEST_F(RawInputTest, BollingerBandsStillWarmingUpPublishNothingAndKeepTheirRow) {
    auto bb = start("BB", {}); // 20 periods: the one bar never fills the window
    listen(bb, {"Centre", "Top", "Bottom", "Spread"});
    run({10, 12, 11});
    EXPECT_TRUE(recorder->got.empty());
    EXPECT_EQ(bb->numberOfCachedValues(), 1);
    EXPECT_TRUE(bb->getStudyValue("Top", 0).value.isEmpty());
}

// What each study publishes for three raw values, and how many rows it keeps. The exponential average
// warms up by bar numbers, so on bar 0 it keeps no row and publishes only empty values; the studies that
// average through one, or that need a bar before theirs, stay silent or empty.
TEST_F(RawInputTest, EachStudyTakesRawValuesAsOneBar) {
    struct Case {
        const char* study;
        Settings params;
        std::vector<std::string> inputs;
        const char* valueName;
        std::vector<double> published;
        int32_t cached;
        int rowTime = 2; // the value whose time the row holds
    };
    const std::vector<Case> cases = {
        {"SMA", {{"Periods", "1"}}, {"Price"}, "MA", {10, 12, 11}, 1},
        {"SMA", {{"Periods", "3"}}, {"Price"}, "MA", {E, E, E}, 1},
        {"EMA", {{"Periods", "1"}}, {"Price"}, "MA", {E, E, E}, 0},
        {"SD", {{"Periods", "1"}}, {"Price"}, "Standard Deviation", {0, 0, 0}, 1},
        {"SD", {{"Periods", "3"}}, {"Price"}, "Standard Deviation", {}, 1},
        {"BB", {{"Periods", "1"}, {"Mov avg type", "EMA"}}, {"Price"}, "Centre", {}, 0},
        {"MACD", {}, {"Price"}, "MACD", {}, 1},
        {"RSI", {}, {"Price"}, "Rsi", {}, 1},
        {"ATR", {}, {"Price"}, "ATR", {E, E, E}, 1, 0}, // the first bar's later values leave its row alone
        {"Stoch", {}, {"Price"}, "%D", {E, E, E}, 1},
        {"SStoch", {}, {"Price"}, "%D", {}, 0},
        {"FI", {}, {"Price", "Volume"}, "FI (short)", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.study);
        resetState();
        indicore::AddStudyLibrary(lib);
        manager = indicore::createStudyManager();
        source = manager->addSource("raw");
        price = manager->addInput(source, "Price", "", indicore::InputTypeReal, true, 0.25);
        volume = manager->addInput(source, "Volume", "", indicore::InputTypeInteger, false, 1);
        recorder = std::make_shared<Recorder>();

        auto study = start(c.study, c.params, c.inputs);
        listen(study, {c.valueName});
        ASSERT_NO_THROW(run({10, 12, 11}, c.inputs.size() > 1));
        expectNumbers(recorder->numbers(c.valueName), c.published, c.valueName);
        EXPECT_EQ(study->numberOfCachedValues(), c.cached);
        if (c.cached > 0) {
            const indicore::StudyValue row = study->getStudyValue(c.valueName, 0);
            EXPECT_EQ(row.barNumber, 0);
            EXPECT_EQ(row.timestamp, at(c.rowTime));
        }
    }
}

// A first raw value of 0 is dropped as a repeat of the nothing before it; the next value opens the row.
TEST_F(RawInputTest, AFirstValueDroppedAsARepeatLeavesTheRowToTheNext) {
    auto sd = start("SD", {{"Periods", "1"}});
    listen(sd, {"Standard Deviation"});
    auto sma = start("SMA", {{"Periods", "1"}});
    listen(sma, {"MA"});
    run({0, 5});
    expectNumbers(recorder->numbers("Standard Deviation"), {0}, "SD");
    expectNumbers(recorder->numbers("MA"), {5}, "MA");
    EXPECT_EQ(sd->numberOfCachedValues(), 1);
    EXPECT_EQ(sma->numberOfCachedValues(), 1);
}

} // namespace
