// The engine's table of market-data subscriptions: one slot per subscription, found from an incoming id
// by arithmetic (no search). A market-data id is slot + idOffset, idOffset a multiple of 4096 that moves on
// each time the slot is released or requested again, so a late message for an old subscription never
// reaches a new one; a depth id is slot + 4194304. The table starts with 101 slots, grows by 100 when
// none is free and holds at most 4096, so that ids stay unique. Owned by one engine.
#pragma once
#include "providers/tws/TwsEnums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class IContractSpecifier;
class IStreamingDataConsumer;
} // namespace korvanesp

namespace brokerlink {

// Who subscribed a slot, told when the workstation refuses its data or depth.
class MarketDataSubscriber {
public:
    virtual ~MarketDataSubscriber() = default;
    virtual void notifyMarketDataError(const std::string& message) = 0;
    virtual void notifyMarketDepthError(const std::string& message) = 0;
    // The engine freed the subscriber's slot on its own (the workstation ended the subscription); the slot
    // may go to somebody else from now on.
    virtual void marketDataSlotReleased() = 0;
};

struct TickerTableEntry {
    int32_t idOffset = 0;
    std::shared_ptr<korvanesp::IContractSpecifier> contractSpec;
    double lastBidPrice = 0;
    int32_t lastBidSize = 0;
    double lastAskPrice = 0;
    int32_t lastAskSize = 0;
    double lastTradePrice = 0;
    int32_t lastTradeSize = 0;
    bool inUse = false;
    bool marketDepth = false;
    std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer;
    std::weak_ptr<MarketDataSubscriber> reader;
};

class TickerTable {
public:
    static constexpr int32_t InitialSlots = 101;
    static constexpr int32_t GrowthSlots = 100;

    TickerTable() : slots_(InitialSlots) {}

    int32_t size() const noexcept { return static_cast<int32_t>(slots_.size()); }
    bool contains(int32_t slot) const noexcept { return slot >= 0 && slot < size(); }
    TickerTableEntry& operator[](int32_t slot) { return slots_[static_cast<size_t>(slot)]; }
    const TickerTableEntry& operator[](int32_t slot) const { return slots_[static_cast<size_t>(slot)]; }

    // The lowest free slot, growing the table when none is; -1 when all 4096 are in use.
    int32_t allocate();
    // Frees the slot: its consumers go, prices and sizes return to 0, and its next id is a new one.
    void release(int32_t slot);
    // Moves the slot's idOffset on by 4096, back to 0 before a market-data id could reach the depth range.
    void advanceOffset(int32_t slot);

    int32_t marketDataId(int32_t slot) const { return slot + slots_[static_cast<size_t>(slot)].idOffset; }
    static int32_t slotOfMarketDataId(int32_t id) noexcept { return id % MarketDataIdModulus; }
    static int32_t slotOfDepthId(int32_t id) noexcept { return static_cast<int32_t>(int64_t{id} - MarketDepthIdBase); }

private:
    std::vector<TickerTableEntry> slots_;
};

} // namespace brokerlink
