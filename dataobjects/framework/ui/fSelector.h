// The selector window: a list of summary rows with "Show" and "Cancel". Laid out in twips at 15 a pixel
// (7575 x 4530; the list at 240,240, 6255 x 4095; "Show" at 6600,240 and "Cancel" at 6600,720, each
// 855 x 375). "Show" is the default button (Enter) and reports the selected row's key, leaving the window
// open; "Cancel" answers Escape, reports the cancel and closes the window. Columns come from the first
// row; a list without rows shows no columns and leaves "Show" disabled. One thread (the Qt one).
#pragma once
#include "dataobjects/framework/IKeyedLists.h"
#include "platform/Event.h"

#include <QWidget>

#include <memory>
#include <string>

class QPushButton;
class QTreeWidget;

namespace scaffaui {

class fSelector : public QWidget {
public:
    explicit fSelector(QWidget* parent = nullptr);

    void summaries(const std::shared_ptr<scaffa::IKeyedLists>& value);

    QTreeWidget* ItemList() const { return itemList_; }
    QPushButton* ShowButton() const { return showButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

    // The row's key, without the "KEY" the items are filed under.
    platform::Event<const std::string&> evObjectSelected;
    platform::Event<> evUserCancelled;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show_();
    void cancel();

    std::shared_ptr<scaffa::IKeyedLists> list_;
    QTreeWidget* itemList_;
    QPushButton* showButton_;
    QPushButton* cancelButton_;
};

} // namespace scaffaui
