// The study picker on Qt Widgets: a thin view over StudyPicker, bound to its fields one by one (texts,
// enabled buttons, list lines and selections, all as plain text), that forwards the user's clicks. The
// configuration dialog is shown modally through a Qt runner and failures in a message box. UI thread only.
#pragma once
#include "ui/studies/StudyConfigurerWidget.h"
#include "ui/studies/StudyPicker.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace indicataui {

class StudyPickerWidget : public QWidget {
public:
    explicit StudyPickerWidget(QWidget* parent = nullptr);
    ~StudyPickerWidget() override;
    StudyPickerWidget(const StudyPickerWidget&) = delete;
    StudyPickerWidget& operator=(const StudyPickerWidget&) = delete;

    StudyPicker& picker() { return *picker_; }
    // The late-bound entry of a host window: "initialise" with a chart manager or none.
    void invoke(const std::string& memberName, const std::shared_ptr<plotkit::ChartManager>& pChartManager) {
        picker_->invoke(memberName, pChartManager);
    }

    QListWidget* studyList() const { return studyList_; }
    QListWidget* chartStudiesList() const { return chartStudiesList_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* removeButton() const { return removeButton_; }
    QPushButton* configureButton() const { return configureButton_; }
    QPushButton* changeButton() const { return changeButton_; }
    QPlainTextEdit* descriptionText() const { return descriptionText_; }

private:
    // The designed places, each caption, button and list as wide as its texts need in the window's font and
    // everything right of a widened list moved on; the window grows to hold them.
    void fit();

    std::shared_ptr<QtConfigurerServices> services_;
    std::shared_ptr<uicommon::ModalRunner> runner_;
    std::unique_ptr<StudyPicker> picker_;
    QListWidget* studyList_;
    QListWidget* chartStudiesList_;
    QPushButton* addButton_;
    QPushButton* removeButton_;
    QPushButton* configureButton_;
    QPushButton* changeButton_;
    QPlainTextEdit* descriptionText_;
    QLabel* label1_;
    QLabel* label2_;
    QLabel* label3_;
    std::vector<platform::Connection> bindings_;
};

} // namespace indicataui
