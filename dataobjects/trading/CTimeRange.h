// One period of the day, as the account hands out its trading times: only the time-of-day fraction of
// each date counts, 1.0 standing for the day's end; both 0 when new. Only the library fills one. Made by
// createTimeRange(); one thread.
#pragma once
#include "dataobjects/base/ITimeRange.h"
#include "platform/Date.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class CTimeRange : public fundara::ITimeRange {
public:
    explicit CTimeRange(platform::Passkey<CTimeRange>) {}

    platform::Date fromTime() const override { return fromTime_; }
    platform::Date toTime() const override { return toTime_; }

    // library-only
    void fromTime(platform::LibraryKey, platform::Date value) { fromTime_ = value; }
    void toTime(platform::LibraryKey, platform::Date value) { toTime_ = value; }

private:
    static platform::Passkey<CTimeRange> key() { return {}; }
    friend std::shared_ptr<CTimeRange> createTimeRange();

    platform::Date fromTime_ = 0;
    platform::Date toTime_ = 0;
};

std::shared_ptr<CTimeRange> createTimeRange();

} // namespace ledgerly
