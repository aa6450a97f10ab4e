// A selection dialog without a window: it records what the controller calls, in a call log, and while it
// is "shown" runs the test's script, which plays the user (confirm() for "Ok"; returning is a cancel).
#pragma once
#include "api/replay/TickfileSelector.h"
#include "testing/fakes/CallLog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeTickfileSelector : public korvane::TickfileSelector {
public:
    explicit FakeTickfileSelector(std::shared_ptr<CallLog> callLog = makeCallLog()) : log(std::move(callLog)) {}

    void korvaneAPI(std::weak_ptr<korvane::KorvaneAPI> value) override {
        log->push_back("korvaneAPI");
        root = std::move(value);
    }
    void SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value) override {
        std::string names;
        for (const auto& f : value)
            names += " " + f.name;
        log->push_back("SupportedTickfileFormats" + names);
        formats = value;
    }
    std::vector<korvane::TickfileSpecifier> TickfileSpecifiers() const override {
        log->push_back("TickfileSpecifiers");
        return chosen;
    }
    void showModal() override {
        log->push_back("showModal");
        if (user) user(*this);
        log->push_back("closed");
    }
    void hide() override { log->push_back("hide"); }
    void unload() override {
        log->push_back("unload");
        unloaded = true;
    }

    // What "Ok" does: the list chosen so far goes out through the event.
    void confirm() { TickfilesSelected(); }

    std::shared_ptr<CallLog> log;
    std::function<void(FakeTickfileSelector&)> user;
    std::vector<korvane::TickfileSpecifier> chosen;
    std::vector<korvane::TickfileFormatSpecifier> formats;
    std::weak_ptr<korvane::KorvaneAPI> root;
    bool unloaded = false;
};

} // namespace testsupport
