#include "ui/trading/fTimeframeSpecifierDialog.h"

#include "platform/Twips.h"
#include "ui/trading/TimeframeSpecifierWidget.h"

#include <QPushButton>

namespace korvaneui {

using platform::fromTwips;

fTimeframeSpecifierDialog::fTimeframeSpecifierDialog(fTimeframeSpecifier& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), form_(form) {
    setObjectName(QStringLiteral("fTimeframeSpecifier"));
    setWindowTitle(QString::fromLatin1(fTimeframeSpecifier::Caption));
    setFixedSize(fromTwips(QSize(fTimeframeSpecifier::DialogWidth, fTimeframeSpecifier::DialogHeight)));
    auto* specifier = new TimeframeSpecifierWidget(form_.TimeframeSpecifier1, this);
    specifier->setGeometry(fromTwips(QRect(120, 120, 2535, 855)));
    auto* ok = new QPushButton(this);
    auto* cancel = new QPushButton(this);
    ok->setObjectName(QStringLiteral("OkButton"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    ok->setDefault(true);
    bindButton(bindings_, form_.OkButton, ok, "KorvaneUI25.fTimeframeSpecifier:OkButton_Click",
               [this] { form_.OkClick(); });
    bindButton(bindings_, form_.CancelButton, cancel, "KorvaneUI25.fTimeframeSpecifier:CancelButton_Click",
               [this] { form_.CancelClick(); });
    setFocusProxy(specifier);
}

} // namespace korvaneui
