// The root's registry of service providers. A client makes each provider and hands it to add; the
// registry links it (Name, Link, LogLevel), lets it declare its roles, and from then on is where the rest
// of the library asks which provider serves a role. Each provider is linked with a consumer object of its
// own, bound to its entry: what a provider does through it (register a role, report an error, end a
// contract look-up) counts for that provider only, and a handle that is not its own is refused. Entries
// are never reused: a removed provider's handle is not given again. Providers are terminated only by
// remove and RemoveAll. Made only by the root; holds the root weakly. User-interface thread only.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/contracts/ContractRegistryServices.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "velmora/CollectionChangeListener.h"
#include "velmora/TimeframeDesignator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class IBarDataConsumer;
class IBarDataInputServiceConsumer;
class IBarDataOutputServiceConsumer;
class IBarDataReader;
class IBarDataWriter;
class ICommonServiceProvider;
class IContracts;
class IOrderSubmissionSrvcConsumer;
class IOrderSubmitter;
class IRealtimeDataInputServiceConsumer;
class IRealtimeDataReader;
class IStreamingDataConsumer;
class ITickfileServiceProvider;
} // namespace korvanesp

namespace korvane {

class Contract;
class Contracts;
class ContractSpecifier;
class KorvaneAPI;

class ServiceProviders : public platform::Object,
                         public ContractRegistryServices,
                         public std::enable_shared_from_this<ServiceProviders> {
public:
    // Sets a non-empty name on the provider, refuses an object or a name already registered (0x80040402),
    // then links the provider, sets its log level and reports the addition. An error raised inside the
    // provider's Link reaches the caller; the entry then stays with the roles registered so far.
    std::shared_ptr<korvanesp::ICommonServiceProvider>
    add(const std::shared_ptr<korvanesp::ICommonServiceProvider>& serviceProvider, LogLevels logLevel = LogLevelNone,
        const std::string& name = {});
    void addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value);
    // Terminates the provider and empties its entry; nothing happens for one that is not registered.
    void remove(const std::shared_ptr<korvanesp::ICommonServiceProvider>& sp);
    void RemoveAll();
    void removeCollectionChangeListener(const velmora::CollectionChangeListener* value);

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;

    // library-only
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<KorvaneAPI> value) { root_ = std::move(value); }
    // The registered name under the handle; "" for a handle that names no provider.
    std::string providerName(platform::LibraryKey, int32_t handle) const;
    std::vector<velmora::TimeframeDesignator> SupportedHistoricalDataPeriods(platform::LibraryKey);
    // Empty when no provider has the historical-bar role, else its Boolean answer.
    platform::Variant IsSupportedHistoricalDataPeriod(platform::LibraryKey, const velmora::TimeframeDesignator& period);
    std::vector<TickfileFormatSpecifier> SupportedInputTickfileFormats(platform::LibraryKey);
    std::vector<TickfileFormatSpecifier> SupportedOutputTickfileFormats(platform::LibraryKey);
    // The look-ups below give none when no provider serves.
    // The provider added last in the real-time role serves every ticker.
    std::shared_ptr<korvanesp::IRealtimeDataReader>
    CreateRealtimeDataReader(platform::LibraryKey,
                             const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
                             const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer);
    std::shared_ptr<korvanesp::IOrderSubmitter>
    CreateOrderSubmitter(platform::LibraryKey,
                         const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
                         const std::shared_ptr<Contract>& contract);
    // With no provider in the simulated role the library's own simulator is added first (once) and asked.
    std::shared_ptr<korvanesp::IOrderSubmitter>
    CreateSimulatedOrderSubmitter(platform::LibraryKey,
                                  const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
                                  const std::shared_ptr<Contract>& contract);
    std::shared_ptr<korvanesp::IBarDataReader>
    CreateBarDataReader(platform::LibraryKey, const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
                        const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer);
    // The provider's own writer; the bar-writing timeframe wraps it.
    std::shared_ptr<korvanesp::IBarDataWriter>
    CreateBarDataWriter(platform::LibraryKey,
                        const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>& serviceConsumer,
                        const std::shared_ptr<ContractSpecifier>& contractSpecifier, const std::string& location);
    // The first tick-file provider that supports the format with the capability (4 read, 1 write): the
    // provider the tick-file adapters are made with.
    std::shared_ptr<korvanesp::ITickfileServiceProvider> tickfileProvider(platform::LibraryKey, int32_t capability,
                                                                          const std::string& formatId);
    // Asks the first contract-information provider; with none the list ends its load at once.
    void LoadContracts(platform::LibraryKey, const std::shared_ptr<Contracts>& contracts) override;

    explicit ServiceProviders(platform::Passkey<KorvaneAPI>) {}

private:
    class Consumer;
    friend class Consumer;

    struct Entry {
        std::string name;
        int32_t roles = 0;
        std::shared_ptr<korvanesp::ICommonServiceProvider> provider;
        std::shared_ptr<Consumer> consumer;
    };

    const Entry* entry(int32_t handle) const;
    // The index of the first (last) live entry with the role at or after (before) `from`; -1 for none.
    int32_t firstWithRole(int32_t role, int32_t from = 0) const;
    int32_t lastWithRole(int32_t role) const;
    std::vector<TickfileFormatSpecifier> tickfileFormats(int32_t capability);
    void removeEntry(int32_t handle);
    void notifyChange(velmora::CollectionChangeTypes changeType,
                      const std::shared_ptr<korvanesp::ICommonServiceProvider>& provider);
    void askContractProvider(int32_t handle, const std::shared_ptr<Contracts>& contracts);

    // What the consumer objects do, for the entry they are bound to.
    void registerServiceProvider(int32_t handle, int32_t spType);
    void fatalServiceProviderError(int32_t handle, int32_t errorCode, const std::string& source,
                                   const std::string& errorMessage);
    void serviceProviderError(int32_t handle, int32_t errorCode, const std::string& errorMessage);
    void notifyListeners(const platform::Variant& value, int32_t valueType,
                         const std::shared_ptr<platform::Object>& source);
    void contractInfoEvent(int32_t handle, int32_t eventCode, const std::string& eventMessage,
                           const std::shared_ptr<korvanesp::IContracts>& pContracts);
    void loadComplete(int32_t handle, const std::shared_ptr<korvanesp::IContracts>& pContracts);
    std::shared_ptr<KorvaneAPI> root() const;

    std::vector<Entry> entries_;
    platform::ListenerList<velmora::CollectionChangeListener> listeners_;
    std::weak_ptr<KorvaneAPI> root_;
};

} // namespace korvane
