// The "Specify tickfile" dialog on Qt Widgets, over an fTickfileSpecifier that outlives it: the four
// frames with their labels and fields, "Ok", "Cancel" (which answers Escape) and the red error line, laid
// out by the form for the window's font; a fixed-size window without minimise and maximise buttons. The
// wait pointer shows while the form waits for a lookup. Shown by QtModalRunner. User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/trading/fTickfileSpecifier.h"

#include <QDialog>

namespace korvaneui {

// A widget's room around its text in the style of `widget` and its font, in twips.
FieldChrome fieldChrome(const QWidget& widget);

class fTickfileSpecifierDialog : public QDialog {
public:
    explicit fTickfileSpecifierDialog(fTickfileSpecifier& form, QWidget* parent = nullptr);
    ~fTickfileSpecifierDialog() override;

    fTickfileSpecifier& form() { return form_; }

private:
    fTickfileSpecifier& form_;
    Bindings bindings_;
};

} // namespace korvaneui
