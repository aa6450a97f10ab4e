// Stands between a timeframe and a bar store's writer: holds bars back in arrival order until the store
// reports ready, and after the release of the data store keeps itself and the store's writer alive for a
// short grace period. A queued entry holds the Bar itself, so a bar still growing when queued is written
// as it stands when the queue drains. Made by the timeframe around the writer the registry gives it.
// User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "spinterfaces/ProviderRecords.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>
#include <memory>

namespace chronel {
class IntervalTimer;
}
namespace collections {
class Queue;
}
namespace indicore {
class Bar;
}
namespace korvanesp {
class IBarDataWriter;
}

namespace korvane {

struct PendingBarWrite {
    korvanesp::BarTypes barType = korvanesp::BarTypeTrade;
    int32_t barLength = 0;
    velmora::TimePeriodUnits barUnit{};
    std::shared_ptr<indicore::Bar> Bar;
    int32_t volume = 0;
};

class HistoricDataWriter : public platform::Object, public std::enable_shared_from_this<HistoricDataWriter> {
public:
    HistoricDataWriter();
    ~HistoricDataWriter() override;

    // library-only
    void writer(platform::LibraryKey, std::shared_ptr<korvanesp::IBarDataWriter> value) { writer_ = std::move(value); }
    void Ready(platform::LibraryKey, bool value);
    void WriteBar(platform::LibraryKey, const std::shared_ptr<indicore::Bar>& bar, korvanesp::BarTypes barType,
                  int32_t volume, int32_t barLength, velmora::TimePeriodUnits barUnit);
    void ReleaseDataStore(platform::LibraryKey);
    int32_t pendingCount(platform::LibraryKey) const;
    bool releasing(platform::LibraryKey) const { return releasing_; }

private:
    void write(const PendingBarWrite& w);
    void drain();
    void releaseStore();
    void graceEnded();
    void startGrace(int32_t millisecs);

    std::shared_ptr<korvanesp::IBarDataWriter> writer_;
    bool ready_ = false;
    bool releasing_ = false;
    bool storeReleased_ = false;
    std::shared_ptr<collections::Queue> pending_;
    std::shared_ptr<HistoricDataWriter> self_;
    std::shared_ptr<chronel::IntervalTimer> timer_;
    bool longGrace_ = false; // the grace of bars still queued at the release
    platform::Connection timerConnection_;
};

std::shared_ptr<HistoricDataWriter> createHistoricDataWriter(std::shared_ptr<korvanesp::IBarDataWriter> writer);

} // namespace korvane
