// The selector window's model: a list of summary rows with "Show" and "Cancel". Laid out in twips (7575 x
// 4530; the list at 240,240, 6255 x 4095; "Show" at 6600,240 and "Cancel" at 6600,720, each 855 x 375).
// "Show" is the default button (Enter) and reports the selected row's key, leaving the window open;
// "Cancel" answers Escape, reports the cancel and closes the window. Columns come from the first row; a
// list without rows shows no columns and leaves "Show" disabled. No Qt (fSelectorDialog shows it); one
// thread (the user interface's).
#pragma once
#include "dataobjects/framework/IKeyedLists.h"
#include "platform/Event.h"
#include "ui/common/FieldModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scaffaui {

class fSelector {
public:
    struct Column {
        std::string heading;
        float widthPercent = 0; // of the list's width; 0 for an equal share
    };
    struct Row {
        std::string key; // the row's own key
        std::vector<std::string> values;
    };

    static constexpr int32_t FormWidth = 7575;
    static constexpr int32_t FormHeight = 4530;

    fSelector();
    fSelector(const fSelector&) = delete;
    fSelector& operator=(const fSelector&) = delete;

    // Fills the list; the selection goes. None is an empty list.
    void summaries(const std::shared_ptr<scaffa::IKeyedLists>& value);

    const std::vector<Column>& columns() const { return columns_; }
    const std::vector<Row>& rows() const { return rows_; }
    // -1 when no row is selected.
    int32_t selectedRow() const { return selected_; }
    // The user selected a row (-1 for none); a row outside the list selects none.
    void selectRow(int32_t row);

    const std::string& caption() const { return caption_.Text(); }
    void caption(const std::string& value) { caption_.Text(value); }
    bool visible() const { return caption_.Visible(); }
    void show() { caption_.Visible(true); }
    // The window was closed by its frame's close box: hidden, reporting nothing.
    void closedByFrame() { caption_.Visible(false); }

    // The user's actions, as the view forwards them.
    void showClick();
    void cancelClick();
    // Enter: "Show", when it is enabled.
    void enter();
    // Escape: "Cancel".
    void escape() { cancelClick(); }

    // The window itself: its caption (Text), whether it is shown (Visible); its Changed tells the view.
    uicommon::TextFieldModel& form() { return caption_; }
    // Its place; Changed(FieldChangeItems) when the rows are replaced, (FieldChangeSelection) when the
    // selection moves.
    uicommon::FieldModel ItemList{240, 240, 6255, 4095};
    uicommon::TextFieldModel ShowButton{6600, 240, 855, 375};
    uicommon::TextFieldModel CancelButton{6600, 720, 855, 375};

    platform::Event<const std::string&> evObjectSelected;
    platform::Event<> evUserCancelled;

private:
    uicommon::TextFieldModel caption_{0, 0, FormWidth, FormHeight};
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    int32_t selected_ = -1;
};

} // namespace scaffaui
