// Stands in for the order ticket's ticker and order context: the permitted order types, times in force
// and trigger methods, the supported attributes, quotes a test sets, and a real contract of the given tick
// size that reads typed prices. A recording plex takes the pending changes the ticket hands it.
#pragma once
#include "api/contracts/Contract.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "testing/fakes/FakeOrderTicker.h"
#include "ui/trading/OrderTicket.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

class FakeTicketSource : public korvaneui::OrderTicketSource {
public:
    explicit FakeTicketSource(double tick = 0.25) : contract(makeOrderContract(tick, 50)) {}

    int32_t orderTypes = korvane::OrderTypeMarket | korvane::OrderTypeLimit | korvane::OrderTypeStop;
    int32_t tifs = korvane::TIFDay | korvane::TIFGoodTillCancelled | korvane::TIFImmediateOrCancel;
    int32_t triggerMethods = korvane::StopTriggerDefault | korvane::StopTriggerLast;
    // Every attribute is supported unless listed here.
    std::set<int32_t> unsupported;
    double bid = 0, ask = 0, last = 0;
    std::shared_ptr<korvane::Contract> contract;

    int32_t permittedOrderTypes() const override { return orderTypes; }
    int32_t permittedOrderTifs() const override { return tifs; }
    int32_t permittedStopTriggerMethods() const override { return triggerMethods; }
    bool isAttributeSupported(korvane::OrderAttributeIds attribute) const override {
        return unsupported.count(attribute) == 0;
    }
    double tickSize() const override { return contract->TickSize(); }
    double bidPrice() const override { return bid; }
    double askPrice() const override { return ask; }
    double tradePrice() const override { return last; }
    // Set to make every price formatting fail, as a ticker without a contract does.
    bool formatFails = false;
    std::string formatPrice(double price, bool blankIfZero) const override {
        if (formatFails) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "FakeTicketSource::formatPrice");
        if (blankIfZero && price == 0) return {};
        return platform::FormatNumber(price, "0.00");
    }
    bool parsePrice(const std::string& text, double& price) const override { return contract->parsePrice(text, price); }
};

class RecordingTicketPlex : public korvaneui::OrderTicketPlex {
public:
    struct Change {
        std::string what;
        int32_t page;
        double value;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;

    void newQuantity(int32_t page, int32_t quantity) override {
        changes.push_back({"quantity", page, static_cast<double>(quantity)});
    }
    void newPrice(int32_t page, double price) override { changes.push_back({"price", page, price}); }
    void newTriggerPrice(int32_t page, double price) override { changes.push_back({"trigger", page, price}); }
};

} // namespace testsupport
