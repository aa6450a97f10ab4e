// Shows summary rows in a selector window and reports the row the user picks (evObjectSelected with the
// row's key, the window staying open) or the cancel (evUserCancelled, the window closed). The window is
// made with the selector and closed when the selector ends. One thread (the Qt one).
#pragma once
#include "dataobjects/framework/IKeyedLists.h"
#include "dataobjects/framework/ui/fSelector.h"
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

    void summaries(const std::shared_ptr<scaffa::IKeyedLists>& value) { window_->summaries(value); }
    void caption(const std::string& value);
    // Visible, not modal.
    void show();
    fSelector& window() { return *window_; }

    platform::Event<const std::string&> evObjectSelected;
    platform::Event<> evUserCancelled;

private:
    std::unique_ptr<fSelector> window_;
    std::vector<platform::Connection> connections_;
};

} // namespace scaffaui
