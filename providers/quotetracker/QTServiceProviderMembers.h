// The members of QTServiceProvider that reach its readers and the registry; included only by the
// providers' own sources, as it needs the library-only key.
#pragma once
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/QTServiceProvider.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ReportingErrors.h"

namespace tickferry {

// Ties the provider to its registry. The consumer must not be null, as it is called at once.
template <class Derived, class Reader>
void QTServiceProvider<Derived, Reader>::Link(
    const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) {
    // Both members are set before registering, so whatever the registry does with the provider
    // during that call finds it linked.
    consumer_ = commonServiceConsumer;
    handle_ = handle;
    commonServiceConsumer->RegisterServiceProvider(handle, role_);
}

template <class Derived, class Reader> void QTServiceProvider<Derived, Reader>::finishAll() {
    const auto readers = readers_; // a finishing reader may reach back into the list
    for (const auto& r : readers)
        r->finish(platform::libraryKey);
}

template <class Derived, class Reader> void QTServiceProvider<Derived, Reader>::terminateReporting(const char* member) {
    // Keeps the provider alive if finishing the readers or dropping the registry removes its last
    // other owner.
    auto self = this->shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // The readers finish while consumer_ is still set, so that a failure among them can be
            // reported through fail.
            finishAll();
            consumer_.reset();
        },
        [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

template <class Derived, class Reader>
template <class DataConsumer, class ServiceConsumer>
std::shared_ptr<Reader> QTServiceProvider<Derived, Reader>::createReader(const char* member,
                                                                         platform::Passkey<Derived> key,
                                                                         const DataConsumer& dataConsumer,
                                                                         const ServiceConsumer& serviceConsumer) {
    auto self = this->shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            // Listed only once fully built: a constructor that throws leaves readers_ unchanged
            // and goes to fail.
            auto reader = std::make_shared<Reader>(key, self, consumer_, dataConsumer, serviceConsumer, settings_);
            readers_.push_back(reader);
            return reader;
        },
        [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

// Reports first, then finishes all readers and drops the registry. With consumer_ null after that,
// a later failure finishes the readers again but is not reported.
template <class Derived, class Reader>
void QTServiceProvider<Derived, Reader>::fail(const char* member, int32_t number, const std::string& description) {
    // The copy keeps the registry alive through its own call, even if that call leads to consumer_
    // being reset.
    auto consumer = consumer_;
    if (consumer)
        consumer->FatalServiceProviderError(number, std::string(sourcePrefix_) + member, description, handle_);
    finishAll();
    consumer_.reset();
}

} // namespace tickferry
