#include "providers/tws/TickerTable.h"

#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"

#include <algorithm>

namespace brokerlink {

int32_t TickerTable::allocate() {
    for (int32_t i = 0; i < size(); ++i)
        if (!slots_[static_cast<size_t>(i)].inUse) return i;
    if (size() >= MaxTickerSlots) return -1;
    const int32_t first = size();
    slots_.resize(static_cast<size_t>(std::min(size() + GrowthSlots, MaxTickerSlots)));
    return first;
}

void TickerTable::release(int32_t slot) {
    TickerTableEntry& e = slots_[static_cast<size_t>(slot)];
    // Take the references out before they are dropped: a consumer's destructor may call back in.
    auto spec = std::move(e.contractSpec);
    auto consumer = std::move(e.dataConsumer);
    auto reader = std::move(e.reader);
    const int32_t offset = e.idOffset;
    e = TickerTableEntry{};
    e.idOffset = offset;
    advanceOffset(slot);
}

void TickerTable::advanceOffset(int32_t slot) {
    TickerTableEntry& e = slots_[static_cast<size_t>(slot)];
    // The largest offset that keeps every slot's id below the depth range.
    constexpr int32_t lastOffset = MarketDepthIdBase - MarketDataIdModulus;
    e.idOffset = e.idOffset >= lastOffset ? 0 : e.idOffset + MarketDataIdModulus;
}

} // namespace brokerlink
