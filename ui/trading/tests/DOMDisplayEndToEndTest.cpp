// The depth ladder on a live ticker of the broker provider, fed over a socket on 127.0.0.1 by the fake
// workstation, on the Qt loop and the wall clock: trades and depth inserts, updates and deletes by position
// end in a ladder whose cells are the ticker's own book; a dropped connection leaves it finished with no
// book left on show.
#include "api/contracts/Contract.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/marketdata/DepthLadder.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeWorkstation.h"
#include "ui/trading/DOMDisplay.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using testsupport::Fields;

// Scripts a workstation on a local socket and checks that its depth messages arrive in the
// ladder's cells as the ticker holds them. Contract details are answered in-process, while prices
// and depth travel through the real provider, so the test has to turn the Qt loop and poll for
// results. The order matters: the script is installed before the provider connects, the first
// trade arrives before the display is attached, and the comparison waits for a closing trade sent
// after the book. Dropping the connection then ends both ticker and ladder.
class EsContracts : public testsupport::FakeContractInfoProvider {
public:
    EsContracts() : FakeContractInfoProvider("contracts", {"ESM7"}) {}
    // Answers inside the call with the same ES future whatever the list asks for. The contract is
    // filled in before it is added, and completion is reported last. Its 0.25 tick is the row step
    // that shown() counts with.
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        auto contract = consumer()->NewContract();
        auto spec = consumer()->NewContractSpecifier();
        spec->LocalSymbol("ESM7");
        spec->Symbol("ES");
        spec->SecType(korvanesp::SecTypeFuture);
        spec->Expiry("20070615");
        spec->Exchange("GLOBEX");
        spec->CurrencyCode("USD");
        contract->Specifier(spec);
        contract->MinimumTick(0.25);
        contract->Multiplier(50);
        list->AddContract(contract);
        contractConsumer->LoadComplete(handle, list);
    }
};

class LadderEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps referring to argc and argv for its whole life, so they are static
        // rather than locals of this function.
        static int argc = 1;
        static char name[] = "korvaneui_e2e_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    LadderEndToEnd() { brokerlink::EngineRegistry::reset(); }
    // The display goes first, while its ticker still exists; the ticker is then stopped, unless
    // the lost connection already did that, before the API root is released.
    ~LadderEndToEnd() override {
        display.reset();
        if (ticker && ticker->State() != korvane::TickerStateStopped) ticker->StopTicker();
        ticker.reset();
        root.reset();
        brokerlink::EngineRegistry::reset();
    }
    // Turns the loop in 5 ms slices until the condition holds or the time is up. The condition is
    // evaluated once more at the end, so one that came true in the last slice still counts.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        return done();
    }
    // A side's book as price -> size: the ticker's ladder, or the display's column.
    static std::map<double, std::string> book(const korvane::DepthLadder& ladder) {
        std::map<double, std::string> out;
        // lastPosition() is an index, not a count, hence the inclusive bound.
        for (int32_t i = 0; i <= ladder.lastPosition(); ++i)
            if (ladder.cell(i).size > 0) out[ladder.cell(i).price] = std::to_string(ladder.cell(i).size);
        return out;
    }
    // Turns rows back into prices: row 1 is the highest price and each row below is 0.25 less.
    // Quarters are exact in binary, so these prices can match the book's map keys exactly.
    std::map<double, std::string> shown(int32_t col) const {
        std::map<double, std::string> out;
        for (int32_t row = 1; row <= display->ladderRows(); ++row) {
            const std::string& size = display->DOMGrid.TextMatrix(row, col);
            if (!size.empty()) out[display->highestPrice() - (row - 1) * 0.25] = size;
        }
        return out;
    }

    static QCoreApplication* app;
    // Declared ahead of the other instance members, so it is built before them and destroyed after
    // them.
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState;
    testsupport::SocketWorkstation tws{23};
    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<brokerlink::RealtimeDataServiceProvider> provider = brokerlink::createRealtimeDataServiceProvider();
    std::shared_ptr<korvane::Ticker> ticker;
    std::unique_ptr<korvaneui::DOMDisplay> display = std::make_unique<korvaneui::DOMDisplay>();
};

QCoreApplication* LadderEndToEnd::app = nullptr;

TEST_F(LadderEndToEnd, TheLadderEndsAsTheTickersBookAndALostConnectionEmptiesIt) {
    {
        // The handler is installed under the workstation's mutex, and the inner scope releases it
        // before the ticker starts.
        std::lock_guard lock(tws.mutex());
        tws.core().onMessage = [](testsupport::FakeWorkstation& w, const Fields& m) {
            if (m[0] == "1") { // the subscription: bid, ask, trade
                w.send({"1", "3", m[2], "1", "50.25", "300", "1"});
                w.send({"1", "3", m[2], "2", "50.5", "200", "1"});
                w.send({"1", "3", m[2], "4", "50.25", "2", "0"});
            } else if (m[0] == "10") { // the depth request: position, operation, side (1 bid), price, size
                const auto depth = [&](const char* p, const char* op, const char* side, const char* price,
                                       const char* size) {
                    w.send({"12", "1", m[2], p, op, side, price, size});
                };
                depth("0", "0", "1", "50.25", "300");
                depth("1", "0", "1", "50", "12");
                depth("2", "0", "1", "49.75", "20");
                // Update at position 1 turns size 12 into 15, the delete at 2 removes 49.75 and
                // the insert there puts 49.5 in its place: 50.25, 50 and 49.5 remain.
                depth("1", "1", "1", "50", "15");
                depth("2", "2", "1", "0", "0");
                depth("2", "0", "1", "49.5", "8");
                depth("0", "0", "0", "50.5", "200");
                depth("1", "0", "0", "50.75", "9");
                depth("2", "0", "0", "51", "4");
                // This update changes the price as well, 51 to 51.25. The delete at position 1
                // then moves it up, leaving 50.5 and 51.25 with last position 1.
                depth("2", "1", "0", "51.25", "6");
                depth("1", "2", "0", "0", "0");
                w.send({"1", "3", m[2], "4", "50.5", "1", "0"}); // a last trade after the book
            }
        };
    }
    root->ServiceProviders()->add(std::make_shared<EsContracts>());
    provider->port(tws.port());
    provider->clientID(7);
    provider->connectionRetryIntervalSecs(1);
    root->ServiceProviders()->add(provider);
    ticker = root->Tickers()->add(false);
    ticker->StartTicker(root->newContractSpecifier("ESM7", "ES", "GLOBEX", korvanesp::SecTypeFuture, "USD"));
    // The ladder is built around the price the ticker has when it is attached, so the first trade
    // must be in by then.
    ASSERT_TRUE(runUntil([&] { return ticker->TradePrice() == 50.25; }));
    // Twenty visible rows make the centring offset 20 / 2 = 10, as expected below.
    display->resize(6000, 20 * uicommon::GridModel::DefaultRowHeight);
    display->ticker(ticker);
    // Last position 1 also occurs midway through the ask inserts; the trade at 50.5, sent last,
    // marks the end of the script.
    ASSERT_TRUE(runUntil(
        [&] { return ticker->TradePrice() == 50.5 && ticker->askLadder(platform::libraryKey).lastPosition() == 1; }));
    // The wait above watches the ticker alone; this gives the display's centring timer time to
    // fire.
    loop.runFor(50);

    const auto& bids = ticker->bidLadder(platform::libraryKey);
    const auto& asks = ticker->askLadder(platform::libraryKey);
    EXPECT_EQ(book(bids), (std::map<double, std::string>{{50.25, "300"}, {50.0, "15"}, {49.5, "8"}}));
    EXPECT_EQ(shown(korvaneui::DOMDisplay::ColBids), book(bids));
    EXPECT_EQ(shown(korvaneui::DOMDisplay::ColAsks), book(asks));
    // The first trade's cell at 50.25 must have been emptied when the trade moved to 50.5.
    EXPECT_EQ(shown(korvaneui::DOMDisplay::ColLast), (std::map<double, std::string>{{50.5, "1"}}));
    EXPECT_EQ(display->DOMGrid.TopRow(), display->priceToRow(50.25) - 10); // centred on the first price

    // The workstation goes away: the ticker stops, and the ladder with it.
    tws.drop();
    ASSERT_TRUE(runUntil([&] { return ticker->State() == korvane::TickerStateStopped; }));
    EXPECT_FALSE(display->hasTicker());
    EXPECT_TRUE(shown(korvaneui::DOMDisplay::ColBids).empty());
    EXPECT_TRUE(shown(korvaneui::DOMDisplay::ColAsks).empty());
    for (int32_t row = 1; row <= display->ladderRows(); ++row)
        for (int32_t col : {korvaneui::DOMDisplay::ColBids, korvaneui::DOMDisplay::ColAsks}) {
            // A cell never filled has colour 0, an emptied one has the ladder's background; a bid
            // or ask colour would be a leftover.
            const uicommon::OleColor colour = display->DOMGrid.cell(row, col).backColor;
            ASSERT_TRUE(colour == 0 || colour == korvaneui::DOMDisplay::LadderBackColor) << row << " " << col;
        }
}

} // namespace
