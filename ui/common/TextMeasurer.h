// The width and height of a text as a control's field would draw it, in twips: a control lays out by
// these without knowing about fonts. FontTextMeasurer measures with a widget's font; tests use
// FixedTextMeasurer, whose numbers do not depend on the machine's fonts.
#pragma once
#include "ui/common/Namespace.h"

#include <cstdint>
#include <string_view>

namespace uicommon {

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual int32_t textWidth(std::string_view text) const = 0;
    virtual int32_t textHeight() const = 0;
};

// Every character (byte) the same width.
class FixedTextMeasurer : public TextMeasurer {
public:
    explicit FixedTextMeasurer(int32_t charWidth = 120, int32_t height = 195)
        : charWidth_(charWidth), height_(height) {}
    int32_t textWidth(std::string_view text) const override { return static_cast<int32_t>(text.size()) * charWidth_; }
    int32_t textHeight() const override { return height_; }

private:
    int32_t charWidth_;
    int32_t height_;
};

} // namespace uicommon
