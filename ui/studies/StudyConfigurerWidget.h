// The study configurer on Qt Widgets: a thin view over StudyConfigurer that mirrors its rows (places in
// twips, back colours, texts, lists, tab order) and forwards the user's clicks, keys and choices to it.
// QtConfigurerServices shows the modal pickers for a program. UI thread only.
#pragma once
#include "ui/studies/StudyConfigurer.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

class QGroupBox;
class QLabel;
class QScrollArea;

namespace indicataui {

class QtConfigurerServices : public ConfigurerServices {
public:
    explicit QtConfigurerServices(QWidget* owner = nullptr) : owner_(owner) {}
    void owner(QWidget* value) { owner_ = value; }
    OleColor chooseColor(OleColor startColor, bool allowNoColor) override;
    void chooseFont(FontChoice& choice) override;
    void showMessage(const std::string& text, const std::string& title) override;

private:
    QWidget* owner_;
};

// Bound field by field: each widget is made once for its control and mirrors only what that control's
// Changed names; RowsChanged makes widgets for new elements and drops those of elements gone, and every
// other widget stays the same object, keeping its focus, caret and what is being typed.
class StudyConfigurerWidget : public QWidget {
public:
    explicit StudyConfigurerWidget(StudyConfigurer& model, QWidget* parent = nullptr);
    ~StudyConfigurerWidget() override;
    StudyConfigurerWidget(const StudyConfigurerWidget&) = delete;
    StudyConfigurerWidget& operator=(const StudyConfigurerWidget&) = delete;

    // Shows the model as it stands: what was written into its rows without StudyConfigurer::showChanges.
    void refresh();
    // The widget that shows one control of the model, for tests; none when the model has no such element.
    QWidget* view(const Control& control) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One control array (or a single control) and the widgets made for its elements.
    struct Group {
        QWidget* container = nullptr;
        int kind = 0;
        std::function<std::span<Control>(ConfigurerForm&)> controls;
        std::function<void(int32_t row)> click; // none: the model has no handler for it
        // Groups of one band (not 0) are taken row by row: the value rows, the line rows.
        int band = 0;
        bool thickness = false; // a thickness box: digits only
        bool validated = false; // a list the focus may not leave without a choice
        int buddy = -1;         // an up-down's text box: the group it steps
        std::vector<QWidget*> widgets;
    };
    struct Bound {
        QWidget* widget;
        Control* control;
        size_t group;
        int32_t row;
        platform::Connection changed;
    };
    size_t addGroup(Group group);
    // After the rows changed: widgets for new elements, none for elements gone, every widget bound to its
    // element where it now is.
    void rebind();
    QWidget* make(size_t group, int32_t row);
    const Bound* bound(const QWidget* w) const;
    Control& control(const QWidget* w) const;
    void mirror(const Bound& b, int32_t what);
    void mirrorDescription(int32_t what);
    void wireUpDown(QWidget* pair, size_t group, int32_t row);
    // Lays the rows out as designed, each text as wide as it needs in the window's font, the frames and
    // the window grown to hold them; rows taller than their frame scroll.
    void fit();
    // The width, in twips, that a control's text needs; 0 for one without a text or hidden.
    int32_t neededWidth(const QWidget* w, const Control& c) const;

    struct Caption {
        QLabel* label;
        QRect twips; // as designed
    };

    StudyConfigurer& model_;
    QGroupBox* inputsBox_;
    QGroupBox* parametersBox_;
    QGroupBox* valuesBox_;
    QGroupBox* linesBox_;
    QScrollArea* valuesScroll_;
    QWidget* descriptionView_ = nullptr;
    std::vector<Caption> captions_;
    QWidget* inputs_;
    QWidget* parameters_;
    QWidget* values_;
    QWidget* lines_;
    std::vector<Group> groups_;
    std::vector<Bound> bound_;
    std::map<const QWidget*, size_t> boundIndex_;
    bool layoutDue_ = false;
    platform::Connection rowsChanged_;
    platform::Connection updated_;
    platform::Connection descriptionChanged_;
};

} // namespace indicataui
