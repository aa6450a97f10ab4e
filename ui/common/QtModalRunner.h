// Shows a form modally over Qt: its dialog view, made on the first showing by the factory and kept for the
// form's next ones (a new form gets a view of its own, even where an earlier one stood), runs a nested event loop until
// the form hides itself; closing the window through its frame is passed to the form. User-interface thread only.
#pragma once
#include "ui/common/ModalRunner.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

namespace uicommon {

class QtModalRunner : public ModalRunner {
public:
    using ViewFactory = std::function<std::unique_ptr<QDialog>(ModalForm&)>;
    explicit QtModalRunner(ViewFactory factory) : factory_(std::move(factory)) {}

    void showModal(ModalForm& form) override;
    // The form's view once it has been shown.
    QDialog* view(ModalForm& form) const;

private:
    ViewFactory factory_;
    std::map<uint64_t, std::unique_ptr<QDialog>> views_; // by the form's serial
};

} // namespace uicommon
