/*
 * A non-empty path is preset before the modal run and then overwritten by its outcome, so one
 * run's choice is the next run's preset.
 */
#include "dataobjects/framework/CPathChooser.h"

#include <utility>

namespace scaffa {

CPathChooser::CPathChooser(uicommon::ModalRunner& runner, fPathChooser::MessageBox messageBox)
    : runner_(runner), form_(std::make_unique<fPathChooser>(runner, std::move(messageBox))) {}

CPathChooser::~CPathChooser() = default;

void CPathChooser::choose() {
    if (!path_.empty()) form_->path(path_);
    runner_.showModal(*form_);
    path_ = form_->cancelled() ? std::string() : form_->DirList();
}

} // namespace scaffa
