// A list view model on Qt Widgets: a QTreeWidget in report form with the model's column headers and
// widths, its lines in the model's order, the model's sort column shown in the header and its tooltip. A
// click on a header goes back to the model, which sorts; what its handlers raise ends in the error sink.
// The model outlives the widget. User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/common/ListViewModel.h"

#include <QTreeWidget>

namespace uicommon {

class ListViewWidget : public QTreeWidget {
public:
    explicit ListViewWidget(ListViewModel& model, QWidget* parent = nullptr);

private:
    void apply(int32_t what);

    ListViewModel& model_;
    Bindings bindings_;
};

} // namespace uicommon
