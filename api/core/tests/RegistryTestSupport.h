// What the registry and root tests share: a root, a listener that writes collection changes into a call
// log, and quick makers of fake providers.
#pragma once
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "testing/fakes/CallLog.h"
#include "velmora/CollectionChangeListener.h"

#include <memory>
#include <string>

namespace testsupport {

class LoggingChangeListener : public velmora::CollectionChangeListener {
public:
    explicit LoggingChangeListener(std::shared_ptr<CallLog> callLog, std::string eventLabel = "CollectionChanged")
        : log(std::move(callLog)), label(std::move(eventLabel)) {}
    void Change(const velmora::CollectionChangeEvent& ev) override {
        log->push_back(label + " " + std::to_string(ev.changeType));
    }
    std::shared_ptr<CallLog> log;
    std::string label;
};

} // namespace testsupport
