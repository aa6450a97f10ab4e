#include "ui/trading/TimeframeSelectorWidget.h"

#include "platform/Twips.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/common/QtModalRunner.h"
#include "ui/trading/fTimeframeSpecifierDialog.h"

#include <QComboBox>
#include <QResizeEvent>

namespace korvaneui {

using platform::fromTwips;
using platform::TwipsPerPixel;

TimeframeSelectorWidget::TimeframeSelectorWidget(QWidget* parent)
    : QWidget(parent), runner_(std::make_shared<QtModalRunner>([](ModalForm& form) -> std::unique_ptr<QDialog> {
          // No owner: the dialog stands on its own, as the selector shows it.
          return std::make_unique<fTimeframeSpecifierDialog>(static_cast<fTimeframeSpecifier&>(form));
      })) {
    setObjectName(QStringLiteral("TimeframeSelector"));
    control_.InitProperties();
    control_.modalRunner(runner_);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("TimeframeCombo"));
    bindComboBox(bindings_, control_.TimeframeCombo, combo, "KorvaneUI25.TimeframeSelector:TimeframeCombo_Click");
    setFocusProxy(combo);
    // The list's texts measured in the widget's own font; the widget grows when a timeframe listed needs
    // more room than it has.
    bindings_.push_back(control_.Fitted.connect([this] { fitted(); }));
    control_.textMeasurer(std::make_shared<FontTextMeasurer>(font()));
    fitted();
    resize(sizeHint());
}

void TimeframeSelectorWidget::fitted() {
    setFixedHeight(fromTwips(control_.Height()));
    setMinimumWidth(fromTwips(control_.minimumWidth()));
    updateGeometry();
}

TimeframeSelectorWidget::~TimeframeSelectorWidget() = default;

QSize TimeframeSelectorWidget::sizeHint() const {
    return fromTwips(QSize(control_.designWidth(), control_.Height()));
}

void TimeframeSelectorWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    guarded("KorvaneUI25.TimeframeSelector:UserControl_Resize",
            [&] { control_.Resize(event->size().width() * TwipsPerPixel, event->size().height() * TwipsPerPixel); });
}

} // namespace korvaneui
