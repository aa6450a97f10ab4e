/*
 * Carries the root's own work: its setup, the validation of new contract specifiers and the
 * delivery of errors to the client. Questions about historical data and tickfile formats go to the
 * provider registry and listener calls to the InfoListeners object, so construct must run before
 * either is used. Contract lists are given the same registry as the root. Errors take two routes:
 * fatalError and handlerFailed raise Error, while raiseServiceProviderError stores the details and
 * then raises Notification, whose handlers can fetch them.
 */
#include "api/core/KorvaneAPI.h"

#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/contracts/Contracts.h"
#include "api/contracts/ContractsInternal.h"
#include "api/core/InfoListeners.h"
#include "api/core/ServiceProviderError.h"
#include "api/core/ServiceProviders.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>

namespace korvane {

namespace {

// In ascending ordinal order, which the binary search relies on.
constexpr const char* exchangeCodeTable[] = {
    "ACE",      "AEB",  "AMEX",   "ARCA",  "BELFOX",   "BOX",     "BRUT",     "BTRADE", "BVME",
    "CAES",     "CBOE", "CDE",    "CFE",   "DTB",      "EBS",     "ECBOT",    "EUREX",  "EUREXUS",
    "FTA",      "FWB",  "GLOBEX", "HKFE",  "IBIS",     "IDEAL",   "IDEALPRO", "IDEM",   "INET",
    "INSTINET", "ISE",  "ISLAND", "LIFFE", "LIFFE_NF", "LSE",     "MATIF",    "MEFF",   "MEFFRV",
    "MONEP",    "MXT",  "NASDAQ", "NQLX",  "NYMEX",    "NYSE",    "OMS",      "ONE",    "OSE.JPN",
    "PHLX",     "PINK", "PSE",    "RDBK",  "SBF",      "SFB",     "SGX",      "SMART",  "SNFE",
    "SOFFEX",   "SWB",  "SWX",    "TSE",   "TSE.JPN",  "VENTURE", "VIRTX",    "VWAP",
};

constexpr const char* factorySource = "Korvane25.KorvaneAPI::newContractSpecifier";

// Gives each refusal the same number and source. It does not return, so the checks in
// newContractSpecifier can follow one another without else branches.
[[noreturn]] void refuse(const std::string& description) {
    throw platform::Error(platform::errors::InvalidArgument, factorySource, description);
}

} // namespace

KorvaneAPI::KorvaneAPI(platform::Passkey<KorvaneAPI>) {}

// Kept apart from the constructor because shared_from_this needs a shared_ptr that already owns
// the object; called from the constructor it would throw std::bad_weak_ptr.
void KorvaneAPI::construct() {
    auto self = shared_from_this();
    serviceProviders_ = std::make_shared<korvane::ServiceProviders>(key());
    serviceProviders_->korvaneAPI(platform::libraryKey, self);
    infoListeners_ = createInfoListeners();
    exchangeCodes_.reserve(std::size(exchangeCodeTable));
    // The codes go through the same UCase that IsValidExchangeCode applies to its argument, so
    // both sides of the comparison have the same form. A new code must go into the table at its
    // sorted place, or the search can miss it.
    for (const char* code : exchangeCodeTable)
        exchangeCodes_.push_back(platform::UCase(code));
}

// The registry is asked on each call and nothing is kept here, so the answer follows the providers
// as they come and go.
std::vector<velmora::TimeframeDesignator> KorvaneAPI::SupportedHistoricalDataPeriods() const {
    return serviceProviders_->SupportedHistoricalDataPeriods(platform::libraryKey);
}

std::vector<TickfileFormatSpecifier> KorvaneAPI::SupportedInputTickfileFormats() const {
    return serviceProviders_->SupportedInputTickfileFormats(platform::libraryKey);
}

std::vector<TickfileFormatSpecifier> KorvaneAPI::SupportedOutputTickfileFormats() const {
    return serviceProviders_->SupportedOutputTickfileFormats(platform::libraryKey);
}

std::string KorvaneAPI::addInfoListener(std::shared_ptr<InfoListener> newListener, int32_t valueType) {
    return infoListeners_->add(std::move(newListener), valueType);
}

void KorvaneAPI::RemoveListener(std::string_view key) {
    infoListeners_->remove(key);
}

std::vector<std::string> KorvaneAPI::GetExchangeCodes() const {
    return exchangeCodes_;
}

std::shared_ptr<ServiceProviderError> KorvaneAPI::getServiceProviderError() {
    return std::exchange(lastProviderError_, nullptr);
}

platform::Variant KorvaneAPI::IsSupportedHistoricalDataPeriod(int32_t periodLength,
                                                              velmora::TimePeriodUnits periodUnits) const {
    return serviceProviders_->IsSupportedHistoricalDataPeriod(platform::libraryKey,
                                                              velmora::TimeframeDesignator{periodLength, periodUnits});
}

bool KorvaneAPI::IsValidExchangeCode(std::string_view code) const {
    // Lower case is accepted: "globex" becomes "GLOBEX" and is found. An empty code matches no
    // entry and gives false.
    const std::string upper = platform::UCase(code);
    return std::binary_search(exchangeCodes_.begin(), exchangeCodes_.end(), upper);
}

std::shared_ptr<Contracts> KorvaneAPI::NewContracts(const std::shared_ptr<ContractSpecifier>& contractSpec) const {
    auto list = createContracts();
    list->serviceProviders(platform::libraryKey, serviceProviders_);
    // A null specifier is passed on without complaint; it is the list's Load that raises an error
    // for it.
    list->ContractSpecifier(platform::libraryKey, contractSpec);
    return list;
}

std::shared_ptr<ContractSpecifier> KorvaneAPI::newContractSpecifier(std::string_view localSymbol,
                                                                    std::string_view symbol, std::string_view exchange,
                                                                    int32_t sectype, std::string_view currencyCode,
                                                                    std::string_view expiry, double strike,
                                                                    int32_t right) const {
    // One of the two is enough: an empty localSymbol with symbol "ES" passes, and only a pair of
    // empty texts is refused.
    if (symbol.empty() && localSymbol.empty()) refuse("Symbol must be supplied if localSymbol is not supplied");
    // An empty exchange means that none was given. It has to skip the look-up, which would answer
    // false and refuse it.
    if (!exchange.empty() && !IsValidExchangeCode(exchange))
        refuse("'" + std::string(exchange) + "' is not a valid exchange code");
    // The type arrives as a plain integer, so its range is checked before the cast below turns it
    // into a SecurityTypes value.
    if (sectype < SecTypeNone || sectype > SecTypeIndex)
        refuse("'" + std::to_string(sectype) + "' is not a valid secType");
    if (sectype == SecTypeOption || sectype == SecTypeFuturesOption) {
        if (strike < 0) refuse("strike must be > 0");
        if (right < OptNone || right > OptPut) refuse("'" + std::to_string(right) + "' is not a valid option right");
    }
    // Made after the last check, so a refused call leaves no partly filled specifier behind.
    auto spec = createContractSpecifier();
    spec->localSymbol(platform::libraryKey, localSymbol);
    spec->symbol(platform::libraryKey, symbol);
    spec->exchange(platform::libraryKey, exchange);
    spec->sectype(platform::libraryKey, static_cast<SecurityTypes>(sectype));
    spec->currencyCode(platform::libraryKey, currencyCode);
    spec->expiry(platform::libraryKey, expiry);
    spec->strike(platform::libraryKey, strike);
    spec->right(platform::libraryKey, static_cast<OptionRights>(right));
    return spec;
}

void KorvaneAPI::fatalError(platform::LibraryKey, int32_t errorCode, const std::string& message,
                            const std::string& source) {
    // Holds the root alive through the handlers: one of them may release the client's last
    // reference, and serviceProviders_ is still needed afterwards.
    auto self = shared_from_this();
    const velmora::ErrorEvent ev{self, errorCode, message + "( occurred in " + source + ")"};
    // The provider callback that called this must get control back whatever the handlers do.
    try {
        Error(ev);
    } catch (...) {
    }
    // A separate try, so that an Error handler that throws cannot keep the providers from being
    // removed. The handlers run first and therefore still find the providers registered.
    try {
        serviceProviders_->RemoveAll();
    } catch (...) {
    }
}

void KorvaneAPI::handlerFailed(platform::LibraryKey, const char* event) noexcept {
    // A handler of "Change" that threw "bad index" is reported as "bad index (thrown by a handler
    // of Change)". The try spans the whole report because an exception leaving a noexcept function
    // would terminate the program.
    try {
        const platform::CaughtError caught = platform::caughtError();
        auto self = shared_from_this();
        Error(velmora::ErrorEvent{self, caught.number, caught.description + " (thrown by a handler of " + event + ")"});
    } catch (...) {
        // An Error handler that throws in turn, or no memory for the text: the event that failed is
        // still logged, and the caller goes on.
        platform::log(platform::LogLevel::Error, "Korvane25.KorvaneAPI::handlerFailed", event);
    }
}

void KorvaneAPI::raiseServiceProviderError(platform::LibraryKey, int32_t errorCode, const std::string& message,
                                           const std::string& serviceProviderName) {
    auto self = shared_from_this();
    // Stored before Notification is raised, because handlers call getServiceProviderError while
    // the event is being delivered. There is a single slot: an error that nobody fetches is
    // replaced by the next one.
    lastProviderError_ =
        std::make_shared<ServiceProviderError>(errorCode, message, serviceProviderName, velmora::getTimestamp());
    // The event carries a fixed code and text. The provider's own code, message and name are found
    // only in the stored error.
    Notification(NotificationEvent{self, ApiNotifyServiceProviderError,
                                   platform::Variant("A Service Provider error has occurred")});
}

void KorvaneAPI::notifyListeners(platform::LibraryKey, const platform::Variant& value, int32_t valueType,
                                 const std::shared_ptr<platform::Object>& source) {
    // Nothing is caught here, unlike in fatalError: an exception from a listener passes through to
    // the code that supplied the value, and the listeners after it are not called.
    infoListeners_->notify(value, valueType, source);
}

} // namespace korvane
