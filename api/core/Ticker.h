// One contract's market data, orders and recording. This is the part the ticker collection relies on: the
// key and handle it is made with, its state, and the stop that takes it out of its collection. The data
// paths (contract set-up, ticks, listeners, depth, recording) are added with the ticker itself.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class KorvaneAPI;
class Tickers;

enum TickerStates : int32_t {
    TickerStateCreated = 0,
    TickerStateStarting = 1,
    TickerStateRunning = 2,
    TickerStatePaused = 3,
    TickerStateClosing = 4,
    TickerStateStopped = 5,
    TickerStateReady = 6,
};

class Ticker : public platform::Object, public std::enable_shared_from_this<Ticker> {
public:
    explicit Ticker(platform::Passkey<Tickers>) {}

    const std::string& key() const { return key_; }
    TickerStates State() const { return state_; }
    // Ignored once Closing or Stopped: goes to Closing, leaves its collection, goes to Stopped.
    void StopTicker();

    // library-only
    void initialise(std::weak_ptr<KorvaneAPI> root, int32_t handle, std::weak_ptr<korvane::Tickers> tickers,
                    std::string key, bool simulatedOrders);
    int32_t handle() const { return handle_; }
    bool simulatedOrders() const { return simulatedOrders_; }

private:
    std::weak_ptr<KorvaneAPI> root_;
    std::weak_ptr<korvane::Tickers> tickers_;
    std::string key_;
    int32_t handle_ = -1;
    bool simulatedOrders_ = false;
    TickerStates state_ = TickerStateCreated;
};

} // namespace korvane
