/*
 * Keeps a list of contracts under their specifier keys, has the registry fill it, and tells
 * clients what happens to it. Load hands the list itself to the registry; contracts then arrive
 * through AddContract and add, which stores each one and announces it. Changes go first to the
 * registered listeners and then to the CollectionChanged event. The raise methods pass other news
 * on to clients as events. The list must be owned by a shared_ptr, because Load and the notifying
 * methods call shared_from_this.
 */
#include "api/contracts/Contracts.h"

#include "api/common/CollectionIndex.h"
#include "api/common/LibraryObject.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractRegistryServices.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractsInternal.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"

namespace korvane {

namespace {

constexpr const char* loadSource = "Korvane25.Contracts::Load";

// Inside this class the name ContractSpecifier means the method, so the type has to be written
// korvane::ContractSpecifier.
class ContractsObject final : public Contracts, public korvanesp::IContracts {
public:
    void ContractSpecifier(const std::shared_ptr<korvanesp::IContractSpecifier>& value) override {
        Contracts::ContractSpecifier(platform::libraryKey,
                                     libraryObjectOrNone<korvane::ContractSpecifier>(
                                         value, "Korvane25.Contracts::IContracts_ContractSpecifier"));
    }
    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override {
        return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(Contracts::ContractSpecifier());
    }
    int32_t Count() const override { return Contracts::Count(); }
    void AddContract(const std::shared_ptr<korvanesp::IContract>& pContract) override {
        add(platform::libraryKey, libraryObject<Contract>(pContract, "Korvane25.Contracts::IContracts_AddContract"));
    }
    std::shared_ptr<korvanesp::IContract> Item(const platform::Variant& index) const override {
        return std::dynamic_pointer_cast<korvanesp::IContract>(item(index));
    }
    void Remove(const platform::Variant& index) override { remove(index); }
    // Reaches clients as the TryLater event; the list itself does not change.
    void ServiceProviderCantHandle(const std::string& reason, const std::string& serviceProviderName) override {
        raiseTryLater(platform::libraryKey, reason, serviceProviderName);
    }
};

} // namespace

void Contracts::addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value) {
    listeners_.add(std::move(value));
}

void Contracts::removeCollectionChangeListener(const velmora::CollectionChangeListener* value) {
    listeners_.remove(value);
}

std::shared_ptr<Contract> Contracts::item(const platform::Variant& index) const {
    return itemAt(contracts_, index);
}

// A missing specifier or registry raises 91 before anything is touched. Once the list is emptied
// there is no way back: an error from the registry leaves the specifier locked and the list with
// whatever was added so far.
void Contracts::Load() {
    auto self = shared_from_this();
    try {
        if (!specifier_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet);
        const auto registry = serviceProviders_.lock();
        if (!registry) platform::raiseRuntimeError(platform::vberr::ObjectNotSet);
        specifier_->Locked(platform::libraryKey, true);
        // Emptied from the last to the first, without notifications: a reload starts afresh.
        while (contracts_.Count() > 0)
            contracts_.Remove(contracts_.Count());
        registry->LoadContracts(platform::libraryKey, self);
    } catch (const platform::Error& e) {
        // Keeps the number and description and puts this method into the source chain, so callers
        // can still tell errors apart by number.
        throw platform::Error(e.number(), platform::chainSource(loadSource, e.source()), e.description());
    }
}

// The contract is fetched before it is removed, since the notification has to carry it. Listeners
// run after the removal and see the list without it.
void Contracts::remove(const platform::Variant& index) {
    std::shared_ptr<Contract> contract = itemAt(contracts_, index);
    removeAt(contracts_, index);
    notifyChange(velmora::CollectionItemRemoved, contract);
}

void Contracts::add(platform::LibraryKey, const std::shared_ptr<Contract>& contract) {
    // The key is worked out before the list changes, so a contract without a specifier raises 91
    // and nothing is added or announced.
    contracts_.Add(contract, contract->key());
    notifyChange(velmora::CollectionItemAdded, contract);
}

void Contracts::raiseContractSpecifierInvalid(platform::LibraryKey, const std::string& reason) {
    // Holds the list until the event returns, in case a handler drops the last outside reference
    // to it. The other raise methods and notifyChange do the same.
    auto self = shared_from_this();
    ContractSpecifierInvalid(reason);
}

void Contracts::raiseNoMoreContractDetails(platform::LibraryKey) {
    auto self = shared_from_this();
    NoMoreContractDetails();
}

void Contracts::raiseNotification(platform::LibraryKey, const NotificationEvent& ev) {
    auto self = shared_from_this();
    Notification(ev);
}

void Contracts::raiseTryLater(platform::LibraryKey, const std::string& reason, const std::string& serviceProviderName) {
    auto self = shared_from_this();
    TryLater(reason, serviceProviderName);
}

void Contracts::notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<Contract>& contract) {
    auto self = shared_from_this();
    // One event object serves the listeners and CollectionChanged alike, so both see the same
    // list, change type and contract.
    const velmora::CollectionChangeEvent ev{self, changeType, contract};
    listeners_.notify([&](velmora::CollectionChangeListener& l) { l.Change(ev); });
    CollectionChanged(ev);
}

std::shared_ptr<Contracts> createContracts() {
    return std::make_shared<ContractsObject>();
}

} // namespace korvane
