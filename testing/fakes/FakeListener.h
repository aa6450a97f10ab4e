// A study-value listener that records every call in a call log, prefixed with its name: "<name> notify
// <key> <value> <valuetype> <bar>", "<name> instrumentInfo <key> <instrument name or none>",
// "<name> startSession <key>", "<name> endSession <key>". `failOnNotify` makes notify raise after recording.
#pragma once
#include "dataobjects/base/IListener.h"
#include "dataobjects/base/cInstrumentInfo.h"
#include "platform/Error.h"
#include "platform/Variant.h"
#include "testing/fakes/CallLog.h"

#include <memory>
#include <string>
#include <utility>

namespace testsupport {

class FakeListener : public virtual fundara::IListener {
public:
    explicit FakeListener(std::string listenerName = "listener", std::shared_ptr<CallLog> callLog = makeCallLog())
        : name(std::move(listenerName)), log(std::move(callLog)) {}

    void notify(const std::string& listenerKey, const platform::Variant& newval, const std::string& valuetype,
                int32_t barNumber, platform::Date) override {
        log->push_back(name + " notify " + listenerKey + " " + platform::CStr(newval) + " " + valuetype + " " +
                       std::to_string(barNumber));
        if (failOnNotify) throw platform::Error(4321, "FakeListener", name + " failed");
    }
    void instrumentInfo(const std::string& listenerKey,
                        const std::shared_ptr<fundara::cInstrumentInfo>& value) override {
        log->push_back(name + " instrumentInfo " + listenerKey + " " + (value ? value->name() : std::string("none")));
    }
    void startSession(const std::string& listenerKey, platform::Date) override {
        log->push_back(name + " startSession " + listenerKey);
    }
    void endSession(const std::string& listenerKey, platform::Date) override {
        log->push_back(name + " endSession " + listenerKey);
    }

    std::string name;
    std::shared_ptr<CallLog> log;
    bool failOnNotify = false;
};

} // namespace testsupport
