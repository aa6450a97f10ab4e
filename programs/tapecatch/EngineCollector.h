// The collector engine (kvtapecatch::Tapecatch) behind the program's Collector: settings and calls passed
// on, its events raised again as the Collector's, and each of its ticker listeners shown to the window as a
// TickerListener of the program's whose data signals carry that wrapper as their source. User-interface
// thread only.
#pragma once
#include "programs/tapecatch/Collector.h"

#include <memory>

namespace kvtapecatch {
class Tapecatch;
}

namespace tapecatch {

// A collector over a new, idle engine.
std::shared_ptr<Collector> createEngineCollector();

// A collector over this engine.
std::shared_ptr<Collector> createEngineCollector(std::shared_ptr<kvtapecatch::Tapecatch> engine);

} // namespace tapecatch
