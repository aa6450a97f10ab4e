// What the study windows' views share to fit their texts: twips from pixels, and the width a button needs
// for its caption in its font. UI thread only.
#pragma once
#include "ui/common/TextMeasurer.h"
#include "ui/common/Twips.h"

#include <QPushButton>
#include <QStyle>

#include <cstdint>

namespace indicataui {

inline int32_t twipsOf(int pixels) {
    return pixels * platform::TwipsPerPixel;
}

// The width a button needs for its caption (without its mnemonic mark), in twips.
inline int32_t buttonWidth(const uicommon::TextMeasurer& measure, const QPushButton* b) {
    const QStyle* st = b->style();
    const int chrome = 2 * (st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                            st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    return measure.textWidth(text.toStdString()) + twipsOf(chrome + 4);
}

} // namespace indicataui
