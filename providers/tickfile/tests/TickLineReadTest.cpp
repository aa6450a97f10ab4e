// The bid, ask, trade and volume lines of a Korvane file give the values of their fields' texts bit for
// bit, whichever way the reader takes through them: the writer's own shapes, and the shapes next to them
// that another read handles (other decimals, signs, long or odd fields, exponents, spaces).
#include "platform/DecimalText.h"
#include "providers/tickfile/tests/TapereelTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tapereel::test {
namespace {

// The header and contract details of the sample day, before lines of the test's own.
std::vector<std::string> head() {
    auto lines = readLines(std::string(TAPEREEL_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck");
    lines.resize(2);
    return lines;
}

double decimal(const std::string& text) {
    double value = 0;
    // The expected value comes from the library's general decimal reading. A text it refuses fails
    // the test here, so the shapes below must all be readable.
    EXPECT_TRUE(platform::tryReadDecimal(text, value)) << text;
    return value;
}

int32_t whole(const std::string& text) {
    int32_t value = 0;
    EXPECT_TRUE(platform::tryReadWhole(text, value)) << text;
    return value;
}

TEST(TickLineRead, EveryShapeOfTheUsualLinesGivesItsFieldsValuesBitForBit) {
    // The fixed seed gives the same lines on every run, so a failure can be repeated. Adding or
    // moving a draw changes all the shapes after it.
    std::mt19937 random(20070413);
    auto pick = [&](std::initializer_list<const char*> texts) {
        return std::string(texts.begin()[random() % texts.size()]);
    };
    // Leading zeros are possible, and a count of 0 gives an empty text, which is how a number
    // ending in its point comes about.
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + random() % 10);
        return s;
    };
    auto stampText = [&]() -> std::string {
        switch (random() % 6) {
        case 0: // the writer's shape: five whole digits and ten decimals
        case 1:
        case 2:
            // The first digit is never 0, so there are always 15 significant digits, as in
            // 39185.6588773148.
            return std::string(1, static_cast<char>('1' + random() % 9)) + digits(4) + "." + digits(10);
        case 3: // what the general form gives: up to 15 significant digits
            // Dividing by 997 gives fractions that rarely end early, so most of these texts use
            // all the digits they may.
            return platform::CStr(39185.0 + static_cast<double>(random() % 1000000) / 997.0);
        case 4:
            return digits(5) + "." + digits(static_cast<int>(random() % 12));
        default:
            // Shapes at the edges: no decimals, a bare point, a leading zero, one decimal too
            // many, a negative value and no whole part.
            return pick(
                {"39185", "39185.", "39185.50", "039185.3541666667", "39185.35416666667", "-1.5", "2958465.5", ".5"});
        }
    };
    auto priceText = [&]() -> std::string {
        switch (random() % 5) {
        case 0:
        case 1:
            return digits(1 + static_cast<int>(random() % 5)) + "." + digits(static_cast<int>(random() % 7));
        case 2:
            return "-" + digits(1 + static_cast<int>(random() % 3)) + "." + digits(2);
        // Eleven digits before the point and four after make 15 in all, a long number whose digits
        // still fit exactly in a double's 53 bits.
        case 3:
            return digits(15 - 4) + "." + digits(4);
        default:
            return pick({".5", "5.", "-0.0", "0", "1452.250000000000", "1452.25 ", "1.45225E3", "+1452.25",
                         "0000000000001452.25", "123456789012345.6"});
        }
    };
    auto sizeText = [&]() -> std::string {
        switch (random() % 4) {
        case 0:
        case 1:
            return std::to_string(1 + random() % 40);
        case 2:
            // At most nine digits, which can't overflow an int32_t; the ten-digit sizes are among
            // the picked texts below.
            return std::to_string(1 + random() % 999999999);
        default:
            // Signs, a trailing space, a fraction and an exponent: whole() has to accept each of
            // them, since the expected size is read from the same text.
            return pick({"-7", "1000000000", "2147483647", "0000000005", "12 ", "+3", "2.5", "1e2"});
        }
    };
    auto secondField = [&]() -> std::string {
        // One time in four the second field is empty or malformed. The expected ticks never use
        // it, so such a line must still give its event.
        return random() % 4 != 0 ? std::string("20070413154847") : pick({"", "x", "2007041315484", "2007-04-13"});
    };

    std::vector<std::string> lines = head();
    std::vector<Tick> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string stamp = stampText();
        std::string line = stamp + "," + secondField() + ",";
        const platform::Date ts = decimal(stamp);
        const auto kind = random() % 4;
        if (kind == 3) {
            const std::string size = sizeText();
            line += "V," + size;
            expected.push_back(tick("Volume", ts, 0, whole(size)));
        } else {
            const std::string price = priceText(), size = sizeText();
            line += std::string(kind == 0 ? "B," : kind == 1 ? "A," : "T,") + price + "," + size;
            expected.push_back(tick(kind == 0 ? "Bid" : kind == 1 ? "Ask" : "Trade", ts, decimal(price), whole(size)));
            // The trade line is stored here, and line then becomes its volume, which the common
            // push below adds. The volume is always 7, at the trade's own timestamp.
            if (kind == 2) {
                // A recorded volume after every trade, so that none is made up.
                line += random() % 2 ? "" : ",extra";
                lines.push_back(line);
                line = stamp + ",20070413154847,V,7";
                expected.push_back(tick("Volume", ts, 0, 7));
            }
        }
        // Now and then a field too many, which the reader must pass over. Trades are left out
        // because they had their chance above, and here line already holds the volume.
        if (random() % 8 == 0 && kind != 2) line += ",extra";
        lines.push_back(line);
    }

    TempFolder folder;
    Rig rig;
    // One line end is drawn for the whole file, so a run covers either LF or CR LF, not a mixture.
    rig.replay(folder.write("shapes.tck", lines, random() % 2 ? "\n" : "\r\n"));
    ASSERT_TRUE(rig.common->fatalErrors.empty()) << rig.common->fatalErrors.front().description;
    // Stops here when the numbers differ, as the loop below reads both lists at the same index.
    ASSERT_EQ(rig.data->ticks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Tick& got = rig.data->ticks[i];
        const Tick& want = expected[i];
        SCOPED_TRACE("event " + std::to_string(i) + ": " + want.kind);
        EXPECT_EQ(got.kind, want.kind);
        // Comparing the bits is stricter than ==, which takes -0.0 and 0.0 for equal; the price
        // texts include -0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(got.timestamp.days), std::bit_cast<uint64_t>(want.timestamp.days));
        EXPECT_EQ(std::bit_cast<uint64_t>(got.price), std::bit_cast<uint64_t>(want.price));
        EXPECT_EQ(got.size, want.size);
    }
}

TEST(TickLineRead, AnUsualLookingLineWithABadFieldIsStillReportedWithItsPlace) {
    // Each line has one fault, and says is the part of the message that must name the field and
    // quote its text. The last size, 99999999999, is well formed but above 2147483647.
    struct Case {
        std::string line;
        std::string says;
    } cases[] = {
        {"39185.6588773148,20070413154847,B,1452.2x,3", "field 4 \"1452.2x\" is not a number"},
        {"39185.6588773148,20070413154847,T,1452.25,3x", "field 5 \"3x\" is not a whole number"},
        {"39185.6588773148,20070413154847,A,1452.25", "the line has 4 fields where field 5 is read"},
        {"39185.65887731x8,20070413154847,V,3", "field 1 \"39185.65887731x8\" is not a timestamp"},
        {"39185.6588773148,20070413154847,V,99999999999", "field 4 \"99999999999\" is beyond the range of a Long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Made anew for each case, so the folder of the case before is removed first.
        TempFolder folder;
        Rig rig;
        auto lines = head();
        lines.push_back("39185.6588773148,20070413154847,V,1");
        lines.push_back(c.line);
        rig.replay(folder.write("bad.tck", lines));
        ASSERT_EQ(rig.common->fatalErrors.size(), 1u);
        EXPECT_NE(rig.common->fatalErrors[0].description.find(c.says), std::string::npos)
            << rig.common->fatalErrors[0].description;
        EXPECT_NE(rig.common->fatalErrors[0].description.find("line 4"), std::string::npos);
        ASSERT_EQ(rig.data->ticks.size(), 1u); // the line before it
    }
}

} // namespace
} // namespace tapereel::test
