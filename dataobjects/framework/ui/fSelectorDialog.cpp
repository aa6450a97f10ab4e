/*
 * Copies the model's rows, selection, title and visibility into widgets and sends the user's
 * actions back. Changes of the model arrive through its Changed events; new rows refill the list,
 * restore the selection and lay the window out again. syncing_ keeps the two directions apart:
 * while the model is being copied into the list, the list's own selection signal is ignored.
 */
#include "dataobjects/framework/ui/fSelectorDialog.h"

#include "ui/common/FontTextMeasurer.h"
#include "ui/common/Twips.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

namespace scaffaui {

namespace {

constexpr int px(int twips) {
    return platform::fromTwips(twips);
}
constexpr int KeyRole = Qt::UserRole;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Qt::Window makes this a window of its own even when it is given a parent.
fSelectorDialog::fSelectorDialog(fSelector& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), itemList_(new QTreeWidget(this)), showButton_(new QPushButton(this)),
      cancelButton_(new QPushButton(this)) {
    itemList_->setRootIsDecorated(false);
    itemList_->setSelectionMode(QAbstractItemView::SingleSelection);
    itemList_->setColumnCount(0);
    // A stretched last column would override the width that fit() gives it.
    itemList_->header()->setStretchLastSection(false);
    showButton_->setDefault(true);
    showButton_->setAutoDefault(true);
    uicommon::bindButton(bindings_, model_.ShowButton, showButton_, "fSelector.ShowButton",
                         [this] { model_.showClick(); });
    uicommon::bindButton(bindings_, model_.CancelButton, cancelButton_, "fSelector.CancelButton",
                         [this] { model_.cancelClick(); });
    connect(itemList_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        const auto selected = itemList_->selectedItems();
        // The item's index is the model's row number, because fillList adds the items in row
        // order. An empty selection is passed on as -1.
        model_.selectRow(selected.isEmpty() ? -1 : itemList_->indexOfTopLevelItem(selected.front()));
    });
    bindings_.push_back(model_.ItemList.Changed.connect([this](int32_t what) {
        // what is a set of bits, so one notice may carry both changes; the rows come first because
        // the selection is looked up among them.
        if ((what & uicommon::FieldChangeItems) != 0) fillList();
        if ((what & uicommon::FieldChangeSelection) != 0) mirrorSelection();
    }));
    bindings_.push_back(model_.form().Changed.connect([this](int32_t what) {
        if ((what & uicommon::FieldChangeText) != 0) setWindowTitle(qs(model_.caption()));
        if ((what & uicommon::FieldChangeVisible) != 0) {
            if (model_.visible()) {
                show();
                raise();
            } else {
                hide();
            }
        }
    }));
    // The bindings report later changes, so the caption and rows the model already holds are
    // copied by hand.
    setWindowTitle(qs(model_.caption()));
    fillList();
}

// The model may outlive the view, as it does in CEntitySelector, and the handlers hold this.
fSelectorDialog::~fSelectorDialog() {
    for (auto& b : bindings_)
        b.disconnect();
}

void fSelectorDialog::fillList() {
    syncing_ = true;
    itemList_->clear();
    const auto& columns = model_.columns();
    itemList_->setColumnCount(static_cast<int>(columns.size()));
    // Without columns no rows are added either, and the list stays empty.
    if (!columns.empty()) {
        QStringList headings;
        for (const auto& c : columns)
            headings << qs(c.heading);
        itemList_->setHeaderLabels(headings);
        for (const auto& row : model_.rows()) {
            auto* item = new QTreeWidgetItem(itemList_);
            // The key travels with the item as data and is not shown: key "12" is kept as "KEY12".
            item->setData(0, KeyRole, qs("KEY" + row.key));
            for (size_t i = 0; i < row.values.size(); ++i)
                item->setText(static_cast<int>(i), qs(row.values[i]));
        }
    }
    // syncing_ is a plain flag and not a counter. mirrorSelection clears it at its end, so a call
    // from within the fill would end the protection too early.
    syncing_ = false;
    mirrorSelection();
    fit();
}

void fSelectorDialog::mirrorSelection() {
    syncing_ = true;
    const int32_t row = model_.selectedRow();
    // Both are cleared, as the current item (where the keyboard stands) is kept apart from the
    // selection. In the other branch, setting the current item selects it too, the list being in
    // single selection mode.
    if (row < 0) {
        itemList_->clearSelection();
        itemList_->setCurrentItem(nullptr);
    } else {
        itemList_->setCurrentItem(itemList_->topLevelItem(row));
    }
    syncing_ = false;
}

// Works in pixels and goes from the inside out: column widths, then the list, then the buttons
// beside it, then the window. It reads the captions and rows as they are now, so it has to follow
// a fill.
void fSelectorDialog::fit() {
    const uicommon::FontTextMeasurer measure(font());
    const auto& columns = model_.columns();
    // Each column its share of the list, or what its heading and its widest text need if more.
    const int listWidth = px(model_.ItemList.Width());
    const int pad = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, itemList_->header()) + 2;
    std::vector<int> widths;
    int total = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const float percent = columns[i].widthPercent;
        // In a list 400 wide with four columns, 25 percent gives 100 and so does 0 (400 / 4). A
        // text 130 wide with a pad of 10 raises that column to 140. The division is reached only
        // when there is a column.
        const int share = percent == 0 ? listWidth / static_cast<int>(columns.size())
                                       : static_cast<int>(static_cast<float>(listWidth) * percent / 100);
        int needed = px(measure.textWidth(columns[i].heading));
        for (const auto& row : model_.rows())
            if (i < row.values.size()) needed = std::max(needed, px(measure.textWidth(row.values[i])));
        widths.push_back(std::max(share, needed + pad));
        total += widths.back();
    }
    for (size_t i = 0; i < widths.size(); ++i)
        itemList_->setColumnWidth(static_cast<int>(i), widths[i]);
    // The list grows to show its columns whole (their shares may add up to more than the list), with room
    // for a scroll bar when its rows are taller than it; the buttons stand right of it, as wide as their
    // captions need.
    int listGrowth = 0;
    // Columns adding up to 450 in a list 400 wide with a frame of 1 make it grow by 52, plus the
    // scroll bar if one is expected. The extra row in the height estimate is for the header, and
    // the 4 is room added to each line of text.
    if (total + 2 * itemList_->frameWidth() > listWidth) {
        const int rowsHeight = static_cast<int>(model_.rows().size() + 1) * (px(measure.textHeight()) + 4);
        const int scrollBar =
            rowsHeight > px(model_.ItemList.Height()) ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
        listGrowth = total + 2 * itemList_->frameWidth() + scrollBar - listWidth;
    }
    const auto buttonWidth = [&](const QPushButton* b) {
        const int chrome = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        // The designed width of "Show" is the least for both buttons, and the wider of the two
        // results is used for both.
        return std::max(px(model_.ShowButton.Width()),
                        px(measure.textWidth(b->text().remove(QLatin1Char('&')).toStdString())) + chrome);
    };
    const int buttons = std::max(buttonWidth(showButton_), buttonWidth(cancelButton_));
    const auto& l = model_.ItemList;
    itemList_->setGeometry(px(l.Left()), px(l.Top()), listWidth + listGrowth, px(l.Height()));
    // The buttons move right by as much as the list has grown, which keeps the gap between them.
    const int left = px(model_.ShowButton.Left()) + listGrowth;
    const int height = std::max(px(model_.ShowButton.Height()), px(measure.textHeight()) + 8);
    showButton_->setGeometry(left, px(model_.ShowButton.Top()), buttons, height);
    cancelButton_->setGeometry(left, px(model_.CancelButton.Top()), buttons, height);
    // The designed gap right of the buttons, 7575 - (6600 + 855) = 120 twips, is kept when the
    // window grows. The height does not follow the rows; the list scrolls instead.
    const int rightMargin = px(fSelector::FormWidth) - px(model_.ShowButton.Left() + model_.ShowButton.Width());
    setFixedSize(left + buttons + rightMargin, px(fSelector::FormHeight));
}

// Gets the keys that the focused widget has not taken. The window is a QWidget and not a QDialog,
// so Escape and Enter have no dialog handling of their own and are passed to the model here.
void fSelectorDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        model_.escape();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        model_.enter();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void fSelectorDialog::closeEvent(QCloseEvent* event) {
    // The window's own close box: the model knows the window is gone, and no cancel is reported.
    QWidget::closeEvent(event);
    // Closing a window the model has already hidden changes nothing in the model. Otherwise
    // closedByFrame clears the visible state, so that a later show() is a change again.
    if (event->isAccepted() && model_.visible()) model_.closedByFrame();
}

} // namespace scaffaui
