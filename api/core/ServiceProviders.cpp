/*
 * Keeps a table of providers in which a provider's index is its handle, and answers the library's
 * requests by searching that table for a role. add stores the entry and then links the provider,
 * which can call back at once through its Consumer to declare roles; those bits are what
 * firstWithRole and lastWithRole look for. Calls from providers go through Consumer, which tests
 * the handle where one is given, and on to the root or to a contract list. Provider code can
 * re-enter the registry, so methods hold a strong reference to it and look entries up again after
 * such calls.
 */
#include "api/core/ServiceProviders.h"

#include "api/common/LibraryObject.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/orders/Execution.h"
#include "api/orders/OrderSimulatorSP.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IBarDataServiceProvider.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractInfoServiceConsumer.h"
#include "spinterfaces/IContractInfoServiceProvider.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "spinterfaces/IExecution.h"
#include "spinterfaces/IOrderSubmissionSrvcProvider.h"
#include "spinterfaces/IRealtimeDataServiceProvider.h"
#include "spinterfaces/ITickfileServiceProvider.h"

#include <string>

namespace korvane {

namespace {

constexpr const char* addSource = "Korvane25.ServiceProviders::Add";
constexpr const char* registerSource = "Korvane25.ServiceProviders::ICommonServiceConsumer_RegisterServiceProvider";

// Accepts exactly one role constant per call. A provider that serves several roles registers once
// for each, and registerServiceProvider gathers them as bits in the entry.
bool isRole(int32_t spType) {
    switch (spType) {
    case korvanesp::SPRoleTickfile:
    case korvanesp::SPRoleRealtimeData:
    case korvanesp::SPRoleOrderSubmissionSimulated:
    case korvanesp::SPRoleOrderSubmissionLive:
    case korvanesp::SPRoleHistoricalData:
    case korvanesp::SPRoleContractData:
        return true;
    default:
        return false;
    }
}

// Whether the provider has the interface of the role (asking must not fail).
bool playsRole(const std::shared_ptr<korvanesp::ICommonServiceProvider>& sp, int32_t spType) {
    if (!sp) return false;
    switch (spType) {
    case korvanesp::SPRoleTickfile:
        return std::dynamic_pointer_cast<korvanesp::ITickfileServiceProvider>(sp) != nullptr;
    case korvanesp::SPRoleRealtimeData:
        return std::dynamic_pointer_cast<korvanesp::IRealtimeDataServiceProvider>(sp) != nullptr;
    // Simulated and live submission share one interface, so the cast cannot tell them apart. The
    // role the provider declares decides which orders it gets.
    case korvanesp::SPRoleOrderSubmissionSimulated:
    case korvanesp::SPRoleOrderSubmissionLive:
        return std::dynamic_pointer_cast<korvanesp::IOrderSubmissionSrvcProvider>(sp) != nullptr;
    case korvanesp::SPRoleHistoricalData:
        return std::dynamic_pointer_cast<korvanesp::IBarDataServiceProvider>(sp) != nullptr;
    case korvanesp::SPRoleContractData:
        return std::dynamic_pointer_cast<korvanesp::IContractInfoServiceProvider>(sp) != nullptr;
    default:
        return false;
    }
}

// Gives null when the object lacks the interface. The look-ups below dereference the result
// without a test, relying on registerServiceProvider having let a role in only after playsRole
// found the matching interface.
template <class Interface> std::shared_ptr<Interface> as(const std::shared_ptr<korvanesp::ICommonServiceProvider>& sp) {
    return std::dynamic_pointer_cast<Interface>(sp);
}

} // namespace

// The consumer a provider is linked with. A provider's handle is no proof of who calls: everything it
// does through this object counts for the entry the object was made for, and a call naming another
// provider's handle is refused. -1 ("no handle") is accepted where the provider reports an error.
class ServiceProviders::Consumer final : public korvanesp::ICommonServiceConsumer,
                                         public korvanesp::IContractInfoServiceConsumer {
public:
    // The registry's entry owns this object, so a strong pointer back would form a cycle that
    // keeps both alive. A provider may also hold its consumer longer than the registry lives.
    Consumer(std::weak_ptr<ServiceProviders> registry, int32_t handle)
        : registry_(std::move(registry)), handle_(handle) {}

    // Passes on the handle as given, not handle_, so a provider that reports with -1 appears
    // without a name: source "Feed" then becomes ":Feed".
    void FatalServiceProviderError(int32_t errorCode, const std::string& source, const std::string& errorMessage,
                                   int32_t spHandle) override {
        auto r = check(spHandle, true, "ICommonServiceConsumer_FatalServiceProviderError");
        r->fatalServiceProviderError(spHandle, errorCode, source, errorMessage);
    }
    // Goes straight to the factory without consulting the registry, so it does not depend on the
    // provider still being registered. NewContractSpecifier and NewExecution work the same way.
    std::shared_ptr<korvanesp::IContract> NewContract() override {
        return std::dynamic_pointer_cast<korvanesp::IContract>(createContract());
    }
    // Needs the root as well as the registry, because the root makes the list. If either is gone,
    // ObjectNotSet is raised; whether the provider is still registered is not tested.
    std::shared_ptr<korvanesp::IContracts> NewContracts() override {
        auto r = registry("ICommonServiceConsumer_NewContracts");
        auto root = r->root();
        if (!root)
            platform::raiseRuntimeError(platform::vberr::ObjectNotSet,
                                        "Korvane25.ServiceProviders::ICommonServiceConsumer_NewContracts");
        return std::dynamic_pointer_cast<korvanesp::IContracts>(root->NewContracts(nullptr));
    }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override {
        return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(createContractSpecifier());
    }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return createExecution(); }
    // The call carries no handle, so there is none to compare; the one condition is that the
    // registry still exists.
    void NotifyListeners(const platform::Variant& value, int32_t valueType,
                         const std::shared_ptr<platform::Object>& source) override {
        registry("ICommonServiceConsumer_NotifyListeners")->notifyListeners(value, valueType, source);
    }
    void RegisterServiceProvider(int32_t handle, int32_t spType) override {
        // A removed provider is refused by the registration itself, as one that lacks the role.
        auto r = check(handle, false, "ICommonServiceConsumer_RegisterServiceProvider", false);
        r->registerServiceProvider(handle, spType);
    }
    void ServiceProviderError(int32_t errorCode, const std::string& errorMessage, int32_t spHandle) override {
        auto r = check(spHandle, true, "ICommonServiceConsumer_ServiceProviderError");
        r->serviceProviderError(spHandle, errorCode, errorMessage);
    }
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage,
                     const std::shared_ptr<korvanesp::IContracts>& pContracts, int32_t serviceProviderHandle) override {
        auto r = check(serviceProviderHandle, true, "IContractInfoServiceConsumer_NotifyEvent");
        r->contractInfoEvent(serviceProviderHandle, eventCode, eventMessage, pContracts);
    }
    // -1 is not accepted here, because the search for the next provider resumes at handle + 1: -1
    // would give 0 and start the round again from the first entry.
    void LoadComplete(int32_t handle, const std::shared_ptr<korvanesp::IContracts>& pContracts) override {
        auto r = check(handle, false, "IContractInfoServiceConsumer_LoadComplete");
        r->loadComplete(handle, pContracts);
    }

private:
    // The strong pointer returned must stay in the caller's local for the whole call: it keeps the
    // registry alive even if the work done lets go of the last other reference.
    std::shared_ptr<ServiceProviders> registry(const char* member) const {
        auto r = registry_.lock();
        if (!r)
            platform::raiseRuntimeError(platform::vberr::ObjectNotSet,
                                        platform::errorSource("Korvane25", "ServiceProviders", member));
        return r;
    }

    // Returns the registry once the call has passed the tests, in this order: registry alive,
    // handle acceptable, provider still registered. On the consumer bound to 2, a call naming 5
    // fails with InvalidArgument, while -1 passes only where noneAllowed is true. The last test
    // uses handle_ and not the argument, so a removed provider cannot get through by giving -1.
    std::shared_ptr<ServiceProviders> check(int32_t handle, bool noneAllowed, const char* member,
                                            bool mustBeRegistered = true) const {
        auto r = registry(member);
        const std::string source = platform::errorSource("Korvane25", "ServiceProviders", member);
        if (handle != handle_ && !(noneAllowed && handle == korvanesp::NoServiceProviderHandle))
            throw platform::Error(platform::errors::InvalidArgument, source,
                                  "Service provider handle " + std::to_string(handle) + " is not the caller's (" +
                                      std::to_string(handle_) + ")");
        // A provider that has been removed speaks for nobody any more.
        if (mustBeRegistered && !r->entry(handle_))
            throw platform::Error(platform::errors::InvalidState, source, "The service provider has been removed");
        return r;
    }

    std::weak_ptr<ServiceProviders> registry_;
    const int32_t handle_;
};

// --- the table --------------------------------------------------------------------------------------

const ServiceProviders::Entry* ServiceProviders::entry(int32_t handle) const {
    // Null covers a negative handle, one past the end and an emptied entry alike, so callers need
    // a single test. The pointer goes into entries_ and is invalid once add grows the vector; do
    // not keep it across a call into provider or listener code.
    if (handle < 0 || handle >= static_cast<int32_t>(entries_.size())) return nullptr;
    const Entry& e = entries_[static_cast<size_t>(handle)];
    return e.provider ? &e : nullptr;
}

// A negative start is taken as 0. To continue a search, pass the last index found plus 1: with the
// role at entries 0 and 2, starts of 0, 1 and 3 give 0, 2 and -1.
int32_t ServiceProviders::firstWithRole(int32_t role, int32_t from) const {
    for (int32_t i = from < 0 ? 0 : from; i < static_cast<int32_t>(entries_.size()); ++i)
        if (const Entry* e = entry(i); e && (e->roles & role)) return i;
    return -1;
}

int32_t ServiceProviders::lastWithRole(int32_t role) const {
    // The index is tested before it is lowered, so with three entries the body sees 2, 1, 0, and
    // with an empty table it is not entered.
    for (int32_t i = static_cast<int32_t>(entries_.size()); i-- > 0;)
        if (const Entry* e = entry(i); e && (e->roles & role)) return i;
    return -1;
}

std::string ServiceProviders::providerName(platform::LibraryKey, int32_t handle) const {
    const Entry* e = entry(handle);
    return e ? e->name : std::string();
}

// Null once the root is gone. The reporting methods below then drop the report quietly, since
// there is nobody left to receive it.
std::shared_ptr<KorvaneAPI> ServiceProviders::root() const {
    return root_.lock();
}

std::shared_ptr<korvanesp::ICommonServiceProvider>
ServiceProviders::add(const std::shared_ptr<korvanesp::ICommonServiceProvider>& serviceProvider, LogLevels logLevel,
                      const std::string& name) {
    if (!serviceProvider) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, addSource);
    // Fails unless a shared_ptr already owns the registry. It also gives the consumer its weak
    // reference and keeps the registry alive through Link and the listeners.
    auto self = shared_from_this();
    if (!name.empty()) serviceProvider->Name(name);
    // The name is read back after it was set, so the table holds what the provider itself reports.
    // Later duplicate tests use this stored copy, and a provider that changes its name afterwards
    // does not change its entry.
    const std::string registeredName = serviceProvider->Name();
    for (const auto& e : entries_) {
        // Emptied entries do not count, so a removed provider, or another one with its name, can
        // be added again and gets a new handle. An empty name is compared like any other: a second
        // provider reporting "" is refused while the first is registered.
        if (!e.provider) continue;
        if (e.provider == serviceProvider)
            throw platform::Error(platform::errors::InvalidArgument, addSource,
                                  "This Service Provider object has already been added");
        if (e.name == registeredName)
            throw platform::Error(platform::errors::InvalidArgument, addSource,
                                  "A Service Provider with this name has already been added");
    }
    // The next index becomes the handle. This holds because entries are emptied but not erased:
    // after adding three providers and removing handle 1, the next one gets 3.
    const auto handle = static_cast<int32_t>(entries_.size());
    auto consumer = std::make_shared<Consumer>(self, handle);
    // The entry must exist before Link, because a provider may register its roles from inside that
    // call, and registerServiceProvider refuses a handle without a live entry.
    entries_.push_back(Entry{registeredName, 0, serviceProvider, consumer});
    serviceProvider->Link(consumer, handle);
    serviceProvider->LogLevel(logLevel);
    // Reported last, so listeners see a provider that is linked, has its log level and holds the
    // roles it registered during Link.
    notifyChange(velmora::CollectionItemAdded, serviceProvider);
    return serviceProvider;
}

void ServiceProviders::addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value) {
    listeners_.add(std::move(value));
}

void ServiceProviders::removeCollectionChangeListener(const velmora::CollectionChangeListener* value) {
    listeners_.remove(value);
}

void ServiceProviders::remove(const std::shared_ptr<korvanesp::ICommonServiceProvider>& sp) {
    if (!sp) return;
    for (int32_t i = 0; i < static_cast<int32_t>(entries_.size()); ++i) {
        // Matches by object identity, not by name. Stopping at the first match is enough, because
        // add refuses an object that is already in the table.
        if (entries_[static_cast<size_t>(i)].provider == sp) {
            removeEntry(i);
            return;
        }
    }
}

void ServiceProviders::RemoveAll() {
    // The size is read again on each pass, so a provider added by a Terminate call or a listener
    // during the loop is removed as well.
    for (int32_t i = 0; i < static_cast<int32_t>(entries_.size()); ++i)
        if (entry(i)) removeEntry(i);
}

// The handle must name a live entry, since the provider is used without a test; remove and
// RemoveAll make sure of that.
void ServiceProviders::removeEntry(int32_t handle) {
    auto self = shared_from_this();
    // This copy keeps the provider alive after its entry is emptied, so the removal event can
    // still carry it.
    const auto provider = entries_[static_cast<size_t>(handle)].provider;
    // Runs while the entry is still live, so the provider can make its last calls through its
    // consumer. If it throws, the entry stays registered and no removal is reported.
    provider->Terminate();
    // The reference is taken only after Terminate, because provider code may add another provider,
    // and growing the vector would leave an earlier reference dangling.
    Entry& e = entries_[static_cast<size_t>(handle)];
    e.provider.reset();
    e.roles = 0;
    e.name.clear();
    // The consumer stays: the provider may still be inside a call through it, and later calls through
    // it are refused because the entry is empty.
    notifyChange(velmora::CollectionItemRemoved, provider);
}

void ServiceProviders::notifyChange(velmora::CollectionChangeTypes changeType,
                                    const std::shared_ptr<korvanesp::ICommonServiceProvider>& provider) {
    auto self = shared_from_this();
    const velmora::CollectionChangeEvent ev{self, changeType, provider};
    // Registered listeners hear of the change first and handlers of CollectionChanged second, both
    // with the same event. The entry is already filled or emptied by then.
    listeners_.notify([&](velmora::CollectionChangeListener& l) { l.Change(ev); });
    CollectionChanged(ev);
}

// --- what providers do through their consumers ------------------------------------------------------

void ServiceProviders::registerServiceProvider(int32_t handle, int32_t spType) {
    auto self = shared_from_this(); // provider code may let the root go
    const Entry* e = entry(handle);
    // The order matters: e is tested before its provider is read, and it is null for a removed
    // provider, which therefore gets the same error as one that lacks the interface.
    const bool valid = isRole(spType) && e && playsRole(e->provider, spType);
    if (!valid)
        throw platform::Error(platform::errors::InvalidArgument, registerSource,
                              "Caller is not a type " + std::to_string(spType) + " service provider object");
    // Copied out because the call below can remove this entry or add others, after which e may no
    // longer be valid. The entry is looked up again before the role is written.
    const auto provider = e->provider;
    // The consumer is handed over before the role bit is set, so LoadContracts does not find this
    // provider until it has the object through which it reports LoadComplete.
    if (spType == korvanesp::SPRoleContractData) {
        // The provider answers look-ups through its own consumer, which also speaks for it alone.
        as<korvanesp::IContractInfoServiceProvider>(provider)->ContractInfoServiceConsumer(
            entries_[static_cast<size_t>(handle)].consumer);
    }
    // The provider may have been removed meanwhile (from inside its own call); its roles go with it then.
    if (entry(handle) && entries_[static_cast<size_t>(handle)].provider == provider)
        entries_[static_cast<size_t>(handle)].roles |= spType;
}

// The source is prefixed with the registered name, so provider "Alpha" reporting "Reader" reaches
// the root as "Alpha:Reader".
void ServiceProviders::fatalServiceProviderError(int32_t handle, int32_t errorCode, const std::string& source,
                                                 const std::string& errorMessage) {
    if (auto r = root())
        r->fatalError(platform::libraryKey, errorCode, errorMessage,
                      providerName(platform::libraryKey, handle) + ":" + source);
}

void ServiceProviders::serviceProviderError(int32_t handle, int32_t errorCode, const std::string& errorMessage) {
    if (auto r = root())
        r->raiseServiceProviderError(platform::libraryKey, errorCode, errorMessage,
                                     providerName(platform::libraryKey, handle));
}

void ServiceProviders::notifyListeners(const platform::Variant& value, int32_t valueType,
                                       const std::shared_ptr<platform::Object>& source) {
    if (auto r = root()) r->notifyListeners(platform::libraryKey, value, valueType, source);
}

void ServiceProviders::contractInfoEvent(int32_t handle, int32_t eventCode, const std::string& eventMessage,
                                         const std::shared_ptr<korvanesp::IContracts>& pContracts) {
    const char* source = "Korvane25.ServiceProviders::IContractInfoServiceConsumer_NotifyEvent";
    std::string message;
    // Two kinds of event concern one contract list and are raised on it, then return. The others
    // concern the connection: they only choose a text and fall out of the switch to be raised as a
    // provider error, and pContracts is not looked at for them.
    switch (eventCode) {
    case korvanesp::ContractInfoEventSpecifierInvalid:
        libraryObject<Contracts>(pContracts, source)->raiseContractSpecifierInvalid(platform::libraryKey, eventMessage);
        return;
    case korvanesp::ContractInfoEventInformation: {
        auto list = libraryObject<Contracts>(pContracts, source);
        list->raiseNotification(platform::libraryKey,
                                NotificationEvent{list, eventCode, platform::Variant(eventMessage)});
        return;
    }
    case korvanesp::ContractInfoEventCantConnect:
        message = "Can't connect to Contract database: " + eventMessage;
        break;
    case korvanesp::ContractInfoEventRetryingConnection:
        message = "Attempting again to connect to Contract database: " + eventMessage;
        break;
    case korvanesp::ContractInfoEventReconnecting:
        message = "Reconnecting to Contract database: " + eventMessage;
        break;
    case korvanesp::ContractInfoEventConnectionLost:
        message = "Lost connection to Contract database: " + eventMessage;
        break;
    case korvanesp::ContractInfoEventDisconnected:
        message = "Disconnected from Contract database: " + eventMessage;
        break;
    // A code not listed here is still reported, with the provider's text unchanged.
    default:
        message = eventMessage;
        break;
    }
    // The event code serves as the error code, so clients can tell connection events apart without
    // reading the text.
    if (auto r = root())
        r->raiseServiceProviderError(platform::libraryKey, eventCode, message,
                                     providerName(platform::libraryKey, handle));
}

// Starts a chain that tries one provider at a time: askContractProvider puts the request, the
// provider answers through LoadComplete, and loadComplete either ends the load or asks the next.
void ServiceProviders::LoadContracts(platform::LibraryKey, const std::shared_ptr<Contracts>& contracts) {
    askContractProvider(firstWithRole(korvanesp::SPRoleContractData), contracts);
}

void ServiceProviders::askContractProvider(int32_t handle, const std::shared_ptr<Contracts>& contracts) {
    auto self = shared_from_this(); // provider code may let the root go
    // A negative handle means the search found no further provider. The list must still be told,
    // or whoever waits for the end of the load would go on waiting.
    if (handle < 0) {
        contracts->raiseNoMoreContractDetails(platform::libraryKey);
        return;
    }
    // Relies on the handle coming straight from firstWithRole, which returns live entries only, so
    // entry cannot be null here.
    const auto provider = as<korvanesp::IContractInfoServiceProvider>(entry(handle)->provider);
    provider->RequestContractDetails(std::dynamic_pointer_cast<korvanesp::IContracts>(contracts));
}

void ServiceProviders::loadComplete(int32_t handle, const std::shared_ptr<korvanesp::IContracts>& pContracts) {
    auto contracts =
        libraryObject<Contracts>(pContracts, "Korvane25.ServiceProviders::IContractInfoServiceConsumer_LoadComplete");
    // One contract in the list is enough to end the search, and later providers are not asked.
    // With contract providers at 0 and 2, an empty result from 0 searches from 1 and asks 2; an
    // empty result from 2 searches from 3, gets -1 and ends the load with an empty list.
    if (contracts->Count() > 0) {
        contracts->raiseNoMoreContractDetails(platform::libraryKey);
        return;
    }
    askContractProvider(firstWithRole(korvanesp::SPRoleContractData, handle + 1), contracts);
}

// --- role look-ups ----------------------------------------------------------------------------------

std::vector<velmora::TimeframeDesignator> ServiceProviders::SupportedHistoricalDataPeriods(platform::LibraryKey) {
    auto self = shared_from_this(); // provider code may let the root go
    // Only the first provider in the role answers, the same one CreateBarDataReader uses, so the
    // periods listed match the provider that will read the bars.
    const int32_t i = firstWithRole(korvanesp::SPRoleHistoricalData);
    if (i < 0) return {};
    return as<korvanesp::IBarDataServiceProvider>(entry(i)->provider)->SupportedTimePeriods();
}

platform::Variant ServiceProviders::IsSupportedHistoricalDataPeriod(platform::LibraryKey,
                                                                    const velmora::TimeframeDesignator& period) {
    auto self = shared_from_this(); // provider code may let the root go
    const int32_t i = firstWithRole(korvanesp::SPRoleHistoricalData);
    // An empty Variant is distinct from False: it says that nobody could be asked, not that the
    // period is unsupported.
    if (i < 0) return {};
    return platform::Variant(as<korvanesp::IBarDataServiceProvider>(entry(i)->provider)->IsSupportedTimePeriod(period));
}

std::vector<TickfileFormatSpecifier> ServiceProviders::tickfileFormats(int32_t capability) {
    auto self = shared_from_this(); // provider code may let the root go
    std::vector<TickfileFormatSpecifier> result;
    // Walks by index and searches afresh each time, so the loop stays valid if provider code adds
    // or removes entries in between.
    for (int32_t i = firstWithRole(korvanesp::SPRoleTickfile); i >= 0;
         i = firstWithRole(korvanesp::SPRoleTickfile, i + 1)) {
        const auto provider = as<korvanesp::ITickfileServiceProvider>(entry(i)->provider);
        // One shared bit is enough. With read as 4 and write as 1, a format with capabilities 5
        // appears in both lists and one with 4 only among the inputs. Formats offered by several
        // providers are not merged.
        for (const auto& format : provider->SupportedFormats())
            if (format.capabilities & capability) result.push_back(format);
    }
    return result;
}

std::vector<TickfileFormatSpecifier> ServiceProviders::SupportedInputTickfileFormats(platform::LibraryKey) {
    return tickfileFormats(korvanesp::TickfileCanRead);
}

std::vector<TickfileFormatSpecifier> ServiceProviders::SupportedOutputTickfileFormats(platform::LibraryKey) {
    return tickfileFormats(korvanesp::TickfileCanWrite);
}

std::shared_ptr<korvanesp::IRealtimeDataReader> ServiceProviders::CreateRealtimeDataReader(
    platform::LibraryKey, const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) {
    auto self = shared_from_this();
    // The other roles are served by the first provider; here a later one takes over. With the role
    // at 0 and 3, entry 3 serves, and if it is removed, 0 serves again.
    const int32_t i = lastWithRole(korvanesp::SPRoleRealtimeData);
    if (i < 0) return nullptr;
    // The pointer made by the cast lasts until the full expression ends, so the provider survives
    // even if it is removed from inside this call.
    return as<korvanesp::IRealtimeDataServiceProvider>(entry(i)->provider)
        ->CreateRealtimeDataReader(dataConsumer, serviceConsumer);
}

std::shared_ptr<korvanesp::IOrderSubmitter>
ServiceProviders::CreateOrderSubmitter(platform::LibraryKey,
                                       const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
                                       const std::shared_ptr<Contract>& contract) {
    auto self = shared_from_this();
    // Looks for the live role alone. Without one the caller gets null, and the simulator does not
    // step in for live orders.
    const int32_t i = firstWithRole(korvanesp::SPRoleOrderSubmissionLive);
    if (i < 0) return nullptr;
    return as<korvanesp::IOrderSubmissionSrvcProvider>(entry(i)->provider)
        ->CreateOrderSubmitter(serviceConsumer, std::dynamic_pointer_cast<korvanesp::IContract>(contract));
}

std::shared_ptr<korvanesp::IOrderSubmitter> ServiceProviders::CreateSimulatedOrderSubmitter(
    platform::LibraryKey, const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
    const std::shared_ptr<Contract>& contract) {
    auto self = shared_from_this();
    int32_t i = firstWithRole(korvanesp::SPRoleOrderSubmissionSimulated);
    if (i < 0) {
        // Passing no name leaves the simulator its own. It is an ordinary entry from here on:
        // listeners hear of it, later calls find it in the first search, and if it is removed the
        // next call adds a new one. Errors from add reach the caller.
        add(createOrderSimulatorSP(), LogLevelNone, {});
        // The role is set only if the simulator registered it while being linked, so the table is
        // searched again instead of assuming the new entry serves.
        i = firstWithRole(korvanesp::SPRoleOrderSubmissionSimulated);
        if (i < 0) return nullptr;
    }
    return as<korvanesp::IOrderSubmissionSrvcProvider>(entry(i)->provider)
        ->CreateOrderSubmitter(serviceConsumer, std::dynamic_pointer_cast<korvanesp::IContract>(contract));
}

std::shared_ptr<korvanesp::IBarDataReader>
ServiceProviders::CreateBarDataReader(platform::LibraryKey,
                                      const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
                                      const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) {
    auto self = shared_from_this();
    const int32_t i = firstWithRole(korvanesp::SPRoleHistoricalData);
    if (i < 0) return nullptr;
    return as<korvanesp::IBarDataServiceProvider>(entry(i)->provider)
        ->CreateBarDataReader(dataConsumer, serviceConsumer);
}

std::shared_ptr<korvanesp::IBarDataWriter> ServiceProviders::CreateBarDataWriter(
    platform::LibraryKey, const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>& serviceConsumer,
    const std::shared_ptr<ContractSpecifier>& contractSpecifier, const std::string& location) {
    auto self = shared_from_this();
    for (int32_t i = firstWithRole(korvanesp::SPRoleHistoricalData); i >= 0;
         i = firstWithRole(korvanesp::SPRoleHistoricalData, i + 1)) {
        const auto provider = as<korvanesp::IBarDataServiceProvider>(entry(i)->provider);
        // Unlike the reader, which goes to the first provider in the role untested, the writer
        // passes over providers that answer no here and takes the first that agrees.
        if (provider->Supports(1))
            return provider->CreateBarDataWriter(
                serviceConsumer, std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(contractSpecifier), location);
    }
    return nullptr;
}

std::shared_ptr<korvanesp::ITickfileServiceProvider>
ServiceProviders::tickfileProvider(platform::LibraryKey, int32_t capability, const std::string& formatId) {
    auto self = shared_from_this();
    for (int32_t i = firstWithRole(korvanesp::SPRoleTickfile); i >= 0;
         i = firstWithRole(korvanesp::SPRoleTickfile, i + 1)) {
        auto provider = as<korvanesp::ITickfileServiceProvider>(entry(i)->provider);
        // Capability and format are asked about together, so a provider that handles the format
        // but not in the wanted direction can decline and the search goes on.
        if (provider->Supports(capability, formatId)) return provider;
    }
    return nullptr;
}

} // namespace korvane
