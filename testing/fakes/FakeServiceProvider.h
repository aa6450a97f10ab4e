// The common part of every fake provider: it records the handshake ("Name write X", "Name read",
// "Link 3", "LogLevel 2", "Terminate") and, inside Link, registers the roles it was given. A test can make
// it register under another handle, or throw from Link, to see what the library does then.
#pragma once
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "testing/fakes/CallLog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class FakeServiceProvider : public virtual korvanesp::ICommonServiceProvider {
public:
    explicit FakeServiceProvider(std::string defaultName = {}, std::vector<int32_t> providerRoles = {},
                                 std::shared_ptr<CallLog> callLog = makeCallLog())
        : log(std::move(callLog)), name_(std::move(defaultName)), roles(std::move(providerRoles)) {}

    void Name(const std::string& value) override {
        log->push_back("Name write " + value);
        name_ = value;
    }
    std::string Name() const override {
        log->push_back("Name read");
        return name_;
    }
    korvanesp::ServiceProviderDetails Details() const override {
        log->push_back("Details");
        return details;
    }
    void LogLevel(korvanesp::LogLevels value) override {
        log->push_back("LogLevel " + std::to_string(static_cast<int32_t>(value)));
        logLevel = value;
    }
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& consumer, int32_t h) override {
        log->push_back("Link " + std::to_string(h));
        commonConsumer = consumer;
        handle = h;
        for (int32_t role : roles) {
            log->push_back("RegisterServiceProvider " + std::to_string(role));
            consumer->RegisterServiceProvider(registerAs.value_or(h), role);
        }
    }
    void Terminate() override {
        log->push_back("Terminate");
        terminated = true;
        commonConsumer.reset();
    }

    // The provider's side of the common consumer, passing its own handle (or the one a test gives).
    void raiseFatalError(int32_t code, const std::string& source, const std::string& message,
                         std::optional<int32_t> asHandle = {}) {
        auto c = consumer(); // held through the call: the library may terminate this provider inside it
        c->FatalServiceProviderError(code, source, message, asHandle.value_or(handle));
    }
    void raiseError(int32_t code, const std::string& message, std::optional<int32_t> asHandle = {}) {
        auto c = consumer();
        c->ServiceProviderError(code, message, asHandle.value_or(handle));
    }
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer() const { return commonConsumer; }

    std::shared_ptr<CallLog> log;
    korvanesp::ServiceProviderDetails details;
    korvanesp::LogLevels logLevel = korvanesp::LogLevelNone;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer;
    int32_t handle = korvanesp::NoServiceProviderHandle;
    bool terminated = false;

protected:
    std::string name_;

public:
    std::vector<int32_t> roles;        // registered, in order, inside Link
    std::optional<int32_t> registerAs; // a handle to register under instead of the one given
};

} // namespace testsupport
