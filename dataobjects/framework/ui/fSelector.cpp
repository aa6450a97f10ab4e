/*
 * Keeps the rows and the selection behind the selector window and turns the user's actions into
 * its two events. Rows and selection are changed before ItemList.Changed is raised, so a listener
 * reads the new state.
 */
#include "dataobjects/framework/ui/fSelector.h"

namespace scaffaui {

fSelector::fSelector() {
    ShowButton.Text("Show");
    ShowButton.Enabled(false);
    CancelButton.Text("Cancel");
    caption_.Visible(false);
}

void fSelector::summaries(const std::shared_ptr<scaffa::IKeyedLists>& value) {
    columns_.clear();
    rows_.clear();
    selected_ = -1;
    const int32_t count = value ? value->count() : 0;
    if (count > 0) {
        // Rows and values are counted from 1 here, whereas selected_ counts from 0.
        const auto first = value->item(1);
        const int32_t values = value->numberOfValues();
        for (int32_t i = 1; i <= values; ++i)
            columns_.push_back({first->valueHeading(i), first->valueWidthPercent(i)});
        rows_.reserve(static_cast<size_t>(count));
        for (int32_t r = 1; r <= count; ++r) {
            const auto item = value->item(r);
            Row row{item->key(), {}};
            row.values.reserve(static_cast<size_t>(values));
            for (int32_t i = 1; i <= values; ++i)
                row.values.push_back(item->value(i));
            rows_.push_back(std::move(row));
        }
    }
    // The selection was reset without a change notice of its own, so a listener has to read it
    // again on this one.
    ItemList.Changed(uicommon::FieldChangeItems);
    ShowButton.Enabled(count > 0);
}

void fSelector::selectRow(int32_t row) {
    const int32_t next = row >= 0 && row < static_cast<int32_t>(rows_.size()) ? row : -1;
    if (next == selected_) return;
    selected_ = next;
    ItemList.Changed(uicommon::FieldChangeSelection);
}

void fSelector::showClick() {
    if (selected_ < 0) return;
    // A copy: a handler may fill the list anew.
    const std::string key = rows_[static_cast<size_t>(selected_)].key;
    evObjectSelected(key);
}

void fSelector::cancelClick() {
    // Handlers run while the window still counts as visible; a show() made by one of them is
    // undone by the next line.
    evUserCancelled();
    caption_.Visible(false);
}

void fSelector::enter() {
    if (ShowButton.Enabled()) showClick();
}

} // namespace scaffaui
