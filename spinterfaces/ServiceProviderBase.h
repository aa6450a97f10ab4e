// What every service provider shares: its name, the link to the provider registry (its consumer, handle and
// role), the readers and writers it makes and keeps until they finish, Terminate, and the fatal-error path
// with its source. Derived is the provider itself (its readers hold it by its own type); Reader and Writer
// the objects it makes (void where it makes none). The members that reach the readers are in
// ServiceProviderBaseMembers.h, which only the providers' own sources include. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvanesp {

class ICommonServiceConsumer;

// Reports a fatal error to consumer (none: nothing is reported). An error the consumer raises while
// hearing it does not leave: it is logged under source.
void reportFatal(const std::shared_ptr<ICommonServiceConsumer>& consumer, int32_t number, const std::string& source,
                 const std::string& description, int32_t handle);
// Logs an error raised while stopping after a fatal one under source.
void logStopError(const std::string& source, const std::exception& e);

// The fatal path of what a provider makes (a reader, writer or submitter): the error reported to its
// consumer under source, then stop() (it finishes), then leave() (it comes off its provider's list).
// Nothing raised on the way leaves it: it is logged under the source.
template <class Stop, class Leave>
void failMade(std::shared_ptr<ICommonServiceConsumer> consumer, int32_t number, const std::string& source,
              const std::string& description, int32_t handle, Stop&& stop, Leave&& leave) {
    reportFatal(consumer, number, source, description, handle);
    try {
        stop();
    } catch (const std::exception& e) {
        logStopError(source, e);
    }
    leave();
}

template <class Derived, class Reader, class Writer = void>
class ServiceProviderBase : public ICommonServiceProvider, public std::enable_shared_from_this<Derived> {
public:
    ServiceProviderBase(const ServiceProviderBase&) = delete;
    ServiceProviderBase& operator=(const ServiceProviderBase&) = delete;
    ServiceProviderBase(ServiceProviderBase&&) = delete;
    ServiceProviderBase& operator=(ServiceProviderBase&&) = delete;
    ~ServiceProviderBase() override = default;

    // ICommonServiceProvider
    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    // Keeps the consumer and handle, then registers the provider's role; a failure is reported as fatal.
    void Link(const std::shared_ptr<ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) override;
    // Finishes every reader, then every writer, and lets the consumer go; a failure is reported as fatal.
    void Terminate() override;

    // library-only
    int32_t handle(platform::LibraryKey) const { return handle_; }
    const std::vector<std::shared_ptr<Reader>>& readers(platform::LibraryKey) const requires(!std::is_void_v<Reader>) {
        return readers_;
    }
    void removeReader(platform::LibraryKey, const Reader* reader) requires(!std::is_void_v<Reader>) {
        std::erase_if(readers_, [&](const auto& r) { return r.get() == reader; });
    }
    const std::vector<std::shared_ptr<Writer>>& writers(platform::LibraryKey) const requires(!std::is_void_v<Writer>) {
        return writers_;
    }
    void removeWriter(platform::LibraryKey, const Writer* writer) requires(!std::is_void_v<Writer>) {
        std::erase_if(writers_, [&](const auto& w) { return w.get() == writer; });
    }

protected:
    // sourcePrefix starts the source of every error the provider reports ("<library>.<class>::"); the
    // member's name follows it.
    ServiceProviderBase(std::string name, ServiceProviderRoles role, std::string sourcePrefix)
        : name_(std::move(name)), role_(role), sourcePrefix_(std::move(sourcePrefix)) {}

    // Called in Link after the consumer and handle are kept, before the role is registered.
    virtual void linked(const std::shared_ptr<ICommonServiceConsumer>& /*commonServiceConsumer*/) {}
    // Called when the provider stops (Terminate or a fatal error), after its readers and writers finished
    // and before the consumer is let go.
    virtual void unlinked() {}

    // Runs body; an error it raises is reported as fatal under member and the body's default returned.
    template <class Body> auto guarded(const char* member, Body&& body) -> decltype(body());
    // Makes a reader with make() and lists it; a failure is reported as fatal under member.
    template <class Make> std::shared_ptr<Reader> createReader(const char* member, Make&& make);
    // Makes a writer with make() and lists it; a failure is reported as fatal under member.
    template <class Make> std::shared_ptr<Writer> createWriter(const char* member, Make&& make);
    // The settings of a reader or writer with its link back filled in: the provider (held weakly), the
    // handle and the registry.
    template <class Settings> Settings linkedSettings() {
        Settings s;
        s.provider = this->weak_from_this();
        s.handle = handle_;
        s.serviceConsumer = consumer_;
        return s;
    }
    // Every reader, then every writer, finished (they remove themselves from the lists).
    void finishAll();
    // Reports the error to the consumer under sourcePrefix + member, finishes every reader and writer,
    // stops and lets the consumer go. Nothing raised on the way leaves it: it is logged under the source.
    void fail(const char* member, int32_t number, const std::string& description);
    std::string source(const char* member) const { return sourcePrefix_ + member; }

    std::string name_;
    std::shared_ptr<ICommonServiceConsumer> consumer_;
    int32_t handle_ = NoServiceProviderHandle;
    std::vector<std::shared_ptr<Reader>> readers_;
    std::vector<std::shared_ptr<Writer>> writers_;

private:
    ServiceProviderRoles role_;
    std::string sourcePrefix_;
};

} // namespace korvanesp
