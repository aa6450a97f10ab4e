// The tick-store benchmarks' made-up day: a price walking in quarters, then bids, asks (a quarter above),
// trades and volumes in the proportions 4:3:2:1 with sizes of 1 to 200, the same stream for a seed on every
// machine, written through a tick-file writer.
#pragma once
#include "platform/Date.h"
#include "spinterfaces/ITickfileWriter.h"

#include <cstdint>
#include <random>

namespace benchsupport {

class SyntheticTicks {
public:
    explicit SyntheticTicks(uint32_t seed, double startPrice = 5000.00) : random_(seed), price_(startPrice) {}

    // The next tick, written at t; a volume tick writes `volume` as the day's total.
    void writeNext(korvanesp::ITickfileWriter& w, platform::Date t, int32_t volume) {
        const auto r = random_();
        if (r % 8 == 0) price_ += (r & 0x100) ? 0.25 : -0.25;
        const auto size = static_cast<int32_t>(1 + (r >> 9) % 200);
        switch (r % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
            w.writeBid(t, price_, size);
            break;
        case 4:
        case 5:
        case 6:
            w.WriteAsk(t, price_ + 0.25, size);
            break;
        case 7:
        case 8:
            w.writeTrade(t, price_, size);
            break;
        default:
            w.writeVolume(t, volume);
            break;
        }
    }

private:
    std::mt19937 random_;
    double price_;
};

} // namespace benchsupport
