#include "api/replay/TickfileSelector.h"

#include "api/replay/TickfileSelectorInternal.h"
#include "platform/PerThread.h"

namespace korvane {

namespace {

struct MakerSlot {
    TickfileSelectorMaker maker;
};

// Uses no other service: reset after all of them.
constexpr int SelectorMakerRank = 1;
const platform::PerThread<MakerSlot> tMakers(SelectorMakerRank);

MakerSlot& slot() {
    return *tMakers.get([] { return std::make_shared<MakerSlot>(); });
}

} // namespace

TickfileSelectorMaker setTickfileSelectorMaker(TickfileSelectorMaker maker) {
    TickfileSelectorMaker previous = std::move(slot().maker);
    slot().maker = std::move(maker);
    return previous;
}

std::shared_ptr<TickfileSelector> createTickfileSelector() {
    // A copy: a maker that installs another while it runs must not destroy itself.
    const TickfileSelectorMaker maker = slot().maker;
    return maker ? maker() : nullptr;
}

} // namespace korvane
