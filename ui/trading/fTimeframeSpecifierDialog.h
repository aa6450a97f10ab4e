// The "Specify a timeframe" dialog on Qt Widgets, over an fTimeframeSpecifier that outlives it: the
// specifier's widget and the "Ok" (default) and "Cancel" buttons at their places, a fixed-size window
// without minimise and maximise buttons. Shown by QtModalRunner. User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/trading/fTimeframeSpecifier.h"

#include <QDialog>

namespace korvaneui {

class fTimeframeSpecifierDialog : public QDialog {
public:
    explicit fTimeframeSpecifierDialog(fTimeframeSpecifier& form, QWidget* parent = nullptr);

    fTimeframeSpecifier& form() { return form_; }

private:
    fTimeframeSpecifier& form_;
    Bindings bindings_;
};

} // namespace korvaneui
