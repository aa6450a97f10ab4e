// What the replay example prints besides the strategy's own lines: the tick file's heading, a table of
// every quarter hour's completed bar with the studies' values on it, and the counts of ticks, bars and
// study values with the replay's speed. Everything runs on the loop's thread.
#pragma once
#include "examples/strategy.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "runtime/ElapsedTimer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace indicore {
class Bar;
class Study;
class StudyValueListener;
} // namespace indicore
namespace korvane {
class KorvaneAPI;
class Ticker;
class Timeframe;
} // namespace korvane
namespace platform {
class QtLoop;
}

namespace example {

// What a first read of a tick file tells: its contract's figures and the time of its last trade.
struct Tickfile {
    std::string description;
    int32_t bytes = 0;
    platform::Date firstTick = 0, lastTrade = 0, sessionStart = 0, sessionEnd = 0;
    double tickSize = 0;
    int32_t multiplier = 0;
};

// Reads the whole file once through the root's tick-file provider, printing the reader's events and then
// the file's heading (or why it cannot be replayed); runs the loop while the file opens. None when the file
// does not open, names no contract or cannot be read to its end.
std::optional<Tickfile> readTickfile(korvane::KorvaneAPI& root, platform::QtLoop& loop, const std::string& path);

class Report {
public:
    // Prints the table's heading.
    Report();
    ~Report();

    // Counts the ticker's ticks from now on.
    void countTicks(korvane::Ticker& ticker);
    // Shows the timeframe's trade bars with the strategy's studies on them, and counts the values they
    // publish.
    void follow(const korvane::Timeframe& bars, const FadeStrategy& strategy);
    // Counts a completed bar of those bars, and prints it when it starts a quarter hour.
    void barCompleted(const indicore::Bar& bar);
    void startTiming() { elapsed_.StartTiming(); }
    // Prints the counts and the replay's speed.
    void printCounts();
    // Whether trades came and made more bars than the studies need.
    bool replayed() const;

private:
    std::shared_ptr<indicore::Study> barStudy_;
    const FadeStrategy* strategy_ = nullptr;
    int64_t trades_ = 0, volumes_ = 0, bids_ = 0, asks_ = 0, others_ = 0;
    int bars_ = 0;
    std::shared_ptr<indicore::StudyValueListener> values_;
    std::vector<platform::Connection> connections_;
    chronel::ElapsedTimer elapsed_;
};

} // namespace example
