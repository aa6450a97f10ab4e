// What the replay controller needs of a tick-file selection dialog, without knowing how it is drawn: the
// user-interface library implements it with a modal window and installs a maker for it on its thread;
// the controller makes one through that maker when it is asked to show the dialog. A selector raises
// TickfilesSelected when the user confirms a list; closing it without a choice raises nothing. Owned by
// whoever made it (the controller, while it keeps it for the next request). User-interface thread only.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/Event.h"
#include "platform/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace korvane {

class KorvaneAPI;

class TickfileSelector : public platform::Object {
public:
    // The root object, held weakly; the dialog reaches the registry and contract loading through it.
    virtual void korvaneAPI(std::weak_ptr<KorvaneAPI> value) = 0;
    // The input formats the registered providers read, in their order.
    virtual void SupportedTickfileFormats(const std::vector<TickfileFormatSpecifier>& value) = 0;
    // A copy of the chosen list, in list order.
    virtual std::vector<korvane::TickfileSpecifier> TickfileSpecifiers() const = 0;
    // Shows the dialog modally: returns when it is closed, by a cancel or by hide() or unload() from a
    // TickfilesSelected handler.
    virtual void showModal() = 0;
    virtual void hide() = 0;
    // Closes the window for good; the object is released by its holder afterwards.
    virtual void unload() = 0;

    platform::Event<> TickfilesSelected;
};

using TickfileSelectorMaker = std::function<std::shared_ptr<TickfileSelector>()>;

// Installs the maker of the calling thread's selection dialogs and returns the one it replaces (empty
// when there was none). An empty maker uninstalls. Reset with the thread's services.
TickfileSelectorMaker setTickfileSelectorMaker(TickfileSelectorMaker maker);

} // namespace korvane
