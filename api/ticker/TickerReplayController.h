// What a ticker needs of the tick-file replay controller that feeds it: the contract found for the current
// file, the skip that ends the ticker's file when the ticker is stopped, and the writer of a ticker that
// records. A controller that stops its ticker itself clears itself from the ticker first
// (Ticker::Tapemill(nullptr)), so that the stop does not ask it to skip a file it has already let go.
#pragma once
#include <memory>
#include <string>

namespace korvane {

class Contract;
class KorvaneAPI;
class Ticker;
class TickfileWriter;

class TickerReplayController {
public:
    virtual ~TickerReplayController() = default;
    virtual void Contract(const std::shared_ptr<korvane::Contract>& value) = 0;
    virtual void SkipTickfile() = 0;
    // A writer adapter over the first provider writer of the format, reporting to the ticker; none when no
    // provider writes the format.
    virtual std::shared_ptr<TickfileWriter> createTickfileWriter(const std::shared_ptr<Ticker>& ticker,
                                                                 const std::string& formatId,
                                                                 const std::string& location) = 0;
};

// A new controller bound to the root only, for a ticker that records while nothing replays into it: its one
// use is the writer. Made with the replay controller, which the ticker's side does not include.
std::shared_ptr<TickerReplayController> createWriterController(std::weak_ptr<KorvaneAPI> root);

} // namespace korvane
