#include "ui/trading/ExecutionsSummaryWidget.h"

#include "platform/Twips.h"

#include <QHeaderView>
#include <QResizeEvent>

namespace korvaneui {

ExecutionsSummaryWidget::ExecutionsSummaryWidget(QWidget* parent)
    : QWidget(parent), control_(std::make_unique<ExecutionsSummary>()),
      list_(new uicommon::ListViewWidget(control_->ExecutionsList, this)) {
    setObjectName(QStringLiteral("ExecutionsSummary"));
    list_->setObjectName(QStringLiteral("ExecutionsList"));
    list_->move(0, 0);
    // The columns take their shares of the width, and no more: together 92 %.
    list_->header()->setStretchLastSection(false);
}

ExecutionsSummaryWidget::~ExecutionsSummaryWidget() {
    // The view goes before the model it shows.
    delete list_;
    list_ = nullptr;
}

QSize ExecutionsSummaryWidget::sizeHint() const {
    return {platform::fromTwips(ExecutionsSummary::DefaultWidth),
            platform::fromTwips(ExecutionsSummary::DefaultHeight)};
}

void ExecutionsSummaryWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    control_->Resize(event->size().width() * platform::TwipsPerPixel, event->size().height() * platform::TwipsPerPixel);
    list_->setGeometry(rect());
}

} // namespace korvaneui
