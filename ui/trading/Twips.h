// Places and sizes given in twips, as the dialogs were laid out, in pixels: 15 twips a pixel (1440 twips
// an inch at 96 pixels an inch).
#pragma once
#include <QRect>
#include <QSize>

namespace korvaneui {

constexpr int TwipsPerPixel = 15;

constexpr int fromTwips(int twips) {
    return twips / TwipsPerPixel;
}
inline QSize fromTwips(QSize twips) {
    return {fromTwips(twips.width()), fromTwips(twips.height())};
}
inline QRect fromTwips(QRect twips) {
    return {fromTwips(twips.x()), fromTwips(twips.y()), fromTwips(twips.width()), fromTwips(twips.height())};
}

} // namespace korvaneui
