// The library entry creates each of these studies by its long or short name, in any letter case.
#include "studies/common/ATR.h"
#include "studies/common/AccDist.h"
#include "studies/common/BollingerBands.h"
#include "studies/common/DonchianChannels.h"
#include "studies/common/ForceIndex.h"
#include "studies/common/MACD.h"
#include "studies/common/ParabolicStop.h"
#include "studies/common/RSI.h"
#include "studies/common/SlowStochastic.h"
#include "studies/common/Stochastic.h"
#include "studies/common/Swing.h"

#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/framework/StudyDefinition.h"

using namespace indicata;
using namespace indicata::testing;

namespace {

// Instantiated for each class below, so that a row can hold it as a plain function pointer. A null
// study gives false, and so does one of an unrelated class.
template <class T> bool is(const std::shared_ptr<indicore::Study>& s) {
    return std::dynamic_pointer_cast<T>(s) != nullptr;
}

class LibraryRowsTest : public IndicataTest {};

TEST_F(LibraryRowsTest, EachStudyIsCreatedByEitherName) {
    // Some short names are spelled in another case than in the other tests, such as "macd", "rsi"
    // and "STOCH", so the lookup has to ignore case.
    const struct {
        const char* longName;
        const char* shortName;
        bool (*check)(const std::shared_ptr<indicore::Study>&);
    } rows[] = {
        {"Accumulation/Distribution", "AccDist", is<AccDist>},
        {"Average True Range", "ATR", is<ATR>},
        {"Bollinger Bands", "BB", is<BollingerBands>},
        {"Donchian Channels", "Donc", is<DonchianChannels>},
        {"Force Index", "FI", is<ForceIndex>},
        {"MACD", "macd", is<MACD>},
        {"Parabolic Stop", "PS", is<ParabolicStop>},
        {"Relative Strength Index", "rsi", is<RSI>},
        {"Slow Stochastic", "SStoch", is<SlowStochastic>},
        {"Stochastic", "STOCH", is<Stochastic>},
        {"Swing", "swing", is<Swing>},
    };
    for (const auto& row : rows) {
        for (const char* name : {row.longName, row.shortName}) {
            auto study = lib->createStudy(name);
            ASSERT_TRUE(study) << name;
            EXPECT_TRUE(row.check(study)) << name;
            // The definition carries the long name whichever of the two was asked for.
            EXPECT_EQ(study->StudyDefinition()->name(), row.longName) << name;
            // No tick size was set and the study is not initialised, so a name it does not know
            // gives 0 and no error.
            EXPECT_EQ(study->getValueTicksize("anything"), 0) << name;
        }
        // Both objects are alive during the comparison, so different pointers mean different
        // objects and not a reused address.
        EXPECT_NE(lib->createStudy(row.longName), lib->createStudy(row.longName)) << "a new object each time";
    }
}

} // namespace
