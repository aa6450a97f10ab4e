#include "ui/studies/StudyPickerWidget.h"

#include "ui/common/FieldBinding.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/common/Twips.h"
#include "ui/studies/ColumnFit.h"
#include "ui/studies/fSimpleColorPickerDialog.h"
#include "ui/studies/fStudyConfigurerDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace indicataui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The window as designed, in twips.
constexpr QSize kWindowTwips{8655, 4335};

QLabel* label(QWidget* parent) {
    auto* l = new QLabel(parent);
    // Captions are the control's own, but no text of this view is ever read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QListWidget* list(QWidget* parent) {
    auto* l = new QListWidget(parent);
    l->setSortingEnabled(false);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return l;
}

// Every configuring has a dialog of its own, which is gone when the showing ends: so each showing gets a
// view of its own too, never one kept for an earlier dialog that may have had the same address.
class DialogRunner : public uicommon::ModalRunner {
public:
    explicit DialogRunner(QWidget* owner) : owner_(owner) {}
    void showModal(uicommon::ModalForm& form) override {
        const auto view = makeConfigurerDialogView(static_cast<fStudyConfigurer&>(form), owner_);
        QDialog* dialog = view.get();
        const platform::Connection hidden = form.Hidden.connect([dialog] { dialog->done(QDialog::Accepted); });
        form.Activate();
        const int result = dialog->exec();
        if (result != QDialog::Accepted && form.Visible()) form.closedByFrame();
    }

private:
    QWidget* owner_;
};

} // namespace

StudyPickerWidget::StudyPickerWidget(QWidget* parent)
    : QWidget(parent), services_(std::make_shared<QtConfigurerServices>(this)),
      runner_(std::make_shared<DialogRunner>(this)), picker_(std::make_unique<StudyPicker>(services_, runner_)) {
    // The window keeps the application's font: fit() widens and grows the layout for it. Each widget is
    // bound to its field; a change of the lines lays the window out again.
    auto& f = picker_->form();
    label1_ = label(this);
    label3_ = label(this);
    label2_ = label(this);
    studyList_ = list(this);
    chartStudiesList_ = list(this);
    addButton_ = new QPushButton(this);
    removeButton_ = new QPushButton(this);
    configureButton_ = new QPushButton(this);
    changeButton_ = new QPushButton(this);
    descriptionText_ = new QPlainTextEdit(this);
    descriptionText_->setReadOnly(true);
    descriptionText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    uicommon::bindLabel(bindings_, f.Label1, label1_);
    uicommon::bindLabel(bindings_, f.Label3, label3_);
    uicommon::bindLabel(bindings_, f.Label2, label2_);
    uicommon::bindListWidget(bindings_, f.StudyList, studyList_, "StudyPicker.StudyList");
    uicommon::bindListWidget(bindings_, f.ChartStudiesList, chartStudiesList_, "StudyPicker.ChartStudiesList");
    uicommon::bindButton(bindings_, f.AddButton, addButton_, "StudyPicker.AddButton", [this] { picker_->addClick(); });
    uicommon::bindButton(bindings_, f.RemoveButton, removeButton_, "StudyPicker.RemoveButton",
                         [this] { picker_->removeClick(); });
    uicommon::bindButton(bindings_, f.ConfigureButton, configureButton_, "StudyPicker.ConfigureButton",
                         [this] { picker_->configureClick(); });
    uicommon::bindButton(bindings_, f.ChangeButton, changeButton_, "StudyPicker.ChangeButton",
                         [this] { picker_->changeClick(); });
    const auto showDescription = [this, &f](int32_t what) {
        if ((what & uicommon::FieldChangeText) != 0 && descriptionText_->toPlainText() != qs(f.DescriptionText.Text()))
            descriptionText_->setPlainText(qs(f.DescriptionText.Text()));
    };
    showDescription(uicommon::FieldChangeText);
    bindings_.push_back(f.DescriptionText.Changed.connect(showDescription));
    for (auto* lines : {&f.StudyList, &f.ChartStudiesList})
        bindings_.push_back(lines->Changed.connect([this](int32_t what) {
            if ((what & uicommon::FieldChangeItems) != 0) fit();
        }));
    fit();
}

StudyPickerWidget::~StudyPickerWidget() {
    for (auto& b : bindings_)
        b.disconnect();
}

void StudyPickerWidget::fit() {
    const auto& f = picker_->form();
    const uicommon::FontTextMeasurer measure(font());
    const double v = rowScale(measure.textHeight() + 2 * platform::TwipsPerPixel, f.Label1.Height());
    const auto y = [v](int32_t twips) { return static_cast<int32_t>(std::lround(twips * v)); };
    const auto px = [](int pixels) { return pixels * platform::TwipsPerPixel; };
    // A list is as wide as its longest line, with its frame and a scroll bar beside it.
    const auto listGrowth = [&](const QListWidget* view, const uicommon::ListFieldModel& c) {
        const QStyle* st = view->style();
        const int chrome = 2 * (view->frameWidth() + st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view)) +
                           st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) + 4;
        int32_t widest = 0;
        for (const auto& e : c.items())
            widest = std::max(widest, measure.textWidth(e.text));
        return widest == 0 ? 0 : std::max(0, widest + px(chrome) - c.Width());
    };
    const auto buttonWidth = [&](const QPushButton* b, const uicommon::FieldModel& c) {
        const QStyle* st = b->style();
        const int chrome = 2 * (st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        return std::max(c.Width(), measure.textWidth(b->text().remove(QLatin1Char('&')).toStdString()) + px(chrome));
    };
    const auto labelWidth = [&](const uicommon::TextFieldModel& c) {
        return std::max(c.Width(), measure.textWidth(c.Text()) + px(4));
    };
    const auto at = [&](QWidget* w, int32_t left, const uicommon::FieldModel& c, int32_t width) {
        w->setGeometry(platform::fromTwips(QRect(left, y(c.Top()), width, y(c.Height()))));
    };
    // The designed places, the studies list widened to the right and everything right of it moved on as
    // far; the buttons under a list keep to its right edge.
    const int32_t available = listGrowth(studyList_, f.StudyList);
    const int32_t onChart = listGrowth(chartStudiesList_, f.ChartStudiesList);
    at(label1_, f.Label1.Left(), f.Label1, labelWidth(f.Label1));
    at(studyList_, f.StudyList.Left(), f.StudyList, f.StudyList.Width() + available);
    const int32_t studyListRight = f.StudyList.Left() + f.StudyList.Width() + available;
    const int32_t configure = buttonWidth(configureButton_, f.ConfigureButton);
    at(configureButton_, studyListRight - configure, f.ConfigureButton, configure);
    at(addButton_, f.AddButton.Left() + available, f.AddButton, buttonWidth(addButton_, f.AddButton));
    at(removeButton_, f.RemoveButton.Left() + available, f.RemoveButton, buttonWidth(removeButton_, f.RemoveButton));
    at(label3_, f.Label3.Left() + available, f.Label3, labelWidth(f.Label3));
    at(chartStudiesList_, f.ChartStudiesList.Left() + available, f.ChartStudiesList,
       f.ChartStudiesList.Width() + onChart);
    const int32_t chartListRight = f.ChartStudiesList.Left() + f.ChartStudiesList.Width() + available + onChart;
    const int32_t change = buttonWidth(changeButton_, f.ChangeButton);
    at(changeButton_, chartListRight - change, f.ChangeButton, change);
    at(label2_, f.Label2.Left(), f.Label2, labelWidth(f.Label2));
    at(descriptionText_, f.DescriptionText.Left(), f.DescriptionText, f.DescriptionText.Width() + available + onChart);
    setFixedSize(platform::fromTwips(QSize(kWindowTwips.width() + available + onChart, y(kWindowTwips.height()))));
}

} // namespace indicataui
