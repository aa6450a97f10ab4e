// What the ticker's tests share: a root on the virtual clock with a contract provider (whose tick size and
// session the test chooses), a real-time provider and a provider of simulated submitters, which keeps the
// submitters it makes for the ticker's position managers; and one recorder that plays every listener role and writes
// what it hears into a call log, so that a test sees the order of calls across listeners, tick consumers and the
// provider fakes.
#pragma once
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/Format.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeOrderSubmissionProvider.h"
#include "testing/fakes/FakeOrderSubmitter.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "testing/fakes/FakeTickfileProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tickertest {

using namespace korvane;
using testsupport::CallLog;

// Numbers go into the log through CStr, so 11.0 reads as "11" and 10.75 as "10.75". Expected
// entries in the tests must be written in that form.
inline std::string num(double v) {
    return platform::CStr(v);
}

// Answers every look-up with the contracts it is told, of the tick size it is told.
class ContractProvider : public testsupport::FakeContractInfoProvider {
public:
    explicit ContractProvider(std::shared_ptr<CallLog> callLog)
        : FakeContractInfoProvider("contracts", {"ESH7"}, callLog) {}
    // The list is filled and completed inside the call, so a ticker can be Running by the time
    // StartTicker returns. What the list asks for is not looked at: each look-up gets the same set
    // of contracts. With answer off, the list is parked in pending and the look-up stays open.
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        if (!answer) {
            pending = list;
            return;
        }
        for (const auto& local : localSymbols) {
            auto contract = consumer()->NewContract();
            auto spec = consumer()->NewContractSpecifier();
            spec->LocalSymbol(local);
            contract->Specifier(spec);
            contract->MinimumTick(tickSize);
            contract->Multiplier(multiplier);
            contract->SessionStartTime(platform::Date(sessionStart));
            contract->SessionEndTime(platform::Date(sessionEnd));
            list->AddContract(contract);
        }
        // Must follow the loop, as it tells the consumer that the list now holds all its
        // contracts.
        contractConsumer->LoadComplete(handle, list);
    }
    // These fields are read at each look-up, so a test has to set them before the ticker loads its
    // contract; contracts already built keep their values.
    bool answer = true;
    double tickSize = 0.25;
    int32_t multiplier = 50;
    double sessionStart = 0;
    double sessionEnd = 0;
};

// The roles are told apart by spelling: listener calls are logged in lower case, as in "L.ask",
// and tick consumer calls with a capital, as in "L.Ask". Recorders sharing a log differ only by
// label, so two in one test need different labels.
class Recorder : public QuoteListener,
                 public PriceChangeListener,
                 public MarketDepthListener,
                 public RawMarketDepthListener,
                 public WriterListener,
                 public velmora::StateChangeListener,
                 public korvanesp::IStreamingDataConsumer {
public:
    Recorder(std::string recorderLabel, std::shared_ptr<CallLog> callLog)
        : label(std::move(recorderLabel)), log(std::move(callLog)) {}

    static std::string dir(ValueChanges v) { return v == ValueChangeUp ? "up" : v == ValueChangeDown ? "down" : "-"; }
    // The direction suffix appears only when price or size changed. A price rise with no change in
    // size ends in " up/-", and an event without either change has no suffix.
    void q(const char* what, const QuoteEvent& ev) {
        log->push_back(label + "." + what + " " + num(ev.price) + " '" + ev.priceString + "' " +
                       std::to_string(ev.size) +
                       (ev.priceChange || ev.sizeChange ? " " + dir(ev.priceChange) + "/" + dir(ev.sizeChange) : ""));
        // The hook runs after the entry is written, so whatever it makes the ticker do is logged
        // behind the event that set it off. It gets the bare event name, without the label.
        if (onQuote) onQuote(what);
    }
    void ask(const QuoteEvent& ev) override { q("ask", ev); }
    void bid(const QuoteEvent& ev) override { q("bid", ev); }
    void high(const QuoteEvent& ev) override { q("high", ev); }
    void low(const QuoteEvent& ev) override { q("low", ev); }
    void openInterest(const QuoteEvent& ev) override { q("openInterest", ev); }
    void previousClose(const QuoteEvent& ev) override { q("previousClose", ev); }
    void trade(const QuoteEvent& ev) override { q("trade", ev); }
    void volume(const QuoteEvent& ev) override { q("volume", ev); }
    void Change(const PriceChangeEvent& ev) override {
        log->push_back(label + ".priceChange " + num(ev.Change) + " '" + ev.ChangeString + "' " +
                       num(ev.ChangePercent));
    }
    void resetMarketDepth(const MarketDepthEvent&) override { log->push_back(label + ".resetMarketDepth"); }
    void setMarketDepthCell(const MarketDepthEvent& ev) override {
        log->push_back(label + ".cell " + std::to_string(ev.side) + " " + num(ev.price) + " " +
                       std::to_string(ev.size));
    }
    // Both reset callbacks have the same name and differ only in the event type, so the raw one is
    // logged as "rawReset" to keep them distinct.
    void resetMarketDepth(const RawMarketDepthEvent&) override { log->push_back(label + ".rawReset"); }
    // The market maker is quoted so that an empty one still shows, as in "L.raw 0 '' 0 0 10.5 3":
    // position, maker, operation, side, price, size.
    void updateMarketDepth(const RawMarketDepthEvent& ev) override {
        log->push_back(label + ".raw " + std::to_string(ev.position) + " '" + ev.marketMaker + "' " +
                       std::to_string(ev.operation) + " " + std::to_string(ev.side) + " " + num(ev.price) + " " +
                       std::to_string(ev.size));
    }
    void notify(const WriterEvent& ev) override {
        log->push_back(label + ".writer " + std::to_string(ev.action) + " '" + ev.filename + "'");
    }
    // This overload takes state changes; the other Change, above, takes price changes. The event
    // type alone decides which is called.
    void Change(const velmora::StateChangeEvent& ev) override {
        log->push_back(label + ".state " + std::to_string(ev.State));
    }

    // As a tick consumer.
    void Ask(platform::Date, double price, int32_t size) override { tick("Ask", price, size); }
    void Bid(platform::Date, double price, int32_t size) override { tick("Bid", price, size); }
    // Ticks that carry no size are logged with size 0, and those that carry no price with price 0,
    // so the tick entries share one layout.
    void High(platform::Date, double price) override { tick("High", price, 0); }
    void Low(platform::Date, double price) override { tick("Low", price, 0); }
    void OpenInterest(platform::Date, int32_t size) override { tick("OpenInterest", 0, size); }
    void PreviousClose(platform::Date, double price) override { tick("PreviousClose", price, 0); }
    void ResetMarketDepth(platform::Date, bool) override { log->push_back(label + ".ResetMarketDepth"); }
    void Trade(platform::Date, double price, int32_t size) override { tick("Trade", price, size); }
    // Operation and side are left out, so a bid and an ask update with the same position, price
    // and size look alike in the log. Tests that need the side must read the raw or cell entry.
    void UpdateMktDepth(platform::Date, int32_t position, int32_t, int32_t, double price, int32_t size) override {
        log->push_back(label + ".UpdateMktDepth " + std::to_string(position) + " " + num(price) + " " +
                       std::to_string(size));
    }
    // Only position and market maker are logged; a wrong price, size or side would not show here.
    void UpdateMktDepthL2(platform::Date, int32_t position, const std::string& mm, int32_t, int32_t, double,
                          int32_t) override {
        log->push_back(label + ".UpdateMktDepthL2 " + std::to_string(position) + " " + mm);
    }
    void Volume(platform::Date, int32_t size) override { tick("Volume", 0, size); }
    void tick(const char* what, double price, int32_t size) {
        log->push_back(label + "." + what + " " + num(price) + " " + std::to_string(size));
    }

    std::string label;
    std::shared_ptr<CallLog> log;
    // Empty unless a test sets it, which is why q checks it before calling.
    std::function<void(const char*)> onQuote;
};

// A submitter that reports to the position manager it was made for, remembers whether that manager had
// its ticker when the submitter was asked for, and can fail in finish.
class TickerSubmitter : public testsupport::FakeOrderSubmitter {
public:
    // The base runs first, so a failing finish still leaves the same traces in the fake as a
    // successful one before it throws.
    void finish() override {
        FakeOrderSubmitter::finish();
        if (failFinish) throw std::runtime_error("the submitter could not finish");
    }
    // The consumer is held weakly, so the submitter does not keep its manager alive. The result is
    // null once the manager is gone, or when the consumer is not a PositionManager.
    std::shared_ptr<korvane::PositionManager> manager() const {
        return std::dynamic_pointer_cast<korvane::PositionManager>(consumer.lock());
    }
    // A snapshot taken when the submitter is made; a ticker bound to the manager later does not
    // change it.
    bool managerWasBound = false;
    bool failFinish = false;
};

inline std::shared_ptr<TickerSubmitter>
makeTickerSubmitter(const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& consumer) {
    auto s = std::make_shared<TickerSubmitter>();
    // Has to be set before manager() is called, which looks the manager up through it.
    s->consumer = consumer;
    auto pm = s->manager();
    // Also false when the consumer is no position manager, so false alone does not prove that a
    // manager lacked its ticker.
    s->managerWasBound = pm && pm->Ticker();
    return s;
}

class TickerTest : public testsupport::ThreadStateTest {
protected:
    // The contract provider and the simulator are registered here, but the real-time provider is
    // not, so a test can first set its capabilities or leave it out altogether.
    TickerTest() : log(testsupport::makeCallLog()) {
        root = createKorvaneAPI();
        contracts = std::make_shared<ContractProvider>(log);
        realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("realtime", log);
        simulator = std::make_shared<testsupport::FakeOrderSubmissionProvider>(
            "sim", korvanesp::SPRoleOrderSubmissionSimulated, log);
        // Each submitter is kept in the fixture as well as returned, so a test can inspect it or
        // make its finish fail while the manager is using it.
        simulator->makeSubmitter = [this](const auto& consumer, auto&) {
            submitters.push_back(makeTickerSubmitter(consumer));
            return submitters.back();
        };
        root->ServiceProviders()->add(contracts);
        root->ServiceProviders()->add(simulator);
    }

    ~TickerTest() override {
        // A ticker never stopped keeps its reader and managers, which hold it in turn.
        std::vector<std::shared_ptr<Ticker>> left(root->Tickers()->begin(), root->Tickers()->end());
        for (const auto& t : left) {
            try {
                // A submitter with failFinish set may make the stop throw. An exception leaving a
                // destructor would end the whole test program, so it is swallowed and the
                // remaining tickers are still stopped.
                t->StopTicker();
            } catch (...) {
            }
        }
        realtime->readers.clear();
        // Moves the virtual clock one second past that limit, so the delayed work runs while the
        // fixture's members still exist.
        loop.advance(61000); // a stopped ticker may keep its writer for 60 seconds
    }

    // A tick-file provider that writes the format "F".
    std::shared_ptr<testsupport::FakeTickfileProvider> addTickfiles() {
        korvanesp::TickfileFormatSpecifier f;
        f.capabilities = 1;
        f.FormalID = "F";
        f.name = "F";
        auto p = std::make_shared<testsupport::FakeTickfileProvider>(
            "files", std::vector<korvanesp::TickfileFormatSpecifier>{f}, log);
        root->ServiceProviders()->add(p);
        return p;
    }
    void addRealtime() { root->ServiceProviders()->add(realtime); }
    // "ESH7" is the local symbol the contract provider is built with.
    std::shared_ptr<ContractSpecifier> spec() const { return root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2); }
    std::shared_ptr<Ticker> newTicker(bool live = false) { return root->Tickers()->add(live); }
    // A live ticker, Running on the fake real-time reader, with the recorder as quote listener.
    std::shared_ptr<Ticker> running(const std::function<void(Ticker&)>& configure = {}) {
        addRealtime();
        auto t = newTicker();
        if (configure) configure(*t);
        t->StartTicker(spec());
        EXPECT_EQ(t->State(), TickerStateRunning);
        // Drops what the start itself logged, so a test begins with an empty log.
        log->clear();
        return t;
    }
    // The newest reader, so after a second ticker starts this no longer means the first one's. At
    // least one must exist, so a ticker has to have been started on the real-time provider.
    testsupport::FakeRealtimeDataReader& reader() { return *realtime->readers.back(); }
    // Only makes the recorder; the test adds it to the lists it wants to watch.
    std::shared_ptr<Recorder> recorder(const std::string& label = "L") {
        return std::make_shared<Recorder>(label, log);
    }
    // Records every Notification of the ticker as "N code text".
    platform::Connection recordNotifications(Ticker& t) {
        return t.Notification.connect([this](const NotificationEvent& ev) {
            log->push_back("N " + std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
        });
    }

    std::shared_ptr<CallLog> log;
    std::shared_ptr<KorvaneAPI> root;
    std::shared_ptr<ContractProvider> contracts;
    std::shared_ptr<testsupport::FakeRealtimeDataProvider> realtime;
    std::shared_ptr<testsupport::FakeOrderSubmissionProvider> simulator;
    // In the order made: the main position manager's (when simulated), then the dummy one's.
    std::vector<std::shared_ptr<TickerSubmitter>> submitters;
    // One fixed time for pushed data. The recorder leaves dates out of its entries, so the value
    // does not show in the log.
    platform::Date t0 = 46023.5;
};

} // namespace tickertest
