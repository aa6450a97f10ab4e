// Colour numbers of the controls' models in Qt's terms, through the one conversion the chart and the
// dialogs share: 0x00BBGGRR as it stands, or, with the top bit set, the system colour whose index is in
// the low byte, taken from the widget's palette.
#pragma once
#include "ui/common/FieldModel.h"
#include "ui/common/Twips.h"

#include <QColor>
#include <QPalette>

namespace uicommon {

inline QColor toQColor(OleColor color, const QPalette& palette) {
    return platform::toQColor(static_cast<int32_t>(color), palette);
}

// The colour number of an RGB colour (no system colour).
inline OleColor fromQColor(const QColor& color) {
    return static_cast<OleColor>(platform::fromQColor(color));
}

} // namespace uicommon
