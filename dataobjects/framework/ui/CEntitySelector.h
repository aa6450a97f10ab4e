// Shows summary rows in a selector window and reports the row the user picks (evObjectSelected with the
// row's key, the window staying open) or the cancel (evUserCancelled, the window closed). The window (the
// fSelector model under its fSelectorDialog view) is made with the selector and closed when the selector
// ends. One thread (the Qt one).
#pragma once
#include "dataobjects/framework/IKeyedLists.h"
#include "dataobjects/framework/ui/fSelector.h"
#include "dataobjects/framework/ui/fSelectorDialog.h"
#include "platform/Event.h"

#include <memory>
#include <string>
#include <vector>

namespace scaffaui {

class CEntitySelector {
public:
    CEntitySelector();
    ~CEntitySelector();
    CEntitySelector(const CEntitySelector&) = delete;
    CEntitySelector& operator=(const CEntitySelector&) = delete;

    void summaries(const std::shared_ptr<scaffa::IKeyedLists>& value) { form_->summaries(value); }
    void caption(const std::string& value) { form_->caption(value); }
    // Visible, not modal.
    void show() { form_->show(); }
    fSelector& form() { return *form_; }
    fSelectorDialog& window() { return *window_; }

    platform::Event<const std::string&> evObjectSelected;
    platform::Event<> evUserCancelled;

private:
    std::unique_ptr<fSelector> form_;
    std::unique_ptr<fSelectorDialog> window_;
    std::vector<platform::Connection> connections_;
};

} // namespace scaffaui
