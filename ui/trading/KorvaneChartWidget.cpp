#include "ui/trading/KorvaneChartWidget.h"

#include "platform/Twips.h"
#include "ui/studies/StudyPickerWidget.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include <algorithm>

namespace korvaneui {

KorvaneChartWidget::KorvaneChartWidget(QWidget* parent)
    : QWidget(parent), chart_(new vistrel::Chart(this)),
      control_(std::make_shared<KorvaneChart>(chart_->controller())) {
    setObjectName(QStringLiteral("KorvaneChart"));
    chart_->setObjectName(QStringLiteral("Chart1"));
    control_->InitProperties();
}

KorvaneChartWidget::~KorvaneChartWidget() {
    // The logic goes before the chart model it draws on is left to the widget.
    control_.reset();
}

QSize KorvaneChartWidget::sizeHint() const {
    return platform::fromTwips(QSize(KorvaneChart::DesignWidth, KorvaneChart::DesignHeight));
}

void KorvaneChartWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    control_->Resize(event->size().width() * platform::TwipsPerPixel, event->size().height() * platform::TwipsPerPixel);
    chart_->setGeometry(0, 0, event->size().width(), platform::fromTwips(control_->chartHeight()));
}

StudyPickerWindowWidget::StudyPickerWindowWidget() : picker_(new indicataui::StudyPickerWidget(this)) {
    setObjectName(QStringLiteral("fStudyPicker"));
    picker_->setObjectName(QStringLiteral("StudyPicker1"));
    setWindowTitle(QString::fromUtf8(Caption));
    // A fixed single border: no resizing, no maximising.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    picker_->move(platform::fromTwips(120), platform::fromTwips(120));
    fit();
}

StudyPickerWindowWidget::~StudyPickerWindowWidget() = default;

void StudyPickerWindowWidget::fit() {
    // The picker sizes itself for the font; the window holds it with the designed margins.
    const QSize designed = platform::fromTwips(QSize(DesignWidth, DesignHeight));
    const int margin = platform::fromTwips(120);
    const QSize needed(picker_->width() + 2 * margin, picker_->height() + 2 * margin);
    setFixedSize(std::max(designed.width(), needed.width()), std::max(designed.height(), needed.height()));
}

void StudyPickerWindowWidget::initialise(const std::shared_ptr<plotkit::ChartManager>& pChartManager) {
    picker_->invoke("initialise", pChartManager);
    fit();
}

void StudyPickerWindowWidget::show() {
    fit();
    QWidget::show();
    raise();
}

void StudyPickerWindowWidget::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (auto mine = KorvaneChartStudyPicker::instance().closed(this)) {
        // The window is inside its own close: it goes once the close is over.
        static_cast<StudyPickerWindowWidget*>(mine.release())->deleteLater();
    }
}

void installStudyPickerWindow() {
    KorvaneChartStudyPicker::instance().maker([] { return std::make_unique<StudyPickerWindowWidget>(); });
}

} // namespace korvaneui
