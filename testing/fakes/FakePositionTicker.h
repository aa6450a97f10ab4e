// The order-side ticker fake with what order contexts and position managers also need: a key, the trade
// price as shown, the main and dummy executions lists, and a record of the tick consumers that simulated
// submitters ask for through their position manager.
#pragma once
#include "api/orders/PositionTickerServices.h"
#include "testing/fakes/FakeOrderTicker.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakePositionTicker : public korvane::PositionTickerServices, public platform::Object {
public:
    // Prices, clock, log lines, quote listeners and timers live in the order-side fake.
    std::shared_ptr<FakeOrderTicker> base = std::make_shared<FakeOrderTicker>();
    std::string tickerKey = "T1";
    std::string tradePriceString = "100";
    std::shared_ptr<korvane::Executions> executions = korvane::createExecutions();
    std::shared_ptr<korvane::Executions> dummyExecutionList = korvane::createExecutions();
    std::vector<std::shared_ptr<korvanesp::IStreamingDataConsumer>> tickConsumers;
    std::vector<platform::Variant> records;

    const std::string& key() const override { return tickerKey; }
    const std::string& TradePriceString() const override { return tradePriceString; }
    const std::shared_ptr<korvane::Executions>& Executions() const override { return executions; }
    const std::shared_ptr<korvane::Executions>& dummyExecutions() const override { return dummyExecutionList; }
    void addStreamingDataConsumer(std::shared_ptr<korvanesp::IStreamingDataConsumer> consumer, bool) override {
        tickConsumers.push_back(std::move(consumer));
    }
    void removeStreamingDataConsumer(const korvanesp::IStreamingDataConsumer* consumer) override {
        std::erase_if(tickConsumers, [consumer](const auto& c) { return c.get() == consumer; });
    }

    std::shared_ptr<korvane::Contract> Contract() const override { return base->Contract(); }
    double AskPrice() const override { return base->AskPrice(); }
    double BidPrice() const override { return base->BidPrice(); }
    double TradePrice() const override { return base->TradePrice(); }
    platform::Date timestamp() const override { return base->timestamp(); }
    void notifyListeners(const platform::Variant& value, int32_t valueType,
                         const std::shared_ptr<platform::Object>& source) override {
        // Records (objects) are kept as they are; their line shows only that one came.
        if (value.isObject()) {
            records.push_back(value);
            base->notifyListeners(platform::Variant("[record]"), valueType, source);
            return;
        }
        base->notifyListeners(value, valueType, source);
    }
    void addQuoteListener(const std::shared_ptr<korvane::QuoteListener>& listener) override {
        base->addQuoteListener(listener);
    }
    void removeQuoteListener(const std::shared_ptr<korvane::QuoteListener>& listener) override {
        base->removeQuoteListener(listener);
    }
    std::shared_ptr<chronel::TimerListItem> addTimerListEntry(double expiry, chronel::ExpiryTimeUnits units,
                                                              const platform::Variant& data) override {
        return base->addTimerListEntry(expiry, units, data);
    }
    void removeTimerListEntry(const std::shared_ptr<chronel::TimerListItem>& item) override {
        base->removeTimerListEntry(item);
    }

    void pushBid(double price) { base->pushBid(price); }
    void pushAsk(double price) { base->pushAsk(price); }
    void pushTrade(double price) { base->pushTrade(price); }
    std::vector<std::string> texts(int32_t valueType) const { return base->texts(valueType); }
};

} // namespace testsupport
