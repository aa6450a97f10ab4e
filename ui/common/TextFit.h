// The room a field needs to show its text whole, in twips, from a TextMeasurer: the text's own size and
// what the usual widget styles draw around it (a frame, margins, a list's arrow, a check box's box). A
// control laid out at designed places takes the larger of each designed size and these, so that its
// captions fit in whatever font the machine gives it. Every size is a whole number of pixels (15 twips).
// No Qt.
#pragma once
#include "ui/common/FieldModel.h"
#include "ui/common/Namespace.h"
#include "ui/common/TextMeasurer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uicommon {

enum class FieldKind { Label, Button, TextBox, List, CheckBox };

// The width the field needs for the text.
int32_t fitWidth(const TextMeasurer& measurer, FieldKind kind, std::string_view text);
// The width the field needs for the widest of the texts; 0 for none.
int32_t fitWidth(const TextMeasurer& measurer, FieldKind kind, const std::vector<std::string>& texts);
// The width a list needs for the widest of its items; 0 for an empty list.
int32_t fitWidth(const TextMeasurer& measurer, const ListFieldModel& list);
// The height the field needs for one line of text.
int32_t fitHeight(const TextMeasurer& measurer, FieldKind kind);

} // namespace uicommon
