// OLE colours to Qt colours: 0x00BBGGRR as it stands, or, with the top bit set, the system colour whose
// index is in the low byte, taken from the widget's palette (window background 5, window text 8,
// highlight 13, highlight text 14, button face 15; any other index the window colour).
#pragma once
#include "ui/trading/FieldModel.h"

#include <QColor>
#include <QPalette>

namespace korvaneui {

inline QColor toQColor(OleColor color, const QPalette& palette) {
    if ((color & SystemColorBit) != 0) {
        switch (color & 0xFFu) {
        case 5:
            return palette.color(QPalette::Base);
        case 8:
            return palette.color(QPalette::Text);
        case 13:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15:
            return palette.color(QPalette::Button);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return {static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
            static_cast<int>((color >> 16) & 0xFFu)};
}

// The OLE colour of an RGB colour (no system colour).
inline OleColor fromQColor(const QColor& color) {
    return static_cast<OleColor>(color.red()) | (static_cast<OleColor>(color.green()) << 8) |
           (static_cast<OleColor>(color.blue()) << 16);
}

} // namespace korvaneui
