// One contract's live order submitter: turns the trading library's order plexes into the workstation's
// orders through the shared engine, loads its contract's details to learn what the workstation permits,
// and passes the statuses and executions that the engine routes to it on to its position manager. Made
// only by OrderSubmissionSrvcProvider; failures of its members are reported as fatal provider errors,
// after which it has let its engine go. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/tws/ContractDetails.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/IOrderSubmitter.h"
#include "spinterfaces/OrderEnums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class ICommonServiceConsumer;
class IContract;
class IContractSpecifier;
class IExecution;
class IOrder;
class IOrderSubmissionSrvcConsumer;
} // namespace korvanesp

namespace brokerlink {

class OrderSubmissionSrvcProvider;
class TWSAPI;

class OrderSubmitter : public korvanesp::IOrderSubmitter,
                       public ContractDetailsRequester,
                       public std::enable_shared_from_this<OrderSubmitter> {
public:
    OrderSubmitter(platform::Passkey<OrderSubmissionSrvcProvider>,
                   std::shared_ptr<OrderSubmissionSrvcProvider> provider,
                   std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer,
                   std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> serviceConsumer,
                   std::shared_ptr<korvanesp::IContract> contract, const ProviderSettings& settings, int32_t handle);
    ~OrderSubmitter() override;

    void keepConnection(bool value) { settings_.keepConnection = value; }

    // IOrderSubmitter
    void clockRate(float) override {}
    // Raise 0x80040403 "Contract details not yet received" before the contract's details have come.
    int32_t permittedOrderAttributes() const override;
    int32_t permittedOrderTifs() const override;
    int32_t permittedOrderTypes() const override;
    int32_t permittedStopTriggerMethods() const override;
    bool cancelOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override;
    void cancelStopOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override;
    void cancelTargetOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override;
    void executeOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override;
    void modifyOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex, bool entryOrderChanged,
                         bool stopOrderChanged, bool targetOrderChanged, bool closeoutOrderChanged) override;
    void finish() override;
    void resubmitStopAndTargetOrders(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override;
    void resubmitStopOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override;
    void resubmitTargetOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override;

    // ContractDetailsRequester
    void cancelRequest(const TWSContractDetailsRequestQueueEntry& request, const std::string& reason) override;
    void contractSpecifierInvalid(const TWSContractDetailsRequestQueueEntry& request,
                                  const std::string& reason) override;
    void contractsLoaded(const TWSContractDetailsRequestQueueEntry& request) override;

    // library-only: the provider starts and finishes it; the engine relays to it.
    void start(platform::LibraryKey);
    void finish(platform::LibraryKey) { finishStep(true); }
    void providerGone(platform::LibraryKey);
    void orderStatusRelay(platform::LibraryKey, const std::string& orderId, korvanesp::OrderStatuses status);
    void executionRelay(platform::LibraryKey, const std::shared_ptr<korvanesp::IContractSpecifier>& spec,
                        const std::shared_ptr<korvanesp::IExecution>& execution);
    void orderRejectedRelay(platform::LibraryKey, int32_t orderId, const std::string& text);
    const std::shared_ptr<TWSAPI>& engine(platform::LibraryKey) const { return engine_; }
    const std::shared_ptr<Contract>& contractRecord(platform::LibraryKey) const { return contractRecord_; }

private:
    // Lets go of the engine and the consumer; tellConsumer when the consumer did not ask for it.
    void finishStep(bool tellConsumer);
    void fail(const char* member, int32_t number, const std::string& description);
    void notify(int32_t code, const std::string& message);
    void place(const std::shared_ptr<korvanesp::IOrder>& order, bool transmit, const std::string& parentId,
               const std::string& ocaGroup);
    TWSAPI& requireEngine() const;
    const Contract& requireRecord() const;
    template <typename F> void guarded(const char* member, F&& body);

    std::weak_ptr<OrderSubmissionSrvcProvider> provider_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer_;
    std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> serviceConsumer_;
    std::shared_ptr<korvanesp::IContract> contract_;
    std::shared_ptr<Contract> contractRecord_;
    ProviderSettings settings_;
    int32_t handle_;
    std::shared_ptr<TWSAPI> engine_;
    std::vector<platform::Connection> engineConnections_;
};

} // namespace brokerlink
