// A receiver of study values. Every call carries the key under which the listener was registered with a
// listener list (cListeners), or "" when a study list (cStudies) calls a study as its listener.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fundara {

class cInstrumentInfo;

class IListener : public virtual platform::Object {
public:
    virtual void notify(const std::string& listenerKey, const platform::Variant& newval, const std::string& valuetype,
                        int32_t barNumber, platform::Date Timestamp) = 0;
    // value may be none: a list that has no description yet passes none.
    virtual void instrumentInfo(const std::string& listenerKey, const std::shared_ptr<cInstrumentInfo>& value) = 0;
    virtual void startSession(const std::string& listenerKey, platform::Date Timestamp) = 0;
    virtual void endSession(const std::string& listenerKey, platform::Date Timestamp) = 0;
};

} // namespace fundara
