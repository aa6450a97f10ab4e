// The shipped sample morning replayed end to end: the trading library's replay controller, this provider's
// reader, the reader adapter's pacing and a ticker, on the virtual clock.
#include "api/common/QuoteListener.h"
#include "api/contracts/Contract.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class ReplayIntoTicker : public testsupport::ThreadStateTest {};

TEST_F(ReplayIntoTicker, TheSampleMorningReachesTheTickerTradeByTrade) {
    const std::string path = std::string(TAPEREEL_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
    std::vector<double> recorded;
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            const auto t = line.find(",T,");
            if (t == std::string::npos) continue;
            recorded.push_back(std::stod(line.substr(t + 3, line.find(',', t + 3) - (t + 3))));
        }
    }
    ASSERT_GT(recorded.size(), 1000u);

    auto root = korvane::createKorvaneAPI();
    // The file names its contract; the look-up that settles it is answered for that local symbol.
    root->ServiceProviders()->add(
        std::make_shared<testsupport::FakeContractInfoProvider>("contracts", std::vector<std::string>{"KXM7"}));
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());

    auto mill = root->Tickers()->createTapemill();
    std::vector<double> trades;
    std::vector<platform::Connection> connections;
    int completed = 0;
    std::string query;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        connections.push_back(t->trade.connect([&](const korvane::QuoteEvent& ev) { trades.push_back(ev.price); }));
    }));
    connections.push_back(mill->QueryReplayNextTickfile.connect(
        [&](int32_t, const std::string& name, int32_t size, const std::shared_ptr<korvane::Contract>& c,
            korvane::ReplayContinueModes&) { query = name + " " + std::to_string(size) + (c ? " contract" : ""); }));
    connections.push_back(mill->ReplayCompleted.connect([&] { ++completed; }));
    std::vector<std::string> notes;
    connections.push_back(mill->Notification.connect([&](const korvane::NotificationEvent& ev) {
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    }));

    korvane::TickfileSpecifier spec;
    spec.filename = path;
    mill->TickfileSpecifier(spec);
    mill->StartReplay();
    for (int i = 0; i < 100 && completed == 0; ++i)
        loop.advance(100);

    EXPECT_EQ(completed, 1);
    EXPECT_NE(query.find(" contract"), std::string::npos) << query;
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), "909 Connected to tickfile: " + path);
    EXPECT_EQ(trades, recorded);
    EXPECT_EQ(root->Tickers()->Count(), 0);
    connections.clear();
}

TEST_F(ReplayIntoTicker, TheSampleMorningReplaysWithTheContractStoredInItWhenNoProviderKnowsIt) {
    const std::string path = std::string(TAPEREEL_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
    // No contract-information provider at all: asked to, the replay takes the contract the file stores;
    // left as it starts, it looks the contract up, finds none, and plays nothing.
    for (bool use : {true, false}) {
        SCOPED_TRACE(use ? "the file's contract" : "a look-up");
        auto root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());
        auto mill = root->Tickers()->createTapemill();
        mill->useTickfileContracts(use);
        int64_t trades = 0;
        int completed = 0;
        std::shared_ptr<korvane::Contract> settled;
        std::vector<platform::Connection> connections;
        connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
            connections.push_back(t->trade.connect([&](const korvane::QuoteEvent&) { ++trades; }));
        }));
        connections.push_back(mill->QueryReplayNextTickfile.connect(
            [&](int32_t, const std::string&, int32_t, const std::shared_ptr<korvane::Contract>& c,
                korvane::ReplayContinueModes&) { settled = c; }));
        connections.push_back(mill->ReplayCompleted.connect([&] { ++completed; }));
        korvane::TickfileSpecifier spec;
        spec.filename = path;
        mill->TickfileSpecifier(spec);
        mill->StartReplay();
        for (int i = 0; i < 100 && completed == 0; ++i)
            loop.advance(100);
        if (use) {
            EXPECT_EQ(completed, 1);
            EXPECT_EQ(trades, 1949);
            ASSERT_NE(settled, nullptr);
            EXPECT_EQ(settled->Description(), "Sample index future");
            EXPECT_EQ(settled->TickSize(), 0.25);
        } else {
            EXPECT_EQ(trades, 0);
            EXPECT_EQ(settled, nullptr);
            mill->stopReplay();
        }
        connections.clear();
    }
}

} // namespace
