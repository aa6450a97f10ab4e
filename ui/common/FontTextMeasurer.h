// Text sizes from a font's metrics, at the logical resolution the views lay out twips in.
#pragma once
#include "ui/common/TextMeasurer.h"

#include <QFont>

namespace uicommon {

class FontTextMeasurer : public TextMeasurer {
public:
    explicit FontTextMeasurer(const QFont& font) : font_(font) {}
    int32_t textWidth(std::string_view text) const override;
    int32_t textHeight() const override;

private:
    QFont font_;
};

} // namespace uicommon
