// The collector program around its start routine: the Qt application (without a display under /noUI), the
// host the routine works through (message boxes, or standard error under /noUI), the window, and the end:
// closing the window, or SIGINT or SIGTERM under /noUI, stops the collection, waits for the writes and
// quits. Under /noUI the log goes to standard output. Returns the exit status.
#pragma once
#include "programs/tapecatch/Collector.h"

#include <functional>
#include <memory>

namespace tapecatch {

using CollectorMaker = std::function<std::shared_ptr<Collector>()>;

int runProgram(int argc, char** argv, const CollectorMaker& makeCollector);

} // namespace tapecatch
