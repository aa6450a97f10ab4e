/*
 * Measures text with Qt's metrics for the stored font and converts pixels to twips, so results are
 * whole multiples of TwipsPerPixel.
 */
#include "ui/common/FontTextMeasurer.h"

#include "ui/common/Twips.h"

#include <QFontMetrics>
#include <QString>

namespace uicommon {

using platform::TwipsPerPixel;

int32_t FontTextMeasurer::textWidth(std::string_view text) const {
    const QFontMetrics metrics(font_);
    // The size is passed because a string_view need not end in a null.
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) *
           TwipsPerPixel;
}

int32_t FontTextMeasurer::textHeight() const {
    return QFontMetrics(font_).height() * TwipsPerPixel;
}

} // namespace uicommon
