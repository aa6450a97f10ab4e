/*
 * Runs a form's kept dialog in a nested event loop, which the form's Hidden event ends.
 */
#include "ui/common/QtModalRunner.h"

#include "ui/common/ErrorSink.h"

namespace uicommon {

void QtModalRunner::showModal(ModalForm& form) {
    std::unique_ptr<QDialog>& view = views_[form.serial()];
    if (!view) view = factory_(form);
    QDialog* dialog = view.get();
    platform::Connection hidden = form.Hidden.connect([dialog] { dialog->done(QDialog::Accepted); });
    form.Activate();
    const int result = dialog->exec();
    // Hidden ends the loop with Accepted; another result with the form still visible means the
    // window was closed by its frame.
    if (result != QDialog::Accepted && form.Visible())
        guarded("KorvaneUI25.ModalRunner:showModal", [&] { form.closedByFrame(); });
}

QDialog* QtModalRunner::view(ModalForm& form) const {
    const auto found = views_.find(form.serial());
    return found == views_.end() ? nullptr : found->second.get();
}

} // namespace uicommon
