// A list in report form: columns with headers and widths, and lines, each with a unique key (without regard
// to case), its text (column 1) and a text for each further column. The lines are shown sorted on one
// column's text, ascending or descending, comparing texts without regard to case ("10" before "9"); equal
// texts keep the order in which their lines were added. A line added or rewritten takes its sorted place at
// once. A click on a column header sorts on that column: the sorted column reverses its order, another
// becomes the sorted one, ascending; ColumnClick follows. Every change of the lines raises
// Changed(FieldChangeItems); a sort, Changed(FieldChangeSelection). No Qt; user-interface thread only.
#pragma once
#include "ui/common/FieldModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uicommon {

class ListViewModel : public FieldModel {
public:
    enum SortOrders : int32_t { SortAscending = 0, SortDescending = 1 };
    struct Column {
        std::string header;
        int32_t width = 0; // twips
    };
    struct Line {
        std::string key;
        std::vector<std::string> texts; // one a column, from column 1
    };

    using FieldModel::FieldModel;

    // Columns are numbered from 1; a column added later gives every line an empty text in it.
    int32_t AddColumn(std::string_view header, int32_t width = 0);
    int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
    // 381 "Invalid property array index" outside 1 to ColumnCount.
    const Column& column(int32_t number) const;
    void ColumnWidth(int32_t number, int32_t twips);

    int32_t LineCount() const { return static_cast<int32_t>(lines_.size()); }
    // The line shown at a position (0 at the top); 381 outside the list.
    const Line& line(int32_t position) const;
    // The position of the line with that key; -1 when there is none (a new line's normal case).
    int32_t FindLine(std::string_view key) const;
    // Adds a line with its text in column 1; an empty key or one already held raises 35602 "Key is not
    // unique in collection" and adds nothing. Returns its position.
    int32_t AddLine(std::string_view key, std::string_view text);
    // The text of the keyed line in a column; 35601 "Element not found" for a key not held, 381 for a
    // column outside 1 to ColumnCount.
    const std::string& Text(std::string_view key, int32_t column) const;
    void Text(std::string_view key, int32_t column, std::string_view text);
    void Clear();

    int32_t SortKey() const { return sortKey_; } // the sorted column; 0 until one is set
    SortOrders SortOrder() const { return sortOrder_; }
    // Sorts on a column (0 for none: the lines in the order they were added); 380 "Invalid property value"
    // for a column outside 0 to ColumnCount.
    void Sort(int32_t column, SortOrders order);
    // The user clicked the header of a column.
    void headerClick(int32_t column);

    platform::Event<int32_t> ColumnClick;

private:
    size_t indexOfKey(std::string_view key, const char* member) const;
    void checkColumn(int32_t number, const char* member) const;
    void resort();

    std::vector<Column> columns_;
    std::vector<Line> lines_;       // in the order shown
    std::vector<uint64_t> addedAt_; // beside lines_: the order of adding, for equal texts
    uint64_t added_ = 0;
    int32_t sortKey_ = 0;
    SortOrders sortOrder_ = SortAscending;
};

} // namespace uicommon
