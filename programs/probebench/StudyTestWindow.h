// The harness's window on Qt Widgets: a thin view over StudyTestForm. Each control's widget is bound to its
// field model; the data grid is the grid model's table view, the configurer its own widget, and the chart the
// chart widget, whose model is the form's chart controller. Places are the form's twips, scaled up by one
// factor until every caption fits the window's font. Message boxes, titles and labels show their text as
// plain text, never as markup. User-interface thread only.
#pragma once
#include "programs/probebench/StudyTestForm.h"
#include "ui/common/FieldBinding.h"
#include "ui/common/FontTextMeasurer.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace indicataui {
class QtConfigurerServices;
class StudyConfigurerWidget;
} // namespace indicataui
namespace uicommon {
class GridWidget;
}
namespace vistrel {
class Chart;
}

namespace probebench {

// The Qt filter of a "description|pattern|description|pattern" filter: one line per pair, the pattern in
// brackets after the description unless the description shows it already.
std::string qtFileFilter(const std::string& filter);

// Message boxes (plain text, the window's caption as title), the file-open dialog and the busy pointer on Qt.
class QtFormServices : public FormServices {
public:
    explicit QtFormServices(QWidget* owner = nullptr) : owner_(owner) {}
    void owner(QWidget* value) { owner_ = value; }
    void showMessage(const std::string& text) override;
    std::optional<std::string> chooseFile(const std::string& title, const std::string& filter) override;
    void busyPointer(bool busy) override;

private:
    QWidget* owner_;
};

class StudyTestWindow : public QWidget {
public:
    // services: none for the Qt ones.
    explicit StudyTestWindow(FormServices* services = nullptr, QWidget* parent = nullptr);
    ~StudyTestWindow() override;
    StudyTestWindow(const StudyTestWindow&) = delete;
    StudyTestWindow& operator=(const StudyTestWindow&) = delete;

    StudyTestForm& form() { return *form_; }
    vistrel::Chart& chart() { return *chart_; }
    // The factor the designed places were scaled by.
    double layoutScale() const { return scale_; }

    // The widgets, for tests.
    QPushButton* testButton() const { return testButton_; }
    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* fileText() const { return fileText_; }
    QLineEdit* tickText() const { return tickText_; }
    QLineEdit* libraryText() const { return libraryText_; }
    QPushButton* setButton() const { return setButton_; }
    QLineEdit* libToAddText() const { return libToAddText_; }
    QComboBox* studiesCombo() const { return studiesCombo_; }
    QPushButton* findFileButton() const { return findFileButton_; }
    uicommon::GridWidget* grid() const { return grid_; }
    indicataui::StudyConfigurerWidget* configurer() const { return configurer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layout();

    QtFormServices qtServices_;
    std::shared_ptr<indicataui::QtConfigurerServices> configurerServices_;
    vistrel::Chart* chart_ = nullptr;
    std::unique_ptr<uicommon::FontTextMeasurer> measurer_;
    std::unique_ptr<StudyTestForm> form_;
    uicommon::Bindings bindings_;
    double scale_ = 1.0;

    QPushButton* testButton_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* pages_[3] = {};
    QLineEdit* fileText_ = nullptr;
    QLineEdit* tickText_ = nullptr;
    QLineEdit* libraryText_ = nullptr;
    QLineEdit* libToAddText_ = nullptr;
    QPushButton* findFileButton_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QComboBox* studiesCombo_ = nullptr;
    QListWidget* spList_ = nullptr;
    uicommon::GridWidget* grid_ = nullptr;
    indicataui::StudyConfigurerWidget* configurer_ = nullptr;
    // Each widget with its field and the tab it sits in (-1 for the window).
    struct Placed {
        QWidget* widget;
        const uicommon::FieldModel* field;
        int tab;
    };
    std::vector<Placed> placed_;
};

} // namespace probebench
