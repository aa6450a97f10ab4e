// The selector window on Qt Widgets: a thin view over fSelector. It mirrors the model field by field (the
// list's columns, rows and selection, the buttons' texts and enabled states, the caption and whether the
// window is shown) and forwards the user's selection, clicks and keys to it. The designed places keep the
// layout; every column heading and row text, and the buttons' captions, get the width they need in the
// window's font, and the list and the window grow to hold them. One thread (the Qt one).
#pragma once
#include "dataobjects/framework/ui/fSelector.h"
#include "ui/common/FieldBinding.h"

#include <QWidget>

class QPushButton;
class QTreeWidget;

namespace scaffaui {

class fSelectorDialog : public QWidget {
public:
    explicit fSelectorDialog(fSelector& model, QWidget* parent = nullptr);
    ~fSelectorDialog() override;
    fSelectorDialog(const fSelectorDialog&) = delete;
    fSelectorDialog& operator=(const fSelectorDialog&) = delete;

    QTreeWidget* ItemList() const { return itemList_; }
    QPushButton* ShowButton() const { return showButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillList();
    void mirrorSelection();
    void fit();

    fSelector& model_;
    QTreeWidget* itemList_;
    QPushButton* showButton_;
    QPushButton* cancelButton_;
    bool syncing_ = false;
    uicommon::Bindings bindings_;
};

} // namespace scaffaui
