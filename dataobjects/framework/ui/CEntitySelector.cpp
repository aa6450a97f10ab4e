/*
 * Passes the form's two events on as the selector's own.
 */
#include "dataobjects/framework/ui/CEntitySelector.h"

namespace scaffaui {

// form_ is built first and destroyed last, because window_ keeps a reference to it.
CEntitySelector::CEntitySelector()
    : form_(std::make_unique<fSelector>()), window_(std::make_unique<fSelectorDialog>(*form_)) {
    connections_.push_back(form_->evObjectSelected.connect([this](const std::string& key) { evObjectSelected(key); }));
    connections_.push_back(form_->evUserCancelled.connect([this] { evUserCancelled(); }));
}

CEntitySelector::~CEntitySelector() {
    connections_.clear();
    window_->close();
}

} // namespace scaffaui
