// library-only: the order submitter of the simulated broker for one position manager, and the consumer of
// that ticker's prices. It sends the plexes' orders to its own market of the provider's simulated exchange
// and passes bid, ask and trade ticks on to it; the exchange reports straight to the position manager.
// Made by OrderSimulatorSP::CreateOrderSubmitter; finish closes the market and lets everything go, and
// ticks that still come afterwards are ignored. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/IOrderSubmitter.h"
#include "spinterfaces/IStreamingDataConsumer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {
class IOrder;
class IOrderSubmissionSrvcConsumer;
} // namespace korvanesp

namespace korvane {

class AdvancedOrderSimulator;
class Contract;
class Order;

class SimulatedOrderSubmitter : public korvanesp::IOrderSubmitter,
                                public korvanesp::IStreamingDataConsumer,
                                public std::enable_shared_from_this<SimulatedOrderSubmitter> {
public:
    explicit SimulatedOrderSubmitter(platform::Passkey<SimulatedOrderSubmitter>) {}

    // library-only: the provider sets these, in this order.
    // Also subscribes to the consumer's prices, without market depth.
    void serviceConsumer(std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> value);
    void contract(std::shared_ptr<korvane::Contract> value) { contract_ = std::move(value); }
    // Also opens the submitter's market for the contract's specifier.
    void simulator(std::shared_ptr<AdvancedOrderSimulator> value);
    int32_t marketIndex() const { return marketIndex_; }

    // IOrderSubmitter
    void clockRate(float value) override;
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

    // IStreamingDataConsumer: only bid, ask and trade prices matter to the exchange.
    void Ask(platform::Date timestamp, double price, int32_t size) override;
    void Bid(platform::Date timestamp, double price, int32_t size) override;
    void High(platform::Date, double) override {}
    void Low(platform::Date, double) override {}
    void OpenInterest(platform::Date, int32_t) override {}
    void PreviousClose(platform::Date, double) override {}
    void ResetMarketDepth(platform::Date, bool) override {}
    void Trade(platform::Date timestamp, double price, int32_t size) override;
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override {}
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {}
    void Volume(platform::Date, int32_t) override {}

private:
    static platform::Passkey<SimulatedOrderSubmitter> key() { return {}; }
    friend std::shared_ptr<SimulatedOrderSubmitter> createSimulatedOrderSubmitter();

    AdvancedOrderSimulator& exchange(const char* member) const;
    void place(const std::shared_ptr<korvanesp::IOrder>& order, const std::string& parentId,
               const std::string& ocaGroup, bool transmit, const char* member);
    void cancel(const std::shared_ptr<korvanesp::IOrder>& order, const char* member);
    void resubmitOne(const std::shared_ptr<korvanesp::IOrder>& order, const std::shared_ptr<korvanesp::IOrder>& other,
                     const char* member);

    std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> serviceConsumer_;
    std::shared_ptr<AdvancedOrderSimulator> simulator_;
    int32_t marketIndex_ = -1;
    std::shared_ptr<korvane::Contract> contract_;
};

std::shared_ptr<SimulatedOrderSubmitter> createSimulatedOrderSubmitter();

} // namespace korvane
