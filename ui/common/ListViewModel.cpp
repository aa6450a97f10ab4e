/*
 * Holds keyed lines of texts under numbered columns and keeps them sorted. Lines and their adding
 * numbers sit in two parallel vectors, which resort reorders together; adding a line, editing the
 * sorted column or choosing another order goes through it. Callers name lines by key, since
 * positions move with each sort. Listeners hear through Changed after the data is in place.
 */
#include "ui/common/ListViewModel.h"

#include "platform/Error.h"
#include "platform/Text.h"

#include <algorithm>
#include <numeric>

namespace uicommon {

namespace {

constexpr const char* kSource = "KorvaneUI.ListViewModel";

std::string source(const char* member) {
    return std::string(kSource) + ":" + member;
}

} // namespace

int32_t ListViewModel::AddColumn(std::string_view header, int32_t width) {
    columns_.push_back(Column{std::string(header), width});
    // Existing lines get an empty text for the new column, so each line has a text for every
    // column number that checkColumn accepts.
    for (auto& l : lines_)
        l.texts.resize(columns_.size());
    Changed(FieldChangeItems);
    return ColumnCount();
}

// Columns count from 1, while line positions count from 0.
void ListViewModel::checkColumn(int32_t number, const char* member) const {
    if (number < 1 || number > ColumnCount())
        throw platform::Error(381, source(member), "Invalid property array index");
}

const ListViewModel::Column& ListViewModel::column(int32_t number) const {
    checkColumn(number, "column");
    return columns_[static_cast<size_t>(number - 1)];
}

void ListViewModel::ColumnWidth(int32_t number, int32_t twips) {
    checkColumn(number, "ColumnWidth");
    auto& c = columns_[static_cast<size_t>(number - 1)];
    if (c.width == twips) return;
    c.width = twips;
    Changed(FieldChangePlace);
}

const ListViewModel::Line& ListViewModel::line(int32_t position) const {
    if (position < 0 || position >= LineCount())
        throw platform::Error(381, source("line"), "Invalid property array index");
    return lines_[static_cast<size_t>(position)];
}

// Compares keys without regard to case. The position holds only until lines are next sorted or
// cleared.
int32_t ListViewModel::FindLine(std::string_view key) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (platform::iequals(lines_[i].key, key)) return static_cast<int32_t>(i);
    return -1;
}

size_t ListViewModel::indexOfKey(std::string_view key, const char* member) const {
    const int32_t at = FindLine(key);
    if (at < 0) throw platform::Error(ListFieldModel::ElementNotFound, source(member), "Element not found");
    return static_cast<size_t>(at);
}

int32_t ListViewModel::AddLine(std::string_view key, std::string_view text) {
    if (key.empty() || FindLine(key) >= 0)
        throw platform::Error(ListFieldModel::KeyNotUnique, source("AddLine"), "Key is not unique in collection");
    // One text is kept even without columns, so the line's text has a place; the first AddColumn
    // then shows it as column 1.
    Line l{std::string(key), std::vector<std::string>(std::max<size_t>(columns_.size(), 1))};
    l.texts[0].assign(text);
    lines_.push_back(std::move(l));
    addedAt_.push_back(added_++);
    resort();
    Changed(FieldChangeItems);
    // Sorting may have moved the new line from the end, so its position is looked up again.
    return FindLine(key);
}

const std::string& ListViewModel::Text(std::string_view key, int32_t column) const {
    const size_t at = indexOfKey(key, "Text");
    checkColumn(column, "Text");
    return lines_[at].texts[static_cast<size_t>(column - 1)];
}

void ListViewModel::Text(std::string_view key, int32_t column, std::string_view text) {
    const size_t at = indexOfKey(key, "Text");
    checkColumn(column, "Text");
    auto& t = lines_[at].texts[static_cast<size_t>(column - 1)];
    if (t == text) return;
    t.assign(text);
    // Only the sorted column affects the order. After this call the reference t may belong to
    // another line.
    if (column == sortKey_) resort();
    Changed(FieldChangeItems);
}

// Columns, sort order and the running adding number stay, so later lines continue the count.
void ListViewModel::Clear() {
    if (lines_.empty()) return;
    lines_.clear();
    addedAt_.clear();
    Changed(FieldChangeItems);
}

// Column 0 means no sort column: lines return to the order they were added, whichever direction is
// given.
void ListViewModel::Sort(int32_t column, SortOrders order) {
    if (column < 0 || column > ColumnCount() || (order != SortAscending && order != SortDescending))
        throw platform::Error(380, source("Sort"), "Invalid property value");
    sortKey_ = column;
    sortOrder_ = order;
    resort();
    Changed(FieldChangeSelection);
    Changed(FieldChangeItems);
}

// A second click on the sorted column reverses it; another column starts ascending. ColumnClick
// comes last, so its handlers see the new order.
void ListViewModel::headerClick(int32_t column) {
    checkColumn(column, "headerClick");
    if (column == sortKey_)
        Sort(column, sortOrder_ == SortAscending ? SortDescending : SortAscending);
    else
        Sort(column, SortAscending);
    ColumnClick(column);
}

void ListViewModel::resort() {
    std::vector<size_t> order(lines_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // With sort key 0 this wraps to a huge number, but the comparison then never reads it.
    const auto col = static_cast<size_t>(sortKey_ - 1);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (sortKey_ > 0) {
            const int c = platform::compareText(lines_[a].texts[col], lines_[b].texts[col]);
            if (c != 0) return sortOrder_ == SortAscending ? c < 0 : c > 0;
        }
        // Equal texts fall back to adding order, in both directions. std::sort does not keep equal
        // elements in place, so without this they could swap at each sort.
        return addedAt_[a] < addedAt_[b];
    });
    std::vector<Line> lines;
    std::vector<uint64_t> added;
    lines.reserve(lines_.size());
    added.reserve(lines_.size());
    // Lines are moved out only after sorting is done, because the comparison reads their texts.
    for (const size_t i : order) {
        lines.push_back(std::move(lines_[i]));
        added.push_back(addedAt_[i]);
    }
    lines_ = std::move(lines);
    addedAt_ = std::move(added);
}

} // namespace uicommon
