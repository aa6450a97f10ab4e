#include "dataobjects/framework/ui/CEntitySelector.h"

namespace scaffaui {

CEntitySelector::CEntitySelector() : window_(std::make_unique<fSelector>()) {
    connections_.push_back(
        window_->evObjectSelected.connect([this](const std::string& key) { evObjectSelected(key); }));
    connections_.push_back(window_->evUserCancelled.connect([this] { evUserCancelled(); }));
}

CEntitySelector::~CEntitySelector() {
    connections_.clear();
    window_->close();
}

void CEntitySelector::caption(const std::string& value) {
    window_->setWindowTitle(QString::fromStdString(value));
}

void CEntitySelector::show() {
    window_->show();
    window_->raise();
}

} // namespace scaffaui
