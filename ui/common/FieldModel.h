// The state of one field of a control, as its logic sees it and its tests read it: a label, a text field,
// a button or a list. A control owns its fields; its Qt view mirrors them through Changed and turns what
// the user does into calls on them, so the control's handlers run the same way whoever made the change.
// Places are in twips, colours OLE colours (0x00BBGGRR, or a system colour index with the top bit set).
// No Qt; user-interface thread only.
#pragma once
#include "platform/Event.h"
#include "ui/common/Namespace.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uicommon {

using OleColor = uint32_t;

inline constexpr OleColor SystemColorBit = 0x80000000u;
inline constexpr OleColor SystemColorWindowBackground = 0x80000005u;
inline constexpr OleColor SystemColorWindowText = 0x80000008u;
inline constexpr OleColor SystemColorHighlight = 0x8000000Du;
inline constexpr OleColor SystemColorHighlightText = 0x8000000Eu;
inline constexpr OleColor SystemColorButtonFace = 0x8000000Fu;

// What changed, for a view that mirrors the field.
enum FieldChange : int32_t {
    FieldChangeText = 1,
    FieldChangeEnabled = 2,
    FieldChangeVisible = 4,
    FieldChangeColors = 8,
    FieldChangePlace = 16,
    FieldChangeItems = 32,
    FieldChangeSelection = 64,
    FieldChangeFocus = 128,
};

class FieldModel {
public:
    FieldModel() = default;
    FieldModel(int32_t left, int32_t top, int32_t width, int32_t height)
        : left_(left), top_(top), width_(width), height_(height) {}
    virtual ~FieldModel() = default;
    FieldModel(const FieldModel&) = delete;
    FieldModel& operator=(const FieldModel&) = delete;

    bool Enabled() const { return enabled_; }
    void Enabled(bool value);
    bool Visible() const { return visible_; }
    void Visible(bool value);
    OleColor BackColor() const { return backColor_; }
    void BackColor(OleColor value);
    OleColor ForeColor() const { return foreColor_; }
    void ForeColor(OleColor value);

    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void Move(int32_t left, int32_t top, int32_t width, int32_t height);

    // The field's view is asked to take the focus.
    void SetFocus() const { Changed(FieldChangeFocus); }

    // A FieldChange value; raised after the field has changed.
    platform::Event<int32_t> Changed;

private:
    bool enabled_ = true;
    bool visible_ = true;
    OleColor backColor_ = SystemColorWindowBackground;
    OleColor foreColor_ = SystemColorWindowText;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// A label, a button or a text field: its caption or text.
class TextFieldModel : public FieldModel {
public:
    using FieldModel::FieldModel;

    const std::string& Text() const { return text_; }
    // Raises Changed(FieldChangeText) when the text differs.
    void Text(std::string_view value);

private:
    std::string text_;
};

// A choose-only list whose items may carry keys (unique without regard to case);
// its text is the selected item's text, empty when none is selected. Selecting by code or by the user
// raises Changed(FieldChangeSelection) and, when the text differs, Changed(FieldChangeText); only a pick
// by the user raises Click, after those.
class ListFieldModel : public FieldModel {
public:
    struct Item {
        std::string key;
        std::string text;
    };
    static constexpr int32_t ElementNotFound = 35601;
    static constexpr int32_t KeyNotUnique = 35602;

    using FieldModel::FieldModel;

    int32_t ListCount() const { return static_cast<int32_t>(items_.size()); }
    const Item& item(int32_t index) const;
    const std::vector<Item>& items() const { return items_; }
    // Inserts at index (0 to ListCount) or appends. A key already held (ignoring case) raises 35602 "Key
    // is not unique in collection" and adds nothing; an empty key is no key.
    void AddItem(std::string_view text, std::string_view key = {}, int32_t index = -1);
    // The index of the item with that key; 35601 "Element not found" when there is none.
    int32_t IndexOfKey(std::string_view key) const;
    // The index of the first item with that text; -1 when there is none.
    int32_t IndexOfText(std::string_view text) const;
    // Removes every item; the selection goes.
    void Clear();

    // -1 when nothing is selected.
    int32_t ListIndex() const { return listIndex_; }
    // -1 selects nothing; other values outside the list raise 380 "Invalid property value".
    void ListIndex(int32_t index);
    const std::string& Text() const;

    // The user picked the item: selects it, then raises Click.
    void pick(int32_t index);

    platform::Event<> Click;

private:
    std::vector<Item> items_;
    int32_t listIndex_ = -1;
};

} // namespace uicommon
