// The fake workstation as a data source for people and for end-to-end tests of programs: a script that
// answers every contract-details request with one future of what was asked (its local symbol as asked,
// else the symbol), refuses the provider's sentinel request as a workstation refuses an unknown contract,
// and hands the ticks it is given to every market-data subscription of the current connection. The ticks
// are the records of a tick file in the toolkit's text format (the sample morning). Call everything on the
// core under the peer's mutex.
#pragma once
#include "testing/fakes/FakeWorkstation.h"

#include <string>
#include <vector>

namespace testsupport {

// One record of a tick file: its type letter (B bid, A ask, T trade, V volume, H high, L low, C close),
// its price and size as the file writes them (either may be empty), and its time as an automation date.
struct SampleTick {
    char type = 0;
    std::string price;
    std::string size;
    double timestamp = 0;
};

// The records of a tick file after its two heading lines; records of other types are left out. Raises
// std::runtime_error when the file cannot be read.
std::vector<SampleTick> readSampleTicks(const std::string& path);

// Sets the workstation's script (onMessage): contract details answered, subscriptions kept.
void answerAsSampleSource(FakeWorkstation& workstation);

// The ticker ids of the market-data subscriptions of the current connection that are not cancelled.
std::vector<std::string> sampleSubscriptions(const FakeWorkstation& workstation);

// Sends the tick to every subscription, as the workstation writes ticks; returns how many it reached.
size_t sendSampleTick(FakeWorkstation& workstation, const SampleTick& tick);

} // namespace testsupport
