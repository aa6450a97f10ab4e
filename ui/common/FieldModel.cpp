/*
 * Holds the state changes behind the field models: a setter checks its input, stores the value and
 * only then raises Changed, so a handler reads the new state. Setting a value the field already
 * has returns early, which also stops a view that writes back what it was just told from looping.
 * Lists count from 0 with -1 for no selection, tabs from 1 with 0 for none, and both selections
 * are kept in step as entries are added or removed. Bad indexes, values and keys throw before
 * anything is modified.
 */
#include "ui/common/FieldModel.h"

#include "platform/Error.h"
#include "platform/Text.h"

namespace uicommon {

namespace {

// Error sources: a throwing member appends a colon and its own name, as in ":AddItem".
constexpr const char* kListSource = "KorvaneUI.ListFieldModel";
constexpr const char* kCheckSource = "KorvaneUI.CheckFieldModel";
constexpr const char* kTabSource = "KorvaneUI.TabStripModel";

} // namespace

void FieldModel::Enabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    Changed(FieldChangeEnabled);
}

void FieldModel::Visible(bool value) {
    if (visible_ == value) return;
    visible_ = value;
    Changed(FieldChangeVisible);
}

// Both colours report the same FieldChangeColors value, so a handler has to read the two of them
// again.
void FieldModel::BackColor(OleColor value) {
    if (backColor_ == value) return;
    backColor_ = value;
    Changed(FieldChangeColors);
}

void FieldModel::ForeColor(OleColor value) {
    if (foreColor_ == value) return;
    foreColor_ = value;
    Changed(FieldChangeColors);
}

// The four numbers are stored together before the single event, so no handler sees a half-moved
// field.
void FieldModel::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed(FieldChangePlace);
}

void FieldModel::ToolTipText(std::string_view value) {
    if (toolTip_ == value) return;
    toolTip_.assign(value);
    Changed(FieldChangeToolTip);
}

// With no check set, leaving succeeds at once. A refusal goes through SetFocus, which raises
// FieldChangeFocus and alters no state.
bool FieldModel::leave() {
    if (!validation_ || validation_()) return true;
    SetFocus();
    return false;
}

void TextFieldModel::Text(std::string_view value) {
    if (text_ == value) return;
    text_.assign(value);
    Changed(FieldChangeText);
}

const ListFieldModel::Item& ListFieldModel::item(int32_t index) const {
    if (index < 0 || index >= ListCount())
        throw platform::Error(381, std::string(kListSource) + ":item", "Invalid property array index");
    return items_[static_cast<size_t>(index)];
}

// All checks come before the insertion, so a throw leaves the list as it was. An index equal to
// ListCount is valid and appends, just as -1 does.
void ListFieldModel::AddItem(std::string_view text, std::string_view key, int32_t index) {
    if (index < -1 || index > ListCount())
        throw platform::Error(381, std::string(kListSource) + ":AddItem", "Invalid property array index");
    // Items without a key skip the search, so several of them can coexist.
    if (!key.empty())
        for (const auto& i : items_)
            if (platform::iequals(i.key, key))
                throw platform::Error(KeyNotUnique, std::string(kListSource) + ":AddItem",
                                      "Key is not unique in collection");
    const int32_t at = index < 0 ? ListCount() : index;
    items_.insert(items_.begin() + at, Item{std::string(key), std::string(text)});
    // An item inserted at or before the selected one pushes it down: with item 2 selected,
    // inserting at 1 makes listIndex_ 3. No selection event follows, since the same item stays
    // selected. With nothing selected, -1 is below every position and stays.
    if (listIndex_ >= at) ++listIndex_;
    Changed(FieldChangeItems);
}

// An empty key throws as not found instead of matching the first item that has no key.
int32_t ListFieldModel::IndexOfKey(std::string_view key) const {
    if (!key.empty())
        for (size_t i = 0; i < items_.size(); ++i)
            if (platform::iequals(items_[i].key, key)) return static_cast<int32_t>(i);
    throw platform::Error(ElementNotFound, std::string(kListSource) + ":IndexOfKey", "Element not found");
}

// Texts are compared exactly, unlike keys, which ignore case.
int32_t ListFieldModel::IndexOfText(std::string_view text) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].text == text) return static_cast<int32_t>(i);
    return -1;
}

// Raises no event: the number is not part of what Changed reports.
void ListFieldModel::ItemData(int32_t index, int32_t value) {
    if (index < 0 || index >= ListCount())
        throw platform::Error(381, std::string(kListSource) + ":ItemData", "Invalid property array index");
    items_[static_cast<size_t>(index)].data = value;
}

// The append path of AddItem puts the new item last, so its index is the count less one.
int32_t ListFieldModel::AddItemWithData(std::string_view text, int32_t data) {
    AddItem(text);
    const int32_t at = ListCount() - 1;
    items_[static_cast<size_t>(at)].data = data;
    return at;
}

int32_t ListFieldModel::IndexOfData(int32_t data) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].data == data) return static_cast<int32_t>(i);
    return -1;
}

void ListFieldModel::Clear() {
    // Both flags are taken before the items go, because Text reads the selected item. They decide
    // which events follow, and those are raised only once the list and the selection are both
    // reset.
    const bool hadText = !Text().empty();
    const bool hadSelection = listIndex_ >= 0;
    items_.clear();
    listIndex_ = -1;
    Changed(FieldChangeItems);
    if (hadSelection) Changed(FieldChangeSelection);
    if (hadText) Changed(FieldChangeText);
}

void ListFieldModel::RemoveItem(int32_t index) {
    if (index < 0 || index >= ListCount())
        throw platform::Error(381, std::string(kListSource) + ":RemoveItem", "Invalid property array index");
    // Noted before the erase, after which the index would name the following item or none.
    const bool selectionGoes = index == listIndex_;
    const bool hadText = selectionGoes && !Text().empty();
    items_.erase(items_.begin() + index);
    if (selectionGoes)
        listIndex_ = -1;
    else if (listIndex_ > index)
        --listIndex_;
    Changed(FieldChangeItems);
    if (selectionGoes) Changed(FieldChangeSelection);
    if (hadText) Changed(FieldChangeText);
}

void ListFieldModel::ListIndex(int32_t index) {
    if (index < -1 || index >= ListCount())
        throw platform::Error(380, std::string(kListSource) + ":ListIndex", "Invalid property value");
    if (index == listIndex_) return;
    // A copy, not a reference: Text refers into the items, and handlers of the selection event run
    // before the comparison below. Moving between two items with equal texts raises only the
    // selection event.
    const std::string before = Text();
    listIndex_ = index;
    Changed(FieldChangeSelection);
    if (Text() != before) Changed(FieldChangeText);
}

// The static empty string gives the returned reference something to refer to when nothing is
// selected. Otherwise listIndex_ must lie inside items_, which every member that changes either
// one maintains.
const std::string& ListFieldModel::Text() const {
    static const std::string none;
    return listIndex_ < 0 ? none : items_[static_cast<size_t>(listIndex_)].text;
}

// Click is raised even when the item was already selected, but not when ListIndex throws.
void ListFieldModel::pick(int32_t index) {
    ListIndex(index);
    Click();
}

// toggle comes through here too, so code and user share one order of events.
void CheckFieldModel::Value(int32_t value) {
    if (value != Unchecked && value != Checked)
        throw platform::Error(380, std::string(kCheckSource) + ":Value", "Invalid property value");
    if (value == value_) return;
    value_ = value;
    Changed(FieldChangeValue);
    Click();
}

const TabStripModel::Tab& TabStripModel::tab(int32_t index) const {
    if (index < 1 || index > TabCount())
        throw platform::Error(381, std::string(kTabSource) + ":tab", "Invalid property array index");
    // Tab numbers start at 1 and the vector at 0, so tab 1 is tabs_[0].
    return tabs_[static_cast<size_t>(index - 1)];
}

int32_t TabStripModel::AddTab(std::string_view caption, std::string_view key) {
    if (!key.empty())
        for (const auto& t : tabs_)
            if (platform::iequals(t.key, key))
                throw platform::Error(ListFieldModel::KeyNotUnique, std::string(kTabSource) + ":AddTab",
                                      "Key is not unique in collection");
    tabs_.push_back(Tab{std::string(key), std::string(caption)});
    Changed(FieldChangeItems);
    // The selection is 0 only until a tab is first selected, as SelectedIndex refuses 0.
    // FieldChangeItems has gone out by now, so a view can know the tab before it is selected.
    // Selecting it also raises Click.
    if (selected_ == 0) SelectedIndex(1);
    return TabCount();
}

int32_t TabStripModel::IndexOfKey(std::string_view key) const {
    if (!key.empty())
        for (size_t i = 0; i < tabs_.size(); ++i)
            if (platform::iequals(tabs_[i].key, key)) return static_cast<int32_t>(i + 1);
    throw platform::Error(ListFieldModel::ElementNotFound, std::string(kTabSource) + ":IndexOfKey",
                          "Element not found");
}

// Unlike a list, a strip cannot be set back to no selection.
void TabStripModel::SelectedIndex(int32_t index) {
    if (index < 1 || index > TabCount())
        throw platform::Error(380, std::string(kTabSource) + ":SelectedIndex", "Invalid property value");
    if (index == selected_) return;
    selected_ = index;
    Changed(FieldChangeSelection);
    Click();
}

} // namespace uicommon
