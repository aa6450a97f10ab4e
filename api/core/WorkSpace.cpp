#include "api/core/WorkSpace.h"

#include "api/core/Tickers.h"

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
    : tickers_(std::make_shared<korvane::Tickers>(platform::Passkey<WorkSpace>{})) {}

void WorkSpace::listenToTickers() {
    tickers_->addCollectionChangeListener(std::make_shared<WorkSpaceForwarder>(weak_from_this()));
}

void WorkSpace::korvaneAPI(std::weak_ptr<KorvaneAPI> value) {
    root_ = value;
    tickers_->korvaneAPI(std::move(value));
}

void WorkSpace::Change(const velmora::CollectionChangeEvent&) {
    // The order side of the library (a ticker's order contexts and executions, the plexes that become
    // active in them) reports here once tickers carry it; until then there is nothing to gather.
}

} // namespace korvane
