// Places and sizes given in twips, and colours given as 0x00BBGGRR numbers, in Qt's terms: one conversion
// for the dialogs and the chart. A twip is 1/1440 inch, 15 to a pixel at 96 pixels an inch; the dialogs were
// laid out at that density, the chart converts at the screen's logical density. A colour number holds red
// in its low byte; -1 means none, and a number with its top bit set names a system colour (its low byte the
// index), which follows the widget's palette.
#pragma once
#include <QColor>
#include <QPalette>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace platform {

constexpr int TwipsPerPixel = 15;
constexpr double TwipsPerInch = 1440.0;

constexpr int fromTwips(int twips) {
    return twips / TwipsPerPixel;
}
inline QSize fromTwips(QSize twips) {
    return {fromTwips(twips.width()), fromTwips(twips.height())};
}
inline QRect fromTwips(QRect twips) {
    return {fromTwips(twips.x()), fromTwips(twips.y()), fromTwips(twips.width()), fromTwips(twips.height())};
}
// Twips in a pixel at a logical density in dots an inch.
constexpr double twipsPerPixelAt(double logicalDpi) {
    return logicalDpi > 0.0 ? TwipsPerInch / logicalDpi : static_cast<double>(TwipsPerPixel);
}

inline constexpr int32_t NoColour = -1;
inline constexpr uint32_t SystemColourBit = 0x80000000U;

// The system colours by index, as colour numbers carry them.
enum SystemColours : int32_t {
    SysScrollBar = 0,
    SysDesktop = 1,
    SysActiveCaption = 2,
    SysInactiveCaption = 3,
    SysMenu = 4,
    SysWindow = 5,
    SysWindowFrame = 6,
    SysMenuText = 7,
    SysWindowText = 8,
    SysCaptionText = 9,
    SysActiveBorder = 10,
    SysInactiveBorder = 11,
    SysAppWorkspace = 12,
    SysHighlight = 13,
    SysHighlightText = 14,
    SysButtonFace = 15,
    SysButtonShadow = 16,
    SysGrayText = 17,
    SysButtonText = 18,
    SysInactiveCaptionText = 19,
    SysButtonHighlight = 20,
    SysDarkShadow3d = 21,
    SysLight3d = 22,
    SysInfoText = 23,
    SysInfoBackground = 24,
};

constexpr bool isSystemColour(int32_t colour) {
    return colour != NoColour && (static_cast<uint32_t>(colour) & SystemColourBit) != 0;
}

// The palette role that stands for a system colour index; the window background for one it does not know.
constexpr QPalette::ColorRole paletteRole(int32_t index) {
    switch (index) {
    case SysWindow:
    case SysAppWorkspace:
        return QPalette::Base;
    case SysWindowText:
    case SysWindowFrame:
        return QPalette::Text;
    case SysMenuText:
    case SysCaptionText:
    case SysInactiveCaptionText:
        return QPalette::WindowText;
    case SysActiveCaption:
    case SysHighlight:
        return QPalette::Highlight;
    case SysHighlightText:
        return QPalette::HighlightedText;
    case SysButtonFace:
    case SysInactiveCaption:
    case SysActiveBorder:
    case SysInactiveBorder:
    case SysScrollBar:
        return QPalette::Button;
    case SysButtonText:
        return QPalette::ButtonText;
    case SysButtonShadow:
        return QPalette::Mid;
    case SysDarkShadow3d:
        return QPalette::Shadow;
    case SysButtonHighlight:
    case SysLight3d:
        return QPalette::Light;
    case SysGrayText:
        return QPalette::PlaceholderText;
    case SysInfoText:
        return QPalette::ToolTipText;
    case SysInfoBackground:
        return QPalette::ToolTipBase;
    default:
        return QPalette::Window;
    }
}

// The colour a number stands for; an invalid QColor for none.
inline QColor toQColor(int32_t colour, const QPalette& palette = QPalette()) {
    if (colour == NoColour) return {};
    if (isSystemColour(colour)) return palette.color(paletteRole(colour & 0xFF));
    const auto bgr = static_cast<uint32_t>(colour);
    return {static_cast<int>(bgr & 0xFFU), static_cast<int>((bgr >> 8U) & 0xFFU),
            static_cast<int>((bgr >> 16U) & 0xFFU)};
}

// The number of an opaque colour, red in the low byte.
inline int32_t fromQColor(const QColor& colour) {
    if (!colour.isValid()) return NoColour;
    return static_cast<int32_t>(static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8U) |
                                (static_cast<uint32_t>(colour.blue()) << 16U));
}

} // namespace platform
