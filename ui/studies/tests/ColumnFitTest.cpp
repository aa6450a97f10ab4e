// Widening a designed layout for its texts: columns move on by their widest growth, a text's room ends
// where the next column begins, pieces without a text keep their width, rows scale with the text height.
#include "ui/studies/ColumnFit.h"

#include <gtest/gtest.h>

namespace {

using indicataui::fitColumns;
using indicataui::FitPiece;
using indicataui::FitPlace;

TEST(ColumnFit, TextsWidenTheirColumnAndMoveTheColumnsToTheirRight) {
    struct Case {
        const char* what;
        // Left, top, width, height and the width the text needs, with 0 for a piece without a
        // text.
        std::vector<FitPiece> pieces;
        std::vector<FitPlace> places;
        int32_t growth;
    };
    const std::vector<int32_t> columns{0, 1000, 2000};
    // In the second case the first column grows by 1300 - 900 = 400, so 1000 becomes 1400 and 2000
    // becomes 2400; the last column's 400 - 300 = 100 moves nothing but counts in the total. In
    // the third, the piece at 800 has only 200 before the column at 1000, so a need of 300 adds
    // 100.
    const std::vector<Case> cases{
        {"everything fits: nothing moves",
         {{0, 0, 900, 200, 500}, {1000, 0, 500, 200, 0}, {2000, 0, 300, 200, 300}},
         {{0, 0, 900, 200}, {1000, 0, 500, 200}, {2000, 0, 300, 200}},
         0},
        {"the widest need of a column moves the later ones by its growth",
         {{0, 0, 900, 200, 1100}, {0, 300, 900, 200, 1300}, {1000, 0, 500, 200, 0}, {2000, 0, 300, 200, 400}},
         {{0, 0, 1100, 200}, {0, 300, 1300, 200}, {1400, 0, 500, 200}, {2400, 0, 400, 200}},
         400 + 100},
        {"a text's room ends at the next column, however wide it was designed",
         {{800, 0, 600, 200, 300}, {1000, 0, 500, 200, 0}},
         {{800, 0, 300, 200}, {1100, 0, 500, 200}},
         100},
        {"a piece without a text keeps an overlapping width and moves nothing",
         {{800, 0, 600, 200, 0}, {1000, 0, 500, 200, 0}},
         {{800, 0, 600, 200}, {1000, 0, 500, 200}},
         0},
        {"a piece left of every column belongs to the first",
         {{-100, 0, 200, 200, 500}, {1000, 0, 100, 200, 0}},
         {{-100, 0, 500, 200}, {1300, 0, 100, 200}},
         300},
    };
    for (const auto& c : cases) {
        const auto fitted = fitColumns(columns, c.pieces);
        EXPECT_EQ(fitted.places, c.places) << c.what;
        EXPECT_EQ(fitted.growth, c.growth) << c.what;
    }
}

TEST(ColumnFit, RowsScaleOnlyWhenTheTextIsTallerThanTheyWereDesignedFor) {
    EXPECT_EQ(indicataui::rowScale(255, 255), 1.0);
    EXPECT_EQ(indicataui::rowScale(100, 255), 1.0);
    EXPECT_DOUBLE_EQ(indicataui::rowScale(510, 255), 2.0);
    // The row factor applies to top and height only: 240 becomes 360 and 330 becomes 495, while
    // left and width stay.
    const auto fitted = fitColumns({0}, {{0, 240, 100, 330, 0}}, 1.5);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(fitted.places.front(), (FitPlace{0, 360, 100, 495}));
}

} // namespace
