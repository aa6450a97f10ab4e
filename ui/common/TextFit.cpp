#include "ui/common/TextFit.h"

#include <algorithm>

namespace uicommon {

namespace {

// A pixel at the density the designed places are in.
constexpr int32_t kPixel = 15;

struct Room {
    int32_t across; // pixels beside the text, both sides together
    int32_t down;   // pixels above and below it
};

constexpr Room roomAround(FieldKind kind) {
    switch (kind) {
    case FieldKind::Label: // with a little room before the field beside it
        return {10, 2};
    case FieldKind::Button:
        return {20, 8};
    case FieldKind::TextBox:
        return {8, 8};
    case FieldKind::List:
        return {30, 8};
    case FieldKind::CheckBox:
        return {26, 4};
    }
    return {0, 0};
}

constexpr int32_t wholePixels(int32_t twips) {
    return (twips + kPixel - 1) / kPixel * kPixel;
}

static_assert(wholePixels(1) == kPixel && wholePixels(kPixel) == kPixel && wholePixels(0) == 0);

} // namespace

int32_t fitWidth(const TextMeasurer& measurer, FieldKind kind, std::string_view text) {
    return wholePixels(measurer.textWidth(text) + roomAround(kind).across * kPixel);
}

int32_t fitWidth(const TextMeasurer& measurer, FieldKind kind, const std::vector<std::string>& texts) {
    int32_t widest = 0;
    for (const std::string& text : texts)
        widest = std::max(widest, fitWidth(measurer, kind, text));
    return widest;
}

int32_t fitWidth(const TextMeasurer& measurer, const ListFieldModel& list) {
    int32_t widest = 0;
    for (const auto& item : list.items())
        widest = std::max(widest, fitWidth(measurer, FieldKind::List, item.text));
    return widest;
}

int32_t fitHeight(const TextMeasurer& measurer, FieldKind kind) {
    return wholePixels(measurer.textHeight() + roomAround(kind).down * kPixel);
}

} // namespace uicommon
