#include "api/core/WorkSpace.h"

#include "api/core/KorvaneAPI.h"
#include "api/core/Ticker.h"
#include "api/core/Tickers.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "platform/ErrorNumbers.h"

namespace korvane {

namespace {

// The workspace's registration with its own tickers: a workspace that listened directly would keep itself
// alive through its collection.
class WorkSpaceForwarder : public velmora::CollectionChangeListener {
public:
    explicit WorkSpaceForwarder(std::weak_ptr<WorkSpace> workSpace) : workSpace_(std::move(workSpace)) {}
    void Change(const velmora::CollectionChangeEvent& ev) override {
        if (auto w = workSpace_.lock()) w->Change(ev);
    }

private:
    std::weak_ptr<WorkSpace> workSpace_;
};

} // namespace

WorkSpace::WorkSpace(platform::Passkey<WorkSpaces>)
    : tickers_(std::make_shared<korvane::Tickers>(platform::Passkey<WorkSpace>{})), orderPlexes_(createOrderPlexes()),
      executions_(createExecutions()) {}

void WorkSpace::listenToTickers() {
    tickers_->addCollectionChangeListener(std::make_shared<WorkSpaceForwarder>(weak_from_this()));
}

void WorkSpace::korvaneAPI(std::weak_ptr<KorvaneAPI> value) {
    root_ = value;
    tickers_->korvaneAPI(std::move(value));
}

void WorkSpace::Change(const velmora::CollectionChangeEvent& ev) {
    auto self = shared_from_this();
    if (auto ticker = std::dynamic_pointer_cast<Ticker>(ev.affectedItem)) {
        // Registered through a forwarder, as with the tickers: the ticker's executions must not keep the
        // workspace alive. A ticker's removal leaves the registration. Its order contexts (and through
        // them the plexes that become active) report here once position managers carry them.
        if (ev.changeType == 1 && ticker->Executions())
            ticker->Executions()->addCollectionChangeListener(std::make_shared<WorkSpaceForwarder>(weak_from_this()));
    } else if (auto execution = std::dynamic_pointer_cast<Execution>(ev.affectedItem)) {
        if (ev.changeType == 1) {
            executions_->add(execution);
        } else if (ev.changeType == 2) {
            if (auto root = root_.lock())
                root->fatalError(platform::errors::Unexpected, "Unexpected execution deletion",
                                 "Korvane25.Workspace::CollectionChangeListener_Change");
        }
    } else if (auto plex = std::dynamic_pointer_cast<OrderPlex>(ev.affectedItem)) {
        if (ev.changeType == 1) orderPlexes_->add(plex);
    }
}

} // namespace korvane
