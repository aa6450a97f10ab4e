/*
 * Gives a ticker its identity after construction and, on the first stop, takes it out of the
 * collection it refers to weakly.
 */
#include "api/core/Ticker.h"

#include "api/core/Tickers.h"

namespace korvane {

void Ticker::initialise(std::weak_ptr<KorvaneAPI> root, int32_t handle, std::weak_ptr<korvane::Tickers> tickers,
                        std::string key, bool simulatedOrders) {
    root_ = std::move(root);
    handle_ = handle;
    tickers_ = std::move(tickers);
    key_ = std::move(key);
    simulatedOrders_ = simulatedOrders;
}

void Ticker::StopTicker() {
    if (state_ == TickerStateClosing || state_ == TickerStateStopped) return;
    // Holds a reference of its own, so that state_ can still be written if remove drops the
    // collection's.
    auto self = shared_from_this();
    state_ = TickerStateClosing;
    if (auto tickers = tickers_.lock()) tickers->remove(self);
    state_ = TickerStateStopped;
}

} // namespace korvane
