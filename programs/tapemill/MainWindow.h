// Tapemill's window on Qt Widgets, a thin view over MainForm: three tabs ("Tickfile selection", "Contract
// details", "Bar output") above the log. Each widget is bound to its field and named as the field is; what
// the user does goes back to the form. Laid out by Qt's layouts, so that every caption gets the room it
// needs in the window's font. The window closes when the form's program ends. One thread (the Qt one).
#pragma once
#include "programs/tapemill/Environment.h"
#include "ui/common/FieldBinding.h"

#include <QWidget>
#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;

namespace tapemill {

class MainForm;

class MainWindow : public QWidget {
public:
    explicit MainWindow(MainForm& form, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    MainForm& form() const { return form_; }
    QTabBar* tabs() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }
    QPlainTextEdit* statusText() const { return status_; }

private:
    void bindPlainText(uicommon::TextFieldModel& model, QPlainTextEdit* edit, bool followEnd);
    void bindOption(uicommon::CheckFieldModel& model, QRadioButton* button, std::function<void()> clicked);
    QWidget* tickfilePage();
    QWidget* contractPage();
    QWidget* barPage();

    MainForm& form_;
    uicommon::Bindings bindings_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QPlainTextEdit* status_ = nullptr;
};

// Message boxes on Qt: an OK button, the text and the title, the critical icon for the fatal-error report.
class QtMessageSink : public MessageSink {
public:
    void message(const std::string& text, const std::string& title, BoxIcon icon) override;
};

// Box texts on standard error, for a run without a window.
class StandardErrorSink : public MessageSink {
public:
    void message(const std::string& text, const std::string& title, BoxIcon icon) override;
};

} // namespace tapemill
