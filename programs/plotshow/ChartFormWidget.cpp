/*
 * Builds the window's widgets around one ChartForm and carries traffic between them. The
 * constructor makes the chart and the panel, gives the chart's controller and model to the form,
 * then ties the boxes, labels and buttons to its field models. On resize and show, place() turns
 * the window's pixels into twips for the form and its answers back into pixels. Clicks go straight
 * to the form, and Form_Unload grants or refuses a close.
 */
#include "programs/plotshow/ChartFormWidget.h"

#include "ui/common/ErrorSink.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace plotshow {

namespace {

constexpr double TwipsPerPixel = 15.0;

// Rounds to the nearest pixel: 735 twips give 49, and 100 twips give 7. A whole pixel count sent
// through twips() and back comes out unchanged.
int px(int32_t twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}
int32_t twips(int pixels) {
    return static_cast<int32_t>(std::lround(pixels * TwipsPerPixel));
}

} // namespace

ChartFormWidget::ChartFormWidget(ChartForm::MessageSink message, RandomSource random, Clock clock, QWidget* parent)
    : QWidget(parent), message_(std::move(message)) {
    setWindowTitle(QString::fromUtf8(ChartForm::Caption));
    chart_ = new vistrel::Chart(this);
    panel_ = new QWidget(this);
    // The form keeps a reference to the chart's model, so the chart must exist first and go last:
    // form_ is destroyed with the members, while chart_ and panel_ are Qt children that the
    // QWidget base deletes afterwards.
    form_ = std::make_unique<ChartForm>(
        chart_->chartController(), chart_->model(), [this](const std::string& text) { showMessage(text); },
        std::move(random), std::move(clock));

    auto* grid = new QGridLayout(panel_);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    const auto label = [&](uicommon::TextFieldModel& model, int row, int column) {
        auto* l = new QLabel(panel_);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        uicommon::bindLabel(bindings_, model, l);
        grid->addWidget(l, row, column);
    };
    const auto box = [&](uicommon::TextFieldModel& model, const char* source, int row, int column) {
        auto* e = new QLineEdit(panel_);
        e->setObjectName(QString::fromLatin1(source));
        uicommon::bindLineEdit(bindings_, model, e, source);
        // Its designed width, or what eight digits need in the window's font.
        e->setFixedWidth(std::max(px(735), e->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12));
        grid->addWidget(e, row, column);
    };
    label(form_->Label3, 0, 0);
    box(form_->InitialNumBarsText, "InitialNumBarsText", 0, 1);
    label(form_->Label4, 1, 0);
    box(form_->BarLengthText, "BarLengthText", 1, 1);
    label(form_->Label6, 2, 0);
    box(form_->SessionStartTimeText, "SessionStartTimeText", 2, 1);
    label(form_->Label7, 3, 0);
    box(form_->SessionEndTimeText, "SessionEndTimeText", 3, 1);
    label(form_->Label1, 0, 2);
    box(form_->StartPriceText, "StartPriceText", 0, 3);
    label(form_->Label2, 1, 2);
    box(form_->TickSizeText, "TickSizeText", 1, 3);
    label(form_->Label5, 0, 4);
    box(form_->MinSwingTicksText, "MinSwingTicksText", 0, 5);
    const auto button = [&](uicommon::TextFieldModel& model, const char* source, std::function<void()> clicked,
                            int row) {
        auto* b = new QPushButton(panel_);
        b->setObjectName(QString::fromLatin1(source));
        uicommon::bindButton(bindings_, model, b, source, std::move(clicked));
        grid->addWidget(b, row, 6, 2, 1);
    };
    button(form_->LoadButton, "LoadButton", [this] { form_->LoadButton_Click(); }, 0);
    button(form_->ClearButton, "ClearButton", [this] { form_->ClearButton_Click(); }, 2);
    // Column 7 holds nothing and takes the spare width, so the boxes stay together at the left.
    grid->setColumnStretch(7, 1);
    grid->setColumnMinimumWidth(6, px(1095));

    closeNow_ = form_->CloseNow.connect([this] { close(); });
    form_->Form_Load();
    resize(sizeHint());
}

// Cuts the ties before the members go: the bindings were made on field models inside form_, and
// the CloseNow handler calls close() on this window.
ChartFormWidget::~ChartFormWidget() {
    closeNow_.disconnect();
    bindings_.clear();
}

// In pixels the design is 801 by 557, with 433 for the chart. A panel needing 140 raises the
// height to 433 + 140 = 573; one needing 100 leaves it at 557.
QSize ChartFormWidget::sizeHint() const {
    const QSize panel = panel_->sizeHint();
    return {std::max(px(ChartForm::DesignWidth), panel.width()),
            std::max(px(ChartForm::DesignHeight), px(6495) + std::max(px(1350), panel.height()))};
}

void ChartFormWidget::showMessage(const std::string& text) {
    if (message_) {
        message_(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromStdString(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ChartFormWidget::place() {
    // The panel is as tall as its contents need in the window's font, at least its designed height.
    auto& base = form_->BasePicture;
    // A hint of 140 pixels gives 2100 twips; one of 80 gives 1200 and is raised to 1350. The
    // height goes into BasePicture before Form_Resize runs, and the places are read back from the
    // models after it.
    const int32_t panelHeight = std::max<int32_t>(1350, twips(panel_->sizeHint().height()));
    if (panelHeight != base.Height()) base.Move(base.Left(), base.Top(), base.Width(), panelHeight);
    form_->Form_Resize(twips(width()), twips(height()));
    chart_->setGeometry(px(form_->Chart1.Left()), px(form_->Chart1.Top()), width(), px(form_->Chart1.Height()));
    panel_->setGeometry(0, px(base.Top()), width(), px(base.Height()));
}

void ChartFormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ChartFormWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
    chart_->flush(); // the first picture at once, not a frame later
}

void ChartFormWidget::closeEvent(QCloseEvent* event) {
    // The close() made by CloseNow comes through here too, so after a refusal Form_Unload is asked
    // again.
    if (form_->Form_Unload()) event->accept();
    else event->ignore(); // Load is under way: the window closes when it returns
}

} // namespace plotshow
