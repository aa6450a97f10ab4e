// The state of one field of a control, as its logic sees it and its tests read it: a label, a text field,
// a button or a list. A control owns its fields; its Qt view mirrors them through Changed and turns what
// the user does into calls on them, so the control's handlers run the same way whoever made the change.
// Places are in twips, colours OLE colours (0x00BBGGRR, or a system colour index with the top bit set).
// No Qt; user-interface thread only.
//
// How a view binds to its models, for every window: field by field. Each field model raises Changed with
// what changed (a FieldChange value), and its view mirrors only that on its one widget; what the user does
// goes back as a call on the field (pick, toggle, select, leave, ...), so the control's handlers run the same
// whoever made the change. A view never rebuilds its widgets from the whole model: a widget keeps its
// focus, its caret and what is being typed while the control updates the fields around it.
#pragma once
#include "platform/Event.h"
#include "ui/common/Namespace.h"

#include <cstdint>
#include <functional>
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
    FieldChangeValue = 256,
    FieldChangeToolTip = 512,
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

    // The hint shown while the mouse rests on the field; empty for none.
    const std::string& ToolTipText() const { return toolTip_; }
    void ToolTipText(std::string_view value);

    // The field's view is asked to take the focus.
    void SetFocus() const { Changed(FieldChangeFocus); }

    // The check run when the user leaves the field: it returns false to refuse the field's value. None
    // accepts every value.
    void Validation(std::function<bool()> check) { validation_ = std::move(check); }
    bool HasValidation() const { return static_cast<bool>(validation_); }
    // The user is leaving the field (the focus is about to move elsewhere): runs the check. A refusal asks
    // the view to keep the focus here and returns false, and what caused the leaving (a click on another
    // field, a Tab) must not take place; the text stays as typed. What the check raises goes to its caller.
    bool leave();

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
    std::string toolTip_;
    std::function<bool()> validation_;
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

// A choose-only list whose items may carry keys (unique without regard to case) and a whole number each
// (their item data, 0 unless set: an order-type list holds each type's value beside its text);
// its text is the selected item's text, empty when none is selected. Selecting by code or by the user
// raises Changed(FieldChangeSelection) and, when the text differs, Changed(FieldChangeText); only a pick
// by the user raises Click, after those.
class ListFieldModel : public FieldModel {
public:
    struct Item {
        std::string key;
        std::string text;
        int32_t data = 0;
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
    // The whole number of the item at index; 381 "Invalid property array index" outside the list.
    int32_t ItemData(int32_t index) const { return item(index).data; }
    void ItemData(int32_t index, int32_t value);
    // Appends an item with its whole number; returns its index.
    int32_t AddItemWithData(std::string_view text, int32_t data);
    // The index of the first item carrying that number; -1 when there is none.
    int32_t IndexOfData(int32_t data) const;
    // The selected item's number; 0 when nothing is selected.
    int32_t SelectedData() const { return listIndex_ < 0 ? 0 : items_[static_cast<size_t>(listIndex_)].data; }
    // Removes every item; the selection goes.
    void Clear();
    // Removes the item at index; 381 "Invalid property array index" outside the list. The selected item
    // keeps its selection; when it is the one removed, nothing is selected.
    void RemoveItem(int32_t index);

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

// A check box: its caption (Text) and whether it is ticked (Value 0 or 1). Click is raised whenever the
// value changes, by code or by the user, after Changed(FieldChangeValue); setting the value it has raises
// nothing.
class CheckFieldModel : public TextFieldModel {
public:
    static constexpr int32_t Unchecked = 0;
    static constexpr int32_t Checked = 1;

    using TextFieldModel::TextFieldModel;

    int32_t Value() const { return value_; }
    // Values other than 0 and 1 raise 380 "Invalid property value" and change nothing.
    void Value(int32_t value);
    bool isChecked() const { return value_ == Checked; }
    // The user ticked or cleared the box.
    void toggle() { Value(value_ == Checked ? Unchecked : Checked); }

    platform::Event<> Click;

private:
    int32_t value_ = Unchecked;
};

// A tab strip: tabs numbered from 1, each with a caption and an optional key (unique without regard to
// case); at most one is selected (0 when none). Selecting another tab, by code or by the user, raises
// Changed(FieldChangeSelection) and then Click; selecting the selected tab raises nothing. The first tab
// added is selected.
class TabStripModel : public FieldModel {
public:
    struct Tab {
        std::string key;
        std::string caption;
    };

    using FieldModel::FieldModel;

    int32_t TabCount() const { return static_cast<int32_t>(tabs_.size()); }
    // 381 "Invalid property array index" outside 1 to TabCount.
    const Tab& tab(int32_t index) const;
    // Appends a tab; a key already held raises 35602 "Key is not unique in collection". Returns its number.
    int32_t AddTab(std::string_view caption, std::string_view key = {});
    // The number of the tab with that key; 35601 "Element not found" when there is none.
    int32_t IndexOfKey(std::string_view key) const;

    int32_t SelectedIndex() const { return selected_; }
    // Values outside 1 to TabCount raise 380 "Invalid property value" and change nothing.
    void SelectedIndex(int32_t index);
    // The user clicked the tab.
    void select(int32_t index) { SelectedIndex(index); }

    platform::Event<> Click;

private:
    std::vector<Tab> tabs_;
    int32_t selected_ = 0;
};

} // namespace uicommon
