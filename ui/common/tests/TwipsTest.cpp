/*
 * Checks the conversion of twips to pixels and of colour numbers to QColor and back. Plain numbers
 * convert both ways, while system colours are looked up in a palette and go one way only.
 */
#include "ui/common/Twips.h"

#include <QColor>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Twips, FifteenTwipsAPixelAtTheDialogsDensityAndTheScreensOtherwise) {
    EXPECT_EQ(platform::fromTwips(1500), 100);
    EXPECT_EQ(platform::fromTwips(QRect(150, 300, 7755, 3225)), QRect(10, 20, 517, 215));
    // An inch has 1440 twips: 1440 / 96 = 15 and 1440 / 144 = 10.
    EXPECT_DOUBLE_EQ(platform::twipsPerPixelAt(96.0), 15.0);
    EXPECT_DOUBLE_EQ(platform::twipsPerPixelAt(144.0), 10.0);
    EXPECT_DOUBLE_EQ(platform::twipsPerPixelAt(0.0), 15.0); // a density not known: the dialogs' own
}

TEST(Twips, ColourNumbersHoldRedInTheLowByteMinusOneForNoneAndTheTopBitForASystemColour) {
    // Every role gets a colour of its own, so a number mapped to the wrong role cannot match by
    // chance.
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Text, QColor(4, 5, 6));
    palette.setColor(QPalette::Highlight, QColor(7, 8, 9));
    palette.setColor(QPalette::Button, QColor(10, 11, 12));
    palette.setColor(QPalette::Window, QColor(13, 14, 15));
    struct Case {
        int32_t number;
        QColor colour;
    } const cases[] = {
        {0x1D9311, QColor(0x11, 0x93, 0x1D)},
        {0x043FC2, QColor(0xC2, 0x3F, 0x04)},
        {0x000000, QColor(0, 0, 0)},
        {0xFFFFFF, QColor(255, 255, 255)},
        {static_cast<int32_t>(0x80000005U), QColor(1, 2, 3)},    // window background
        {static_cast<int32_t>(0x80000008U), QColor(4, 5, 6)},    // window text
        {static_cast<int32_t>(0x8000000DU), QColor(7, 8, 9)},    // highlight
        {static_cast<int32_t>(0x8000000FU), QColor(10, 11, 12)}, // button face
        {static_cast<int32_t>(0x800000FEU), QColor(13, 14, 15)}, // unknown: the window's colour
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::toQColor(c.number, palette), c.colour) << std::hex << c.number;
        // A system colour comes back from the palette as plain red, green and blue, so its number
        // cannot be recovered.
        if (!platform::isSystemColour(c.number)) {
            EXPECT_EQ(platform::fromQColor(c.colour), c.number);
        }
    }
    EXPECT_FALSE(platform::toQColor(platform::NoColour, palette).isValid());
    EXPECT_EQ(platform::fromQColor(QColor()), platform::NoColour);
    // -1 has the top bit set too, so it must be told apart from the system colours.
    EXPECT_FALSE(platform::isSystemColour(platform::NoColour));
}

} // namespace
