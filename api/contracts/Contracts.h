// The contracts that match one specifier, as the registry's contract-information providers find them.
// Made by KorvaneAPI::NewContracts (or blank, for a provider, by the registry). Load locks the specifier,
// empties the list and asks the providers one after another until one finds something; the end of the
// load is the NoMoreContractDetails event, which can come before Load returns. Contracts are keyed by
// their specifier's key. Each change goes to the listeners in order of registration, then to the
// CollectionChanged event, with the same record.
#pragma once
#include "api/common/NotificationEvent.h"
#include "platform/Event.h"
#include "platform/KeyedCollection.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "velmora/CollectionChangeListener.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class Contract;
class ContractRegistryServices;
class ContractSpecifier;

class Contracts : public virtual platform::Object, public std::enable_shared_from_this<Contracts> {
    using Items = platform::KeyedCollection<std::shared_ptr<Contract>>;

public:
    const std::shared_ptr<korvane::ContractSpecifier>& ContractSpecifier() const { return specifier_; }
    int32_t Count() const { return contracts_.Count(); }
    void addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value);
    // A position from 1 or a specifier key; 9 or 5 when there is no such contract.
    std::shared_ptr<Contract> item(const platform::Variant& index) const;
    // Errors are raised again with the source "Korvane25.Contracts::Load" in front of their own.
    void Load();
    void remove(const platform::Variant& index);
    void removeCollectionChangeListener(const velmora::CollectionChangeListener* value);

    Items::const_iterator begin() const { return contracts_.begin(); }
    Items::const_iterator end() const { return contracts_.end(); }

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;
    platform::Event<const std::string&> ContractSpecifierInvalid; // reason
    platform::Event<> NoMoreContractDetails;
    platform::Event<const NotificationEvent&> Notification;
    platform::Event<const std::string&, const std::string&> TryLater; // reason, serviceProviderName

    // library-only
    void ContractSpecifier(platform::LibraryKey, std::shared_ptr<korvane::ContractSpecifier> value) {
        specifier_ = std::move(value);
    }
    // Held weakly: a provider that keeps a list it never answers must not keep the registry alive.
    void serviceProviders(platform::LibraryKey, const std::shared_ptr<ContractRegistryServices>& value) {
        serviceProviders_ = value;
    }
    // Appends under the contract's key (457 when present) and notifies the change.
    void add(platform::LibraryKey, const std::shared_ptr<Contract>& contract);
    void raiseContractSpecifierInvalid(platform::LibraryKey, const std::string& reason);
    void raiseNoMoreContractDetails(platform::LibraryKey);
    void raiseNotification(platform::LibraryKey, const NotificationEvent& ev);
    void raiseTryLater(platform::LibraryKey, const std::string& reason, const std::string& serviceProviderName);

protected:
    Contracts() = default;

private:
    void notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<Contract>& contract);

    Items contracts_;
    std::shared_ptr<korvane::ContractSpecifier> specifier_;
    std::weak_ptr<ContractRegistryServices> serviceProviders_;
    platform::ListenerList<velmora::CollectionChangeListener> listeners_;
};

} // namespace korvane
