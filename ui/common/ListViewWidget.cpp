/*
 * Mirrors a ListViewModel in a QTreeWidget: the model's Changed flags arrive in apply, which
 * redraws the parts they name. Header clicks travel the other way, into the model. The rows here
 * are only copies, so their order is the model's to decide.
 */
#include "ui/common/ListViewWidget.h"

#include "ui/common/ErrorSink.h"
#include "ui/common/Twips.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace uicommon {

ListViewWidget::ListViewWidget(ListViewModel& model, QWidget* parent) : QTreeWidget(parent), model_(model) {
    setObjectName(QStringLiteral("ListView"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false); // the model sorts
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Qt counts sections from 0, the model columns from 1: a click on section 0 sorts column
        // 1.
        guarded("KorvaneUI.ListViewWidget:headerClick", [&] { model_.headerClick(section + 1); });
    });
    bindings_.push_back(model_.Changed.connect([this](int32_t what) { apply(what); }));
    // The connection reports later changes only, so what the model already holds is copied once
    // here.
    apply(FieldChangeItems | FieldChangePlace | FieldChangeSelection | FieldChangeToolTip | FieldChangeEnabled |
          FieldChangeVisible);
}

void ListViewWidget::apply(int32_t what) {
    if (what & FieldChangeEnabled) setEnabled(model_.Enabled());
    if (what & FieldChangeVisible) setVisible(model_.Visible());
    if (what & FieldChangeToolTip) setToolTip(QString::fromStdString(model_.ToolTipText()));
    if (what & FieldChangeItems) {
        // A new column count adds the place flag, so that the widths are set again below even when
        // only the items changed.
        if (columnCount() != model_.ColumnCount()) {
            setColumnCount(model_.ColumnCount());
            what |= FieldChangePlace;
        }
        QStringList headers;
        for (int32_t c = 1; c <= model_.ColumnCount(); ++c)
            headers << QString::fromStdString(model_.column(c).header);
        setHeaderLabels(headers);
        // Removes the rows and the selection but keeps the header just labelled.
        clear();
        QList<QTreeWidgetItem*> items;
        for (int32_t p = 0; p < model_.LineCount(); ++p) {
            QStringList texts;
            for (const auto& t : model_.line(p).texts)
                texts << QString::fromStdString(t);
            items << new QTreeWidgetItem(texts);
        }
        addTopLevelItems(items);
    }
    // A width of 0 leaves the column at the width Qt gave it.
    if (what & FieldChangePlace)
        for (int32_t c = 1; c <= model_.ColumnCount(); ++c)
            if (model_.column(c).width > 0) setColumnWidth(c - 1, platform::fromTwips(model_.column(c).width));
    if (what & FieldChangeSelection) {
        // Setting the indicator would make the header emit sortIndicatorChanged; section -1 shows
        // no arrow.
        const QSignalBlocker quiet(header());
        if (model_.SortKey() > 0)
            header()->setSortIndicator(model_.SortKey() - 1, model_.SortOrder() == ListViewModel::SortAscending
                                                                 ? Qt::AscendingOrder
                                                                 : Qt::DescendingOrder);
        else
            header()->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

} // namespace uicommon
