// What the quote program's three readers share: the provider, registry and consumers they were made with,
// their copy of the connection settings, and their way of reporting a failure (fatal to the registry,
// then finished and off the provider's list). Derived is the reader itself; it gives finishStep().
// User-interface thread only.
#pragma once
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTReaderSupport.h"
#include "providers/quotetracker/QTServiceProvider.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace korvanesp {
class ICommonServiceConsumer;
} // namespace korvanesp

namespace tickferry {

template <class Derived, class Provider, class DataConsumer, class ServiceConsumer>
class QTReader : public std::enable_shared_from_this<Derived> {
public:
    void keepConnection(bool value) { settings_.keepConnection = value; }
    void password(const std::string& value) {
        (void)requestText(value, "password");
        settings_.password = value;
    }

protected:
    // sourcePrefix is "Tickferry.<class>::", the start of the source of every error the reader reports.
    QTReader(const std::shared_ptr<Provider>& provider, std::shared_ptr<korvanesp::ICommonServiceConsumer> registry,
             std::shared_ptr<DataConsumer> dataConsumer, std::shared_ptr<ServiceConsumer> serviceConsumer,
             const QTConnectionSettings& settings, const char* sourcePrefix)
        : provider_(provider), registry_(std::move(registry)), dataConsumer_(std::move(dataConsumer)),
          serviceConsumer_(std::move(serviceConsumer)), settings_(settings),
          handle_(provider->handle(platform::libraryKey)), sourcePrefix_(sourcePrefix) {}

    ~QTReader() {
        for (char& c : settings_.password)
            c = '\0';
    }

    // Runs body, reporting what it raises as fatal under member; the reader lives until it is done.
    template <typename F> void guarded(const char* member, F&& body) {
        auto self = this->shared_from_this();
        korvanesp::reportingErrors(
            body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
    }

    void fail(const char* member, int32_t number, const std::string& description) {
        auto self = this->shared_from_this();
        korvanesp::failMade(
            registry_, number, std::string(sourcePrefix_) + member, description, handle_,
            [&] { derived().finishStep(); },
            [&] {
                if (auto provider = provider_.lock()) provider->removeReader(platform::libraryKey, &derived());
            });
    }

    void notify(int32_t code, const std::string& message) {
        if (auto consumer = serviceConsumer_) consumer->NotifyEvent(code, message, handle_);
    }

    std::weak_ptr<Provider> provider_; // weak: the provider lists its readers
    std::shared_ptr<korvanesp::ICommonServiceConsumer> registry_;
    std::shared_ptr<DataConsumer> dataConsumer_;
    std::shared_ptr<ServiceConsumer> serviceConsumer_;
    QTConnectionSettings settings_;
    int32_t handle_;

private:
    Derived& derived() { return static_cast<Derived&>(*this); }

    const char* sourcePrefix_;
};

} // namespace tickferry
