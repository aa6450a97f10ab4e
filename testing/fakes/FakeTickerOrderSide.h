// Fakes of a ticker's order side: position managers with their order contexts, and an order submitter.
// Each records what the ticker does with it in a call log (shared, so that a test sees the order across
// objects); a position manager can be told to fail in finish. Install the maker with
// korvane::setPositionManagerMaker before making tickers.
#pragma once
#include "api/marketdata/TickerPositionManager.h"
#include "spinterfaces/IOrderSubmitter.h"
#include "testing/fakes/CallLog.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class FakeTickerOrderContext : public platform::Object {
public:
    explicit FakeTickerOrderContext(std::string name) : name(std::move(name)) {}
    std::string name;
};

class FakeTickerOrderContexts : public korvane::TickerOrderContexts {
public:
    explicit FakeTickerOrderContexts(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    std::shared_ptr<platform::Object> add(const std::string& name) override {
        log->push_back("OrderContexts.add " + name);
        auto context = std::make_shared<FakeTickerOrderContext>(name);
        contexts.push_back(context);
        return context;
    }
    std::shared_ptr<CallLog> log;
    std::vector<std::shared_ptr<FakeTickerOrderContext>> contexts;
};

class FakeTickerPositionManager : public korvane::TickerPositionManager {
public:
    FakeTickerPositionManager(std::string label, std::shared_ptr<CallLog> log)
        : label(std::move(label)), log(log), contexts(std::make_shared<FakeTickerOrderContexts>(log)) {}

    std::shared_ptr<korvane::TickerOrderContexts> OrderContexts() override { return contexts; }
    void Ticker(const std::shared_ptr<korvane::Ticker>& value) override {
        log->push_back(label + ".Ticker");
        ticker = value;
    }
    void simulated(bool value) override {
        log->push_back(label + ".simulated " + (value ? "True" : "False"));
        isSimulated = value;
    }
    void dummy(bool value) override {
        log->push_back(label + ".dummy " + (value ? "True" : "False"));
        isDummy = value;
    }
    void OrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmitter>& value) override {
        log->push_back(label + ".OrderSubmitter " + (value ? "set" : "none"));
        submitter = value;
    }
    void finish() override {
        log->push_back(label + ".finish");
        ticker.reset();
        if (submitter) submitter->finish();
        submitter.reset();
        if (failFinish) throw std::runtime_error(label + " could not finish");
    }

    // korvanesp::IOrderSubmissionSrvcConsumer: only what the ticker's tests look at.
    void cancelTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>&) override {}
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void executionDetails(const std::shared_ptr<korvanesp::IContractSpecifier>&,
                          const std::shared_ptr<korvanesp::IExecution>&) override {}
    void notReady() override {}
    void orderStatus(const std::string&, korvanesp::OrderStatuses) override {}
    void preFill(const std::string&, double&, int32_t&) override {}
    void ready() override {}
    void rejectOrder(const std::string&, const std::string&) override {}
    void requestTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>&, bool) override {}

    std::string label;
    std::shared_ptr<CallLog> log;
    std::shared_ptr<FakeTickerOrderContexts> contexts;
    std::shared_ptr<korvane::Ticker> ticker;
    std::shared_ptr<korvanesp::IOrderSubmitter> submitter;
    bool isSimulated = false;
    bool isDummy = false;
    bool failFinish = false;
};

// Makes position managers labelled "pm1", "pm2" ... in order, all logging to one log, and keeps them.
class FakeTickerPositionManagers {
public:
    explicit FakeTickerPositionManagers(std::shared_ptr<CallLog> log) : log(std::move(log)) {
        previous_ = korvane::setPositionManagerMaker([this] {
            auto pm = std::make_shared<FakeTickerPositionManager>("pm" + std::to_string(made.size() + 1), this->log);
            made.push_back(pm);
            return pm;
        });
    }
    ~FakeTickerPositionManagers() { korvane::setPositionManagerMaker(std::move(previous_)); }
    FakeTickerPositionManagers(const FakeTickerPositionManagers&) = delete;
    FakeTickerPositionManagers& operator=(const FakeTickerPositionManagers&) = delete;

    std::shared_ptr<CallLog> log;
    std::vector<std::shared_ptr<FakeTickerPositionManager>> made;

private:
    korvane::PositionManagerMaker previous_;
};

} // namespace testsupport
