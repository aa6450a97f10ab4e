#include "ui/trading/TickerGridWidget.h"

#include "platform/Twips.h"
#include "ui/common/FontTextMeasurer.h"

#include <QHeaderView>
#include <QResizeEvent>

namespace korvaneui {

TickerGridWidget::TickerGridWidget(QWidget* parent)
    : QWidget(parent), control_(std::make_unique<TickerGrid>(uicommon::FontTextMeasurer(font()))),
      grid_(new uicommon::GridWidget(control_->Grid, this)) {
    setObjectName(QStringLiteral("TickerGrid"));
    grid_->setObjectName(QStringLiteral("TickerGrid"));
    grid_->setFrameInterval(FrameMilliseconds);
    // The view lays the grid out with its top row first, which scrolls the header row away; while the grid
    // is at its first scrollable row, the header shows above it.
    const auto showHeader = [this] {
        if (control_->Grid.TopRow() == control_->Grid.FixedRows()) grid_->scrollToTop();
    };
    layoutChanged_ = control_->Grid.LayoutChanged.connect(showHeader);
    showHeader();
}

TickerGridWidget::~TickerGridWidget() {
    // The view goes before the model it shows.
    layoutChanged_.disconnect();
    delete grid_;
    grid_ = nullptr;
}

QSize TickerGridWidget::sizeHint() const {
    int32_t width = 0;
    for (int32_t c = 0; c < control_->Grid.Cols(); ++c)
        width += control_->Grid.ColWidth(c);
    return {platform::fromTwips(width) + 24, 12 * grid_->verticalHeader()->defaultSectionSize()};
}

void TickerGridWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    control_->Resize(event->size().width() * platform::TwipsPerPixel, event->size().height() * platform::TwipsPerPixel);
}

} // namespace korvaneui
