#include "ui/studies/StudyPickerWidget.h"

#include "platform/Twips.h"
#include "ui/common/FontTextMeasurer.h"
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

QLabel* label(QWidget* parent, const Control& c) {
    auto* l = new QLabel(parent);
    // Captions are the control's own, but no text of this view is ever read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(qs(c.text));
    return l;
}

QPushButton* button(QWidget* parent, const Control& c) {
    auto* b = new QPushButton(qs(c.text), parent);
    b->setToolTip(Qt::convertFromPlainText(qs(c.toolTip), Qt::WhiteSpaceNormal));
    return b;
}

QListWidget* list(QWidget* parent) {
    auto* l = new QListWidget(parent);
    l->setSortingEnabled(false);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return l;
}

void mirrorList(QListWidget* view, const Control& c) {
    bool same = view->count() == static_cast<int>(c.entries.size());
    for (int i = 0; same && i < view->count(); ++i)
        same = view->item(i)->text() == qs(c.entries[static_cast<size_t>(i)].text);
    if (!same) {
        view->clear();
        for (const auto& e : c.entries)
            view->addItem(qs(e.text)); // an item's text is never markup
    }
    if (c.hasSelection())
        view->setCurrentRow(c.selected);
    else
        view->setCurrentRow(-1);
    if (!c.hasSelection()) view->clearSelection();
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
    // The window keeps the application's font: fit() widens and grows the layout for it.
    const auto& f = picker_->form();
    label1_ = label(this, f.Label1);
    label3_ = label(this, f.Label3);
    label2_ = label(this, f.Label2);
    studyList_ = list(this);
    chartStudiesList_ = list(this);
    addButton_ = button(this, f.AddButton);
    removeButton_ = button(this, f.RemoveButton);
    configureButton_ = button(this, f.ConfigureButton);
    changeButton_ = button(this, f.ChangeButton);
    descriptionText_ = new QPlainTextEdit(this);
    descriptionText_->setReadOnly(true);
    descriptionText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(studyList_, &QListWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        picker_->selectAvailableStudy(studyList_->currentRow());
    });
    connect(chartStudiesList_, &QListWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        picker_->selectChartStudy(chartStudiesList_->currentRow());
    });
    connect(addButton_, &QPushButton::clicked, this, [this] { picker_->addClick(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { picker_->removeClick(); });
    connect(configureButton_, &QPushButton::clicked, this, [this] { picker_->configureClick(); });
    connect(changeButton_, &QPushButton::clicked, this, [this] { picker_->changeClick(); });
    changed_ = picker_->Changed.connect([this] { refresh(); });
    refresh();
}

StudyPickerWidget::~StudyPickerWidget() {
    changed_.disconnect();
}

void StudyPickerWidget::refresh() {
    syncing_ = true;
    const auto& f = picker_->form();
    mirrorList(studyList_, f.StudyList);
    mirrorList(chartStudiesList_, f.ChartStudiesList);
    addButton_->setEnabled(f.AddButton.enabled);
    removeButton_->setEnabled(f.RemoveButton.enabled);
    configureButton_->setEnabled(f.ConfigureButton.enabled);
    changeButton_->setEnabled(f.ChangeButton.enabled);
    if (descriptionText_->toPlainText() != qs(f.DescriptionText.text))
        descriptionText_->setPlainText(qs(f.DescriptionText.text));
    syncing_ = false;
    fit();
}

void StudyPickerWidget::fit() {
    const auto& f = picker_->form();
    const uicommon::FontTextMeasurer measure(font());
    const double v = rowScale(measure.textHeight() + 2 * platform::TwipsPerPixel, f.Label1.height);
    const auto y = [v](int32_t twips) { return static_cast<int32_t>(std::lround(twips * v)); };
    const auto px = [](int pixels) { return pixels * platform::TwipsPerPixel; };
    // A list is as wide as its longest line, with its frame and a scroll bar beside it.
    const auto listGrowth = [&](const QListWidget* view, const Control& c) {
        const QStyle* st = view->style();
        const int chrome = 2 * (view->frameWidth() + st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view)) +
                           st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) + 4;
        int32_t widest = 0;
        for (const auto& e : c.entries)
            widest = std::max(widest, measure.textWidth(e.text));
        return widest == 0 ? 0 : std::max(0, widest + px(chrome) - c.width);
    };
    const auto buttonWidth = [&](const QPushButton* b, const Control& c) {
        const QStyle* st = b->style();
        const int chrome = 2 * (st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        return std::max(c.width, measure.textWidth(b->text().remove(QLatin1Char('&')).toStdString()) + px(chrome));
    };
    const auto labelWidth = [&](const Control& c) { return std::max(c.width, measure.textWidth(c.text) + px(4)); };
    const auto at = [&](QWidget* w, int32_t left, const Control& c, int32_t width) {
        w->setGeometry(platform::fromTwips(QRect(left, y(c.top), width, y(c.height))));
    };
    // The designed places, the studies list widened to the right and everything right of it moved on as
    // far; the buttons under a list keep to its right edge.
    const int32_t available = listGrowth(studyList_, f.StudyList);
    const int32_t onChart = listGrowth(chartStudiesList_, f.ChartStudiesList);
    at(label1_, f.Label1.left, f.Label1, labelWidth(f.Label1));
    at(studyList_, f.StudyList.left, f.StudyList, f.StudyList.width + available);
    const int32_t studyListRight = f.StudyList.left + f.StudyList.width + available;
    const int32_t configure = buttonWidth(configureButton_, f.ConfigureButton);
    at(configureButton_, studyListRight - configure, f.ConfigureButton, configure);
    at(addButton_, f.AddButton.left + available, f.AddButton, buttonWidth(addButton_, f.AddButton));
    at(removeButton_, f.RemoveButton.left + available, f.RemoveButton, buttonWidth(removeButton_, f.RemoveButton));
    at(label3_, f.Label3.left + available, f.Label3, labelWidth(f.Label3));
    at(chartStudiesList_, f.ChartStudiesList.left + available, f.ChartStudiesList, f.ChartStudiesList.width + onChart);
    const int32_t chartListRight = f.ChartStudiesList.left + f.ChartStudiesList.width + available + onChart;
    const int32_t change = buttonWidth(changeButton_, f.ChangeButton);
    at(changeButton_, chartListRight - change, f.ChangeButton, change);
    at(label2_, f.Label2.left, f.Label2, labelWidth(f.Label2));
    at(descriptionText_, f.DescriptionText.left, f.DescriptionText, f.DescriptionText.width + available + onChart);
    setFixedSize(platform::fromTwips(QSize(kWindowTwips.width() + available + onChart, y(kWindowTwips.height()))));
}

} // namespace indicataui
