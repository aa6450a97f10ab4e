// One request for historical bars. The reader copies the request in FetchBars and calls Ready on its service
// consumer once it can deliver (possibly inside FetchBars); each FireNextBar then yields one Bar on the data
// consumer or, when none is left, BarDataComplete. The library calls only FetchBars, FireNextBar and
// ReleaseDataStore.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/ProviderRecords.h"

#include <cstdint>

namespace korvanesp {

class IBarDataReader : public virtual platform::Object {
public:
    virtual korvanesp::BarDataSpecifier BarDataSpecifier() const = 0;
    virtual int32_t NumberOfBars() const = 0;
    virtual void CancelFetch() = 0;
    virtual void FetchBars(const korvanesp::BarDataSpecifier& barSpecifier) = 0;
    virtual void ReleaseDataStore() = 0;
    virtual void FireNextBar() = 0;
    virtual bool Supports(int32_t capabilities) = 0;
};

} // namespace korvanesp
