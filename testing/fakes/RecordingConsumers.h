// Consumers that record what a provider hands them: the tick stream (every event with its values), the
// replay controller's input consumer and the recording ticker's output consumer. For provider tests.
#pragma once
#include "platform/Date.h"
#include "platform/Format.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One event as the data consumer received it.
struct Tick {
    std::string kind;
    platform::Date timestamp = 0;
    double price = 0;
    int32_t size = 0;
    int32_t position = 0;
    std::string marketMaker;
    int32_t operation = 0;
    int32_t side = 0;
    // Compares every field, prices as exact doubles, so an expected tick has to be built from the
    // very values the provider was given.
    bool operator==(const Tick&) const = default;
};

// Leaves the depth fields at their defaults, just as they are in a recorded event without depth,
// so the two compare equal.
inline Tick tick(std::string kind, platform::Date ts, double price, int32_t size) {
    Tick t;
    t.kind = std::move(kind);
    t.timestamp = ts;
    t.price = price;
    t.size = size;
    return t;
}

// The argument order differs from the consumer's depth callbacks: price and size come first here,
// then position, market maker, operation and side.
inline Tick depthTick(std::string kind, platform::Date ts, double price, int32_t size, int32_t position,
                      std::string marketMaker, int32_t operation, int32_t side) {
    Tick t = tick(std::move(kind), ts, price, size);
    t.position = position;
    t.marketMaker = std::move(marketMaker);
    t.operation = operation;
    t.side = side;
    return t;
}

inline std::ostream& operator<<(std::ostream& os, const Tick& t) {
    // The time appears as a date and as its raw day number, because equality works on the stored
    // value and not on the printed date.
    os << t.kind << " " << platform::GeneralDate(t.timestamp) << " (" << platform::CStr(t.timestamp.days) << ") price "
       << platform::CStr(t.price) << " size " << t.size;
    // The prefix also matches "DepthReset", which then prints its default depth fields: pos 0 mm
    // '' op 0 side 0.
    if (t.kind.starts_with("Depth"))
        os << " pos " << t.position << " mm '" << t.marketMaker << "' op " << t.operation << " side " << t.side;
    return os;
}

// Each callback is turned into one Tick and passed to add(), so ticks holds events of different
// kinds in the order they arrived. A price or size that a callback lacks is stored as 0.
class RecordingDataConsumer : public korvanesp::IStreamingDataConsumer {
public:
    void Ask(platform::Date ts, double price, int32_t size) override { add(tick("Ask", ts, price, size)); }
    void Bid(platform::Date ts, double price, int32_t size) override { add(tick("Bid", ts, price, size)); }
    void High(platform::Date ts, double price) override { add(tick("High", ts, price, 0)); }
    void Low(platform::Date ts, double price) override { add(tick("Low", ts, price, 0)); }
    void OpenInterest(platform::Date ts, int32_t size) override { add(tick("OpenInterest", ts, 0, size)); }
    void PreviousClose(platform::Date ts, double price) override { add(tick("PreviousClose", ts, price, 0)); }
    void ResetMarketDepth(platform::Date ts, bool reestablished) override {
        // Tick has no field for the flag, so it is kept here. It is stored before add() so that an
        // onTick handler already finds it.
        depthResets.emplace_back(ts, reestablished);
        add(tick("DepthReset", ts, 0, 0));
    }
    void Trade(platform::Date ts, double price, int32_t size) override { add(tick("Trade", ts, price, size)); }
    void UpdateMktDepth(platform::Date ts, int32_t position, int32_t operation, int32_t side, double price,
                        int32_t size) override {
        // This callback has no market maker, so an empty one is recorded. The arguments are put
        // into depthTick's order.
        add(depthTick("Depth", ts, price, size, position, "", operation, side));
    }
    void UpdateMktDepthL2(platform::Date ts, int32_t position, const std::string& marketMaker, int32_t operation,
                          int32_t side, double price, int32_t size) override {
        add(depthTick("DepthL2", ts, price, size, position, marketMaker, operation, side));
    }
    void Volume(platform::Date ts, int32_t size) override { add(tick("Volume", ts, 0, size)); }

    // "Trade 1452.25 3", "Volume 1523", "High 1453": the kind with the values it carries.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Tick& t : ticks) {
            std::string s = t.kind;
            const bool sized = t.kind == "Volume" || t.kind == "OpenInterest";
            const bool priced = t.kind == "High" || t.kind == "Low" || t.kind == "PreviousClose";
            // A kind that is neither sized nor priced gets both values, price first. Depth events
            // therefore read "Depth 1452.25 3", without position, operation, side or market maker,
            // and a reset is the bare "DepthReset".
            if (!sized && t.kind != "DepthReset") {
                s += ' ';
                s += platform::CStr(t.price);
            }
            if (!priced && t.kind != "DepthReset") {
                s += ' ';
                s += std::to_string(t.size);
            }
            out.push_back(s);
        }
        return out;
    }

    std::vector<Tick> ticks;
    std::vector<std::pair<platform::Date, bool>> depthResets; // each reset's time and whether depth comes again
    // Optional; runs once for each event, after the tick is stored, so a test can act in the
    // middle of a stream.
    std::function<void(const Tick&)> onTick;

private:
    void add(Tick t) {
        ticks.push_back(t);
        // The reference points into ticks and holds only until the vector next grows. A handler
        // that causes further events must copy what it still needs.
        if (onTick) onTick(ticks.back());
    }
};

class RecordingInputConsumer : public korvanesp::ITickfileInputServiceConsumer {
public:
    void NotifyEvent(int32_t code, const std::string& message, int32_t handle) override {
        // The handle stays out of the text, so tests can compare calls without knowing it;
        // lastHandle has the latest one.
        calls.push_back("NotifyEvent " + std::to_string(code) + " " + message);
        lastHandle = handle;
    }
    void Ready(const korvanesp::TickfileSpecifier& specifier, int32_t sizeBytes) override {
        calls.push_back("Ready " + std::to_string(sizeBytes));
        // Only the specifier of the latest Ready is kept, while calls shows how many there were.
        readySpecifier = specifier;
    }
    void TickfileReplayComplete() override {
        calls.push_back("TickfileReplayComplete");
        ++completions;
    }
    void ReplayProgress(platform::Date ts, int32_t eventsPlayed, float percentComplete) override {
        // Progress goes to its own list and not into calls, so the order between the two is not
        // recorded.
        progress.push_back({ts, eventsPlayed, percentComplete});
    }

    struct Progress {
        platform::Date timestamp;
        int32_t eventsPlayed;
        float percent;
    };
    std::vector<std::string> calls;
    std::vector<Progress> progress;
    korvanesp::TickfileSpecifier readySpecifier;
    // Holds this value until the first NotifyEvent, so a test can tell that no event has come.
    int32_t lastHandle = -99;
    int completions = 0;
};

class RecordingOutputConsumer : public korvanesp::ITickfileOutputServiceConsumer {
public:
    // Gives "Ready True" or "Ready False", unlike the input consumer, whose Ready text carries the
    // file size.
    void Ready(bool value) override { calls.push_back(std::string("Ready ") + (value ? "True" : "False")); }
    void NotifyEvent(int32_t code, const std::string& message, int32_t handle) override {
        calls.push_back("NotifyEvent " + std::to_string(code) + " " + message);
        lastHandle = handle;
    }
    void OutputTickfileCreated(const std::string& filename) override {
        calls.push_back("OutputTickfileCreated " + filename);
    }
    std::vector<std::string> calls;
    int32_t lastHandle = -99;
};

} // namespace testsupport
