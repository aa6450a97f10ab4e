/*
 * Puts Qt widgets over the field models of a TimeframeSpecifier and keeps the two sizes in step.
 * The control computes in twips and the widget in pixels: fitted sizes come out through Fitted,
 * sizeHint and the minimum size, and the widget's actual size goes back in through resizeEvent.
 */
#include "ui/trading/TimeframeSpecifierWidget.h"

#include "platform/Twips.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/FontTextMeasurer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

namespace korvaneui {

using platform::fromTwips;
using platform::TwipsPerPixel;

namespace {

constexpr const char* kSource = "KorvaneUI25.TimeFrameSpecifier";

} // namespace

TimeframeSpecifierWidget::TimeframeSpecifierWidget(QWidget* parent)
    : QWidget(parent), own_(std::make_unique<TimeframeSpecifier>()), control_(own_.get()) {
    control_->InitProperties();
    build();
    // The designed size can exceed the control's current one after fitting, so the size that build
    // gave is replaced by the hint.
    resize(sizeHint());
}

TimeframeSpecifierWidget::TimeframeSpecifierWidget(TimeframeSpecifier& control, QWidget* parent)
    : QWidget(parent), control_(&control) {
    build();
}

void TimeframeSpecifierWidget::build() {
    setObjectName(QStringLiteral("TimeframeSpecifier"));
    auto* lengthLabel = new QLabel(this);
    auto* length = new QLineEdit(this);
    auto* unitsLabel = new QLabel(this);
    auto* units = new QComboBox(this);
    length->setObjectName(QStringLiteral("TimeframeLengthText"));
    units->setObjectName(QStringLiteral("TimeframeUnitsCombo"));
    bindLabel(bindings_, control_->LengthLabel, lengthLabel);
    bindLabel(bindings_, control_->UnitsLabel, unitsLabel);
    // Every edit, a keystroke or a paste, is checked as the whole text it would leave.
    bindLineEdit(bindings_, control_->TimeframeLengthText, length, std::string(kSource) + ":TimeframeLengthText_Change",
                 [](const std::string& text) { return TimeframeSpecifier::acceptLengthText(text); });
    bindComboBox(bindings_, control_->TimeframeUnitsCombo, units, std::string(kSource) + ":TimeframeUnitsCombo_Click");
    lengthLabel->setBuddy(length);
    unitsLabel->setBuddy(units);
    // Focus given to the widget as a whole goes to the length field.
    setFocusProxy(length);
    setEnabled(control_->Enabled());
    bindings_.push_back(control_->PropertyChanged.connect([this](const std::string& name) {
        if (name == "Enabled") setEnabled(control_->Enabled());
    }));
    // Captions and units measured in the widget's own font; the widget grows when the units listed need
    // more room than it has.
    bindings_.push_back(control_->Fitted.connect([this] { fitted(); }));
    // Set after Fitted is connected, because fitting raises that event at once if the sizes
    // change.
    control_->textMeasurer(std::make_shared<FontTextMeasurer>(font()));
    // Needed even so: a control that already had these sizes raises no Fitted, and the minimum
    // would stay unset.
    fitted();
    resize(fromTwips(QSize(control_->Width(), control_->Height())));
}

QSize TimeframeSpecifierWidget::sizeHint() const {
    return fromTwips(QSize(control_->designWidth(), control_->designHeight()));
}

void TimeframeSpecifierWidget::fitted() {
    setMinimumSize(fromTwips(QSize(control_->minimumWidth(), control_->minimumHeight())));
    // Layouts cache the size hint, so they have to be told that it may have changed.
    updateGeometry();
}

void TimeframeSpecifierWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The control clamps to its own minimum in twips and then moves its field models to the new
    // places.
    guarded(std::string(kSource) + ":UserControl_Resize",
            [&] { control_->Resize(event->size().width() * TwipsPerPixel, event->size().height() * TwipsPerPixel); });
}

} // namespace korvaneui
