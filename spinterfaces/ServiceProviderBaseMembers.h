// The members of ServiceProviderBase that reach the readers, writers and the registry; included only by the
// providers' own sources, as they need the library-only key.
#pragma once
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"

namespace korvanesp {

// The consumer and handle are stored before linked and the registration run, because fail reports
// through those members: an error from either step still reaches the consumer, after which
// consumer_ is empty again.
template <class Derived, class Reader, class Writer>
void ServiceProviderBase<Derived, Reader, Writer>::Link(
    const std::shared_ptr<ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) {
    guarded("ICommonServiceProvider_Link", [&] {
        consumer_ = commonServiceConsumer;
        handle_ = handle;
        linked(commonServiceConsumer);
        commonServiceConsumer->RegisterServiceProvider(handle, role_);
    });
}

// The consumer is released last, so that readers, writers and unlinked can still report while they
// finish. If a step raises, fail runs finishAll again over whatever is still listed.
template <class Derived, class Reader, class Writer> void ServiceProviderBase<Derived, Reader, Writer>::Terminate() {
    guarded("ICommonServiceProvider_Terminate", [&] {
        finishAll();
        unlinked();
        consumer_.reset();
    });
}

// The provider must already be owned by a shared_ptr, so this cannot be used from a constructor:
// shared_from_this would throw outside the error handling.
template <class Derived, class Reader, class Writer>
template <class Body>
auto ServiceProviderBase<Derived, Reader, Writer>::guarded(const char* member, Body&& body) -> decltype(body()) {
    auto self = this->shared_from_this(); // a failure may let the last holder go
    return reportingErrors(body,
                           [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

// A reader is listed only once make has returned. A failure gives a null pointer and also ends the
// whole provider, since fail finishes the readers and writers made earlier.
template <class Derived, class Reader, class Writer>
template <class Make>
std::shared_ptr<Reader> ServiceProviderBase<Derived, Reader, Writer>::createReader(const char* member, Make&& make) {
    return guarded(member, [&] {
        std::shared_ptr<Reader> reader = make();
        readers_.push_back(reader);
        return reader;
    });
}

template <class Derived, class Reader, class Writer>
template <class Make>
std::shared_ptr<Writer> ServiceProviderBase<Derived, Reader, Writer>::createWriter(const char* member, Make&& make) {
    return guarded(member, [&] {
        std::shared_ptr<Writer> writer = make();
        writers_.push_back(writer);
        return writer;
    });
}

template <class Derived, class Reader, class Writer> void ServiceProviderBase<Derived, Reader, Writer>::finishAll() {
    // Over copies: a finishing reader or writer may report, and a report may reach back into the lists.
    if constexpr (!std::is_void_v<Reader>) {
        // The copy also shares ownership, so a reader that removes itself from readers_ lives
        // until its finish returns.
        const auto readers = readers_;
        for (const auto& r : readers)
            r->finish(platform::libraryKey);
    }
    if constexpr (!std::is_void_v<Writer>) {
        const auto writers = writers_;
        for (const auto& w : writers)
            w->finish(platform::libraryKey);
    }
}

// failMade takes its own copy of the consumer pointer, which stays valid even if a callback clears
// consumer_. Once consumer_ is reset, a later failure finds none and goes unreported.
template <class Derived, class Reader, class Writer>
void ServiceProviderBase<Derived, Reader, Writer>::fail(const char* member, int32_t number,
                                                        const std::string& description) {
    failMade(
        consumer_, number, source(member), description, handle_,
        [&] {
            finishAll();
            unlinked();
        },
        [&] { consumer_.reset(); });
}

} // namespace korvanesp
