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
#include <set>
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

class StudyConfigurerWidget : public QWidget {
public:
    explicit StudyConfigurerWidget(StudyConfigurer& model, QWidget* parent = nullptr);
    ~StudyConfigurerWidget() override;
    StudyConfigurerWidget(const StudyConfigurerWidget&) = delete;
    StudyConfigurerWidget& operator=(const StudyConfigurerWidget&) = delete;

    // Shows the model as it stands.
    void refresh();
    // The widget that shows one control of the model, for tests; none when the model has no such element.
    QWidget* view(const Control& control) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bound {
        QWidget* widget;
        Control* control;
    };
    void rebuild();
    QWidget* bind(Control& control, QWidget* container, int kind, std::function<void()> clicked = {});
    void syncFromModel();
    void wireUpDown(QWidget* pair, const Control& upDown, Control& buddy);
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
    QWidget* description_;
    std::vector<Bound> bound_;
    std::map<QWidget*, std::function<void()>> cellClicks_;
    std::set<QWidget*> thicknessBoxes_;
    std::set<QWidget*> validatedCombos_;
    std::vector<QWidget*> rowWidgets_;
    platform::Connection rowsChanged_;
};

} // namespace indicataui
