// The "Select tickfiles to replay" dialog on Qt Widgets, over an fTickfileSelector that outlives it: the
// list, the column of buttons with the two picture buttons, and the two add buttons, laid out by the form
// for the window's font; a fixed-size window without minimise and maximise buttons, "Cancel" answering
// Escape. The file-open dialog shows over it. Shown by QtModalRunner. User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/trading/fTickfileSelector.h"

#include <QDialog>

namespace korvaneui {

class fTickfileSelectorDialog : public QDialog {
public:
    explicit fTickfileSelectorDialog(fTickfileSelector& form, QWidget* parent = nullptr);
    ~fTickfileSelectorDialog() override;

    fTickfileSelector& form() { return form_; }

private:
    fTickfileSelector& form_;
    Bindings bindings_;
};

} // namespace korvaneui
