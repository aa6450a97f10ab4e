// What a ticker needs of the tick-file replay controller that feeds it: the contract found for the current
// file, and the skip that ends the ticker's file when the ticker is stopped. A controller that stops its
// ticker itself clears itself from the ticker first (Ticker::Tapemill(nullptr)), so that the stop does not
// ask it to skip a file it has already let go.
#pragma once
#include <memory>

namespace korvane {

class Contract;

class TickerReplayController {
public:
    virtual ~TickerReplayController() = default;
    virtual void Contract(const std::shared_ptr<korvane::Contract>& value) = 0;
    virtual void SkipTickfile() = 0;
};

} // namespace korvane
