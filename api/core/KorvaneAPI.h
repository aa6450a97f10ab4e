// The trading library's root: the object a client makes first and keeps for the session. It owns the
// service-provider registry, the info listeners and the workspaces (with "$default"), makes contract
// specifiers and contract lists, and is where trouble that arrives asynchronously reaches the client: fatal
// provider errors through Error (after which every provider is removed), recoverable ones through
// Notification 900 and a stored ServiceProviderError. An exception thrown by one of the client's own
// handlers while a ticker or a replay delivers an event is the client's, not the provider's: it is reported
// through Error too, as "text (thrown by a handler of <event>)", and nothing is removed: the ticker or the
// replay goes on. Its children hold it weakly, so its life is its
// clients' to decide; releasing it terminates no provider. User-interface thread only.
#pragma once
#include "api/common/NotificationEvent.h"
#include "api/common/TradingEnums.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "velmora/ErrorEvent.h"
#include "velmora/TimePeriodUnits.h"
#include "velmora/TimeframeDesignator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class ContractSpecifier;
class Contracts;
class Executions;
class InfoListener;
class InfoListeners;
class ServiceProviderError;
class ServiceProviders;
class Tickers;
class WorkSpace;
class WorkSpaces;

class KorvaneAPI : public platform::Object, public std::enable_shared_from_this<KorvaneAPI> {
public:
    explicit KorvaneAPI(platform::Passkey<KorvaneAPI>);

    const std::shared_ptr<WorkSpace>& defaultWorkSpace() const { return defaultWorkSpace_; }
    // The executions of the default workspace.
    const std::shared_ptr<korvane::Executions>& Executions() const { return executions_; }
    const std::shared_ptr<korvane::ServiceProviders>& ServiceProviders() const { return serviceProviders_; }
    std::vector<velmora::TimeframeDesignator> SupportedHistoricalDataPeriods() const;
    std::vector<TickfileFormatSpecifier> SupportedInputTickfileFormats() const;
    std::vector<TickfileFormatSpecifier> SupportedOutputTickfileFormats() const;
    const std::shared_ptr<korvane::Tickers>& Tickers() const { return tickers_; }
    const std::shared_ptr<korvane::WorkSpaces>& WorkSpaces() const { return workSpaces_; }
    // Registers the listener for one value type (-1: every type); returns the key RemoveListener takes.
    std::string addInfoListener(std::shared_ptr<InfoListener> newListener, int32_t valueType = -1);
    // A copy of the 62 exchange codes in ascending order.
    std::vector<std::string> GetExchangeCodes() const;
    // The last stored provider error, which is then forgotten; none when there is none.
    std::shared_ptr<ServiceProviderError> getServiceProviderError();
    // Empty when no provider has the historical-bar role; otherwise its Boolean answer.
    platform::Variant IsSupportedHistoricalDataPeriod(int32_t periodLength, velmora::TimePeriodUnits periodUnits) const;
    bool IsValidExchangeCode(std::string_view code) const;
    // A new, empty list bound to this root's registry and to the specifier (none is allowed); no loading yet.
    std::shared_ptr<Contracts> NewContracts(const std::shared_ptr<ContractSpecifier>& contractSpec) const;
    // Validated in this order, each failure raising 0x80040402: a symbol or local symbol, a known exchange,
    // a security type from 0 to 7, and for options a strike not below 0 and a right from 0 to 2.
    std::shared_ptr<ContractSpecifier>
    newContractSpecifier(std::string_view localSymbol = {}, std::string_view symbol = {},
                         std::string_view exchange = {}, int32_t sectype = SecTypeNone,
                         std::string_view currencyCode = {}, std::string_view expiry = {}, double strike = 0,
                         int32_t right = OptNone) const;
    // Raises 5 for a key that is not registered.
    void RemoveListener(std::string_view key);

    platform::Event<const velmora::ErrorEvent&> Error;
    platform::Event<const NotificationEvent&> Notification;

    // library-only
    // Raises Error with "message( occurred in source)" and removes every provider; never raises itself.
    void fatalError(platform::LibraryKey, int32_t errorCode, const std::string& message, const std::string& source);
    // Called inside a catch block around a client's handler: raises Error with the exception's number
    // (platform::errors::Unexpected for one that is not a platform::Error) and "text (thrown by a handler
    // of event)";
    // removes nothing and never raises itself.
    void handlerFailed(platform::LibraryKey, const char* event) noexcept;
    void raiseServiceProviderError(platform::LibraryKey, int32_t errorCode, const std::string& message,
                                   const std::string& serviceProviderName);
    void notifyListeners(platform::LibraryKey, const platform::Variant& value, int32_t valueType,
                         const std::shared_ptr<platform::Object>& source);
    const std::shared_ptr<InfoListeners>& infoListeners(platform::LibraryKey) const { return infoListeners_; }

private:
    friend std::shared_ptr<KorvaneAPI> createKorvaneAPI();
    static platform::Passkey<KorvaneAPI> key() { return {}; }
    void construct();
    // The workspaces with "$default". Defined with the workspaces: they hold tickers, which sit above the root.
    void constructWorkSpaces();

    std::shared_ptr<korvane::ServiceProviders> serviceProviders_;
    std::shared_ptr<InfoListeners> infoListeners_;
    std::shared_ptr<korvane::WorkSpaces> workSpaces_;
    std::shared_ptr<WorkSpace> defaultWorkSpace_;
    std::shared_ptr<korvane::Tickers> tickers_;
    std::shared_ptr<korvane::Executions> executions_;
    std::vector<std::string> exchangeCodes_;
    std::shared_ptr<ServiceProviderError> lastProviderError_;
};

// Defined with the workspaces (see constructWorkSpaces), which the root's own sources do not include.
std::shared_ptr<KorvaneAPI> createKorvaneAPI();

} // namespace korvane
