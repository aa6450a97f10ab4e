// Receives log, trace and profile values (KorvaneListenValueTypes, or a provider's own numbers above them)
// from the InfoListeners it is registered with.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>

namespace korvane {

enum KorvaneListenValueTypes : int32_t {
    VTAll = -1, // only when adding a listener: every value type
    VTLog = 1,
    VTTrace = 2,
    VTDebug = 3,
    VTProfitProfile = 4,
    VTDummyProfitProfile = 5,
    VTMoneyManagement = 6,
    VTOrderPlexProfileStruct = 7,
    VTDummyOrderPlexProfileStruct = 8,
    VTOrderPlexProfileString = 9,
    VTDummyOrderPlexProfileString = 10,
    VTOrder = 11,
    VTDummyOrder = 12,
    VTPosition = 13,
    VTDummyPosition = 14,
    VTTradeProfile = 15,
    VTDummyTradeProfile = 16,
    VTProfit = 17,
    VTDummyProfit = 18,
    VTDrawdown = 19,
    VTDummyDrawdown = 20,
    VTMaxProfit = 21,
    VTDummyMaxProfit = 22,
    VTOrderDetail = 23,
    VTOrderDetailDummy = 24,
};

struct InfoEvent {
    std::shared_ptr<platform::Object> source;
    int32_t valueType = 0;
    platform::Variant data;
};

class InfoListener {
public:
    virtual ~InfoListener() = default;
    virtual void notify(const InfoEvent&) {}
};

} // namespace korvane
