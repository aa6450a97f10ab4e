#include "dataobjects/framework/ui/fSelector.h"

#include "platform/Twips.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace scaffaui {

namespace {
constexpr int px(int twips) {
    return platform::fromTwips(twips);
}
constexpr int KeyRole = Qt::UserRole;
} // namespace

fSelector::fSelector(QWidget* parent)
    : QWidget(parent, Qt::Window), itemList_(new QTreeWidget(this)), showButton_(new QPushButton("Show", this)),
      cancelButton_(new QPushButton("Cancel", this)) {
    setFixedSize(px(7575), px(4530));
    itemList_->setGeometry(px(240), px(240), px(6255), px(4095));
    itemList_->setRootIsDecorated(false);
    itemList_->setSelectionMode(QAbstractItemView::SingleSelection);
    itemList_->setColumnCount(0);
    itemList_->header()->setStretchLastSection(false);
    showButton_->setGeometry(px(6600), px(240), px(855), px(375));
    cancelButton_->setGeometry(px(6600), px(720), px(855), px(375));
    showButton_->setDefault(true);
    showButton_->setAutoDefault(true);
    showButton_->setEnabled(false);
    connect(showButton_, &QPushButton::clicked, this, [this] { show_(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
}

void fSelector::summaries(const std::shared_ptr<scaffa::IKeyedLists>& value) {
    list_ = value;
    itemList_->clear();
    const int32_t rows = list_ ? list_->count() : 0;
    showButton_->setEnabled(rows > 0);
    if (rows == 0) {
        itemList_->setColumnCount(0);
        return;
    }
    const auto first = list_->item(1);
    const int32_t columns = list_->numberOfValues();
    itemList_->setColumnCount(columns);
    const int listWidth = itemList_->width();
    QStringList headings;
    for (int32_t i = 1; i <= columns; ++i)
        headings << QString::fromStdString(first->valueHeading(i));
    itemList_->setHeaderLabels(headings);
    for (int32_t i = 1; i <= columns; ++i) {
        const float percent = first->valueWidthPercent(i);
        const int width =
            percent == 0 ? listWidth / columns : static_cast<int>(static_cast<float>(listWidth) * percent / 100);
        itemList_->setColumnWidth(i - 1, width);
    }
    for (int32_t r = 1; r <= rows; ++r) {
        const auto row = list_->item(r);
        auto* item = new QTreeWidgetItem(itemList_);
        item->setData(0, KeyRole, QString::fromStdString("KEY" + row->key()));
        for (int32_t i = 1; i <= columns; ++i)
            item->setText(i - 1, QString::fromStdString(row->value(i)));
    }
}

void fSelector::show_() {
    const auto selected = itemList_->selectedItems();
    if (selected.isEmpty()) return;
    const std::string key = selected.front()->data(0, KeyRole).toString().toStdString();
    evObjectSelected(key.substr(3));
}

void fSelector::cancel() {
    evUserCancelled();
    close();
}

void fSelector::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (showButton_->isEnabled()) show_();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace scaffaui
