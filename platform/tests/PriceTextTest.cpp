#include "platform/PriceText.h"

#include "platform/DecimalText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using platform::PriceText;

namespace {

std::string fixed(double price, int decimals) {
    char buf[platform::maxFixedText];
    return std::string(buf, platform::writeFixed(buf, price, decimals));
}

} // namespace

// A text set from a price reads, however it is reached, exactly as writeFixed writes it; one given whole
// reads as given; and a copy made before the first read reads the copied price, not what the original
// becomes.
TEST(PriceText, ReadsAsWriteFixedWritesOrAsGivenAndCopiesKeepTheirPrice) {
    struct Case {
        double price;
        int decimals;
    };
    for (const Case& c : {Case{1452.25, 2}, Case{-3, 2}, Case{0, 0}, Case{1e-7, 4}, Case{123456.5, 0}}) {
        PriceText t;
        t.setFixed(c.price, c.decimals);
        const PriceText copy = t;
        t.setFixed(c.price + 1, c.decimals);
        EXPECT_EQ(copy.str(), fixed(c.price, c.decimals));
        EXPECT_EQ(static_cast<const std::string&>(t), fixed(c.price + 1, c.decimals));
        EXPECT_EQ(t.size(), fixed(c.price + 1, c.decimals).size());
        EXPECT_EQ("'" + copy + "'", "'" + fixed(c.price, c.decimals) + "'");
        std::ostringstream os;
        os << copy;
        EXPECT_EQ(os.str(), fixed(c.price, c.decimals));
    }
    PriceText given = std::string("100 16/32");
    EXPECT_EQ(given, "100 16/32");
    given.setFixed(2.5, 1);
    EXPECT_EQ(given, "2.5");
    given = std::string("x");
    EXPECT_EQ(given, "x");
    EXPECT_TRUE(PriceText().empty());
}
