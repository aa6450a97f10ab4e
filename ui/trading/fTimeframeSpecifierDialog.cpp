/*
 * Lays the specifier's widget and two buttons over the form and leaves the sizes to the form,
 * which measures its texts in this dialog's font. The place function carries the results to the
 * window and the specifier's widget, once at the start and again on every Fitted.
 */
#include "ui/trading/fTimeframeSpecifierDialog.h"

#include "platform/Twips.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/trading/TimeframeSpecifierWidget.h"

#include <QPushButton>

namespace korvaneui {

using platform::fromTwips;

fTimeframeSpecifierDialog::fTimeframeSpecifierDialog(fTimeframeSpecifier& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), form_(form) {
    setObjectName(QStringLiteral("fTimeframeSpecifier"));
    setWindowTitle(QString::fromLatin1(fTimeframeSpecifier::Caption));
    auto* specifier = new TimeframeSpecifierWidget(form_.TimeframeSpecifier1, this);
    auto* ok = new QPushButton(this);
    auto* cancel = new QPushButton(this);
    ok->setObjectName(QStringLiteral("OkButton"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    ok->setDefault(true);
    bindButton(bindings_, form_.OkButton, ok, "KorvaneUI25.fTimeframeSpecifier:OkButton_Click",
               [this] { form_.OkClick(); });
    bindButton(bindings_, form_.CancelButton, cancel, "KorvaneUI25.fTimeframeSpecifier:CancelButton_Click",
               [this] { form_.CancelClick(); });
    // Focus given to the dialog itself passes on to the specifier's widget.
    setFocusProxy(specifier);
    // The captions measured in the dialog's own font: the window grows to hold them.
    const auto place = [this, specifier] {
        const TimeframeSpecifier& s = form_.TimeframeSpecifier1;
        setFixedSize(fromTwips(QSize(form_.Width(), form_.Height())));
        specifier->setGeometry(
            fromTwips(QRect(fTimeframeSpecifier::Margin, fTimeframeSpecifier::Margin, s.Width(), s.Height())));
    };
    // Connected before the measurer is handed over, so a size change during that call is followed
    // too.
    bindings_.push_back(form_.Fitted.connect(place));
    form_.textMeasurer(std::make_shared<FontTextMeasurer>(font()));
    // Fitted is not raised when the designed sizes suffice, so the first placing cannot rely on
    // it.
    place();
}

} // namespace korvaneui
