#include "api/workspace/WorkSpace.h"

#include "api/core/KorvaneAPI.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderContexts.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"

namespace korvane {

// The workspace's registration with its tickers, their order contexts, active plexes and executions: a
// workspace that listened directly would keep itself alive through the collections it follows. One
// forwarder serves every registration, so that a removed context can be left again.
class WorkSpaceForwarder : public velmora::CollectionChangeListener {
public:
    explicit WorkSpaceForwarder(std::weak_ptr<WorkSpace> workSpace) : workSpace_(std::move(workSpace)) {}
    void Change(const velmora::CollectionChangeEvent& ev) override {
        if (auto w = workSpace_.lock()) w->Change(ev);
    }

private:
    std::weak_ptr<WorkSpace> workSpace_;
};

WorkSpace::WorkSpace(platform::Passkey<WorkSpaces>)
    : tickers_(std::make_shared<korvane::Tickers>(platform::Passkey<WorkSpace>{})), orderPlexes_(createOrderPlexes()),
      executions_(createExecutions()) {}

const std::shared_ptr<velmora::CollectionChangeListener>& WorkSpace::forwarder() {
    if (!forwarder_) forwarder_ = std::make_shared<WorkSpaceForwarder>(weak_from_this());
    return forwarder_;
}

void WorkSpace::listenToTickers(platform::LibraryKey) {
    tickers_->addCollectionChangeListener(forwarder());
}

void WorkSpace::korvaneAPI(platform::LibraryKey, std::weak_ptr<KorvaneAPI> value) {
    root_ = value;
    tickers_->korvaneAPI(platform::libraryKey, std::move(value));
}

void WorkSpace::Change(const velmora::CollectionChangeEvent& ev) {
    auto self = shared_from_this();
    // Tried in the order of how often they come: every fill brings an execution and every order plex an
    // addition and a removal, while tickers and contexts come once; a failed cast is not cheap.
    if (auto execution = std::dynamic_pointer_cast<Execution>(ev.affectedItem)) {
        if (ev.changeType == velmora::CollectionItemAdded) {
            executions_->add(platform::libraryKey, execution);
        } else if (ev.changeType == velmora::CollectionItemRemoved) {
            if (auto root = root_.lock())
                root->fatalError(platform::libraryKey, platform::errors::Unexpected, "Unexpected execution deletion",
                                 "Korvane25.Workspace::CollectionChangeListener_Change");
        }
    } else if (auto plex = std::dynamic_pointer_cast<OrderPlex>(ev.affectedItem)) {
        if (ev.changeType == velmora::CollectionItemAdded) orderPlexes_->add(platform::libraryKey, plex);
    } else if (auto context = std::dynamic_pointer_cast<OrderContext>(ev.affectedItem)) {
        if (ev.changeType == velmora::CollectionItemAdded)
            context->activeOrderPlexes()->addCollectionChangeListener(forwarder());
        else if (ev.changeType == velmora::CollectionItemRemoved)
            context->activeOrderPlexes()->removeCollectionChangeListener(forwarder());
    } else if (auto ticker = std::dynamic_pointer_cast<Ticker>(ev.affectedItem)) {
        // A ticker's removal leaves the registrations. The main position manager's contexts are replayed
        // to us at once ("$default" is already there); the dummy side is not followed.
        if (ev.changeType != velmora::CollectionItemAdded) return;
        if (auto pm = ticker->PositionManager()) pm->OrderContexts()->addCollectionChangeListener(forwarder());
        if (const auto& executions = ticker->Executions()) executions->addCollectionChangeListener(forwarder());
    }
}

} // namespace korvane
