// The engine's records of historical requests: one entry of the request table per fetch, the stored bar,
// one sub-request as it waits in the queue and goes on the wire, and the decoder's progress through a
// HISTORICAL_DATA message that may arrive in any number of pieces.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "spinterfaces/ProviderRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace collections {
class LinkedList;
}
namespace periodix {
class Session;
class SessionBuilder;
} // namespace periodix
namespace korvanesp {
class IContractSpecifier;
}

namespace brokerlink {

class HistDataReader;

enum TWSBarSizes : int32_t {
    BarSizeNone = 0,
    BarSize1Second = 1,
    BarSize5Seconds = 2,
    BarSize15Seconds = 3,
    BarSize30Seconds = 4,
    BarSize1Minute = 5,
    BarSize2Minutes = 6,
    BarSize5Minutes = 7,
    BarSize15Minutes = 8,
    BarSize30Minutes = 9,
    BarSize1Hour = 10,
    BarSize1Day = 11,
};

struct HistoricBar : platform::Object {
    platform::Date timestamp{};
    double openValue = 0;
    double highValue = 0;
    double lowValue = 0;
    double closeValue = 0;
    int32_t volume = 0;
    double WAP = 0;
    bool hasGaps = false;
};

struct TWSHistoricalDataRequestQueueEntry : platform::Object {
    int32_t id = 0;
    std::shared_ptr<korvanesp::IContractSpecifier> contractSpec;
    std::string endDateTime;
    TWSBarSizes barSizeSetting = BarSizeNone;
    std::string duration;
    std::string whatToShow;
};

struct HistoricalRequest {
    bool inUse = false;
    bool dataComplete = false;
    bool cancelled = false;
    bool dailyOrLonger = false;
    korvanesp::BarDataSpecifier barSpec;
    std::shared_ptr<periodix::SessionBuilder> sessionBuilder;
    std::shared_ptr<periodix::Session> session;
    platform::Date reuseAfter{};
    int32_t subRequestCount = 0;
    std::weak_ptr<HistDataReader> reader;
    int32_t readCursor = -1;
    std::shared_ptr<collections::LinkedList> bars;
    std::vector<std::string> subRequestKeys;
};

struct HistoricalParseState {
    int32_t state = 0;
    int32_t entry = -1;
    int32_t subRequest = 0;
    int32_t barCount = 0;
    int32_t barsHandled = 0;
    int32_t hint = 0;
    int64_t volumeTotal = 0;
    platform::Date date{};
    std::shared_ptr<HistoricBar> bar;
};

} // namespace brokerlink
