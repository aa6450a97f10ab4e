/*
 * Keeps the maker of position managers in a thread-local slot that starts out empty, so a maker
 * set on one thread is unknown to others.
 */
#include "api/marketdata/TickerPositionManager.h"

namespace korvane {

namespace {
PositionManagerMaker& maker() {
    thread_local PositionManagerMaker m;
    return m;
}
} // namespace

PositionManagerMaker setPositionManagerMaker(PositionManagerMaker value) {
    PositionManagerMaker old = std::move(maker());
    maker() = std::move(value);
    return old;
}

std::shared_ptr<TickerPositionManager> makePositionManager() {
    return maker() ? maker()() : nullptr;
}

} // namespace korvane
