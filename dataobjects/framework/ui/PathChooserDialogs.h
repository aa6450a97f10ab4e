// The folder chooser's two windows on Qt Widgets, thin views over fPathChooser and fNewFolder: they mirror
// the models (the folder shown and its subfolders, the name typed) and forward the user's clicks, typing,
// keys and double-clicks to them. The designed places keep the layout; each caption gets the room it needs
// in the window's font, and the window grows to hold it. Both are fixed-size dialogs without minimise and
// maximise buttons. Escape and the close box cancel. One thread (the Qt one).
#pragma once
#include "dataobjects/framework/CPathChooser.h"
#include "dataobjects/framework/fNewFolder.h"
#include "dataobjects/framework/fPathChooser.h"
#include "platform/Event.h"
#include "ui/common/QtModalRunner.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace scaffaui {

class fPathChooserDialog : public QDialog {
public:
    explicit fPathChooserDialog(scaffa::fPathChooser& model, QWidget* parent = nullptr);
    ~fPathChooserDialog() override;
    fPathChooserDialog(const fPathChooserDialog&) = delete;
    fPathChooserDialog& operator=(const fPathChooserDialog&) = delete;

    QComboBox* DriveList() const { return driveList_; }
    QListWidget* DirList() const { return dirList_; }
    QPushButton* OKButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* NewFolderButton() const { return newFolderButton_; }

private:
    void fillList();
    void fit();

    scaffa::fPathChooser& model_;
    QComboBox* driveList_;
    QListWidget* dirList_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* newFolderButton_;
    platform::Connection shown_;
};

class fNewFolderDialog : public QDialog {
public:
    explicit fNewFolderDialog(scaffa::fNewFolder& model, QWidget* parent = nullptr);
    fNewFolderDialog(const fNewFolderDialog&) = delete;
    fNewFolderDialog& operator=(const fNewFolderDialog&) = delete;

    QLabel* Label1() const { return label_; }
    QLineEdit* NewFolderText() const { return text_; }
    QPushButton* OKButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fit();

    scaffa::fNewFolder& model_;
    QLabel* label_;
    QLineEdit* text_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

// The view of either form, for a QtModalRunner.
std::unique_ptr<QDialog> pathChooserView(uicommon::ModalForm& form);
// A message box with one OK button, for the chooser's messages.
void showMessage(const std::string& text, const std::string& title);

// A folder chooser shown on Qt: its runner and message box with it.
class QtPathChooser {
public:
    QtPathChooser() : runner_(pathChooserView), chooser_(runner_, showMessage) {}
    scaffa::CPathChooser& chooser() { return chooser_; }
    uicommon::QtModalRunner& runner() { return runner_; }

private:
    uicommon::QtModalRunner runner_;
    scaffa::CPathChooser chooser_;
};

} // namespace scaffaui
