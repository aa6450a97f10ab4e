// The executions summary's model: fills of the library's simulated broker and executions handed to a
// workspace's collection as the library hands them, one line per execution id, sorted on a column's text.
#include "ui/trading/ExecutionsSummary.h"

#include "api/contracts/ContractSpecifier.h"
#include "api/orders/Execution.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ThreadState.h"
#include "ui/trading/LocaleDates.h"
#include "ui/trading/tests/SummaryFixture.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <string>
#include <vector>

using korvaneui::ExecutionsSummary;
using namespace korvane; // NOLINT(google-build-using-namespace)

namespace {

// Fixture for the summary's model, run without a window: a simulated market with its workspace
// feeds the summary, and the tests read the resulting lines straight from its list. Executions
// come either from orders the market fills or from report(), which puts a made-up one into a
// workspace's collection. A workspace has to be monitored before its executions arrive, since
// earlier ones are not listed. The default locale is process-wide, so it is set for each test and
// put back afterwards.
class ExecutionsSummaryModel : public testsupport::ThreadStateTest {
protected:
    ExecutionsSummaryModel() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~ExecutionsSummaryModel() override {
        // Listening ends while the market and its workspaces are still alive; the members are
        // destroyed only after this body.
        summary.finish();
        QLocale::setDefault(QLocale::c());
    }

    // An execution as a provider reports it, added to a workspace's collection as the library adds it.
    std::shared_ptr<Execution> report(const std::shared_ptr<WorkSpace>& w, const std::string& id, int32_t quantity,
                                      korvanesp::OrderActions action = korvanesp::ActionBuy, double price = 4500.25) {
        auto e = createExecution();
        e->execId(id);
        e->orderBrokerId("77");
        e->action(action);
        e->quantity(quantity);
        e->price(price);
        // One day is 1.0, so a quantity of 9 adds 9/24 = 0.375 and gives 9:00:00 AM. Quantities
        // below 24 stay on the same date, which leaves only the hour to tell the time texts apart.
        e->time(platform::Date(46023 + static_cast<double>(quantity) / 24)); // at the quantity's hour
        e->ContractSpecifier(std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(
            market.root->newContractSpecifier("ESM7", "ES", "GLOBEX", SecTypeFuture)));
        // The tests read the list directly after this call without running an event loop, so the
        // summary has to write its line during the add.
        w->Executions()->add(platform::libraryKey, e);
        return e;
    }
    // The texts of one column from the top line down, which is how the tests see the sort order.
    // Lines count from 0 and columns from 1, hence the col - 1 into the texts.
    std::vector<std::string> column(int32_t col) const {
        std::vector<std::string> out;
        for (int32_t p = 0; p < list().LineCount(); ++p)
            out.push_back(list().line(p).texts[static_cast<size_t>(col - 1)]);
        return out;
    }
    const uicommon::ListViewModel& list() const { return summary.ExecutionsList; }

    // Declared before the summary, so it is destroyed after it.
    summarytest::Market market;
    ExecutionsSummary summary;
};

TEST_F(ExecutionsSummaryModel, SevenColumnsSortedOnTheTimeDescendingAndTheirShareOfTheWidth) {
    std::vector<std::string> headers;
    for (int32_t c = 1; c <= list().ColumnCount(); ++c)
        headers.push_back(list().column(c).header);
    EXPECT_EQ(headers, (std::vector<std::string>{"Exec id", "ID", "Action", "Quant", "Symb", "Price", "Time"}));
    EXPECT_EQ(list().ToolTipText(), "Filled orders");
    EXPECT_EQ(list().SortKey(), 7);
    EXPECT_EQ(list().SortOrder(), uicommon::ListViewModel::SortDescending);
    summary.Resize(10000, 3000);
    std::vector<int32_t> widths;
    for (int32_t c = 1; c <= 7; ++c)
        widths.push_back(list().column(c).width);
    // Each column is a fixed share of the 10000: 25, 10, 8, 8, 8, 10 and 23 percent. Together they
    // take 9200, so the columns do not fill the list.
    EXPECT_EQ(widths, (std::vector<int32_t>{2500, 1000, 800, 800, 800, 1000, 2300}));
    EXPECT_EQ(list().Width(), 10000);
    EXPECT_EQ(list().Height(), 3000);
}

TEST_F(ExecutionsSummaryModel, EachFillOfTheSimulatedBrokerMakesOneLine) {
    auto es = market.ticker("ESM7");
    market.bracket(es, 0, 0, 0); // a market buy: fills at the next ask
    market.quote(*es, 'A', 4500.25);
    ASSERT_EQ(market.workspace->Executions()->Count(), 1);
    summary.monitorWorkspace(market.workspace);
    EXPECT_EQ(list().LineCount(), 0) << "what was there before is not listed";

    auto sell = es->defaultOrderContext();
    int32_t two = 2;
    sell->executeOrderPlex(sell->CreateSellOrderPlex(two, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0,
                                                     TargetOrderTypeNone, 0, 0, 0));
    // The sell order waits for a bid; this quote fills it at 4500.5, the price the line must show.
    market.quote(*es, 'B', 4500.5);
    ASSERT_EQ(market.workspace->Executions()->Count(), 2);
    ASSERT_EQ(list().LineCount(), 1);
    // The newest execution is the last in the collection; the first one, the buy, has no line.
    const auto fill = *(market.workspace->Executions()->end() - 1);
    const auto& line = list().line(0);
    EXPECT_EQ(line.key, fill->execId());
    EXPECT_EQ(line.texts, (std::vector<std::string>{fill->execId(), fill->orderBrokerId(), "SELL", "2", "ESM7",
                                                    "4500.5", korvaneui::generalDateText(fill->time()).toStdString()}));
}

TEST_F(ExecutionsSummaryModel, AnExecutionReportedAgainRewritesItsLine) {
    auto other = market.root->WorkSpaces()->add("Other");
    summary.monitorWorkspace(market.workspace);
    summary.monitorWorkspace(other);
    // Both workspaces report the same execution id. The line is keyed by that id alone, so the
    // second report replaces quantity, action and price instead of adding a line.
    report(market.workspace, "0001.01", 3);
    report(other, "0001.01", 5, korvanesp::ActionSell, 4501);
    ASSERT_EQ(list().LineCount(), 1);
    EXPECT_EQ(list().Text("0001.01", ExecutionsSummary::ColQuantity), "5");
    EXPECT_EQ(list().Text("0001.01", ExecutionsSummary::ColAction), "SELL");
    EXPECT_EQ(list().Text("0001.01", ExecutionsSummary::ColPrice), "4501");

    // Anything but a buy shows as a sell.
    struct Case {
        korvanesp::OrderActions action;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             {korvanesp::ActionBuy, "BUY"}, {korvanesp::ActionSell, "SELL"}, {korvanesp::ActionNone, "SELL"}}) {
        // A separate id for each action gives each case its own line, so no case reads the text
        // left by the one before.
        const std::string id = "A" + std::to_string(static_cast<int>(c.action));
        report(market.workspace, id, 1, c.action);
        EXPECT_EQ(list().Text(id, ExecutionsSummary::ColAction), c.shown);
    }
}

TEST_F(ExecutionsSummaryModel, AHeaderClickSortsOnItsColumnsTextAndAgainTheOtherWay) {
    summary.monitorWorkspace(market.workspace);
    for (const int32_t q : {9, 10, 2})
        report(market.workspace, "E" + std::to_string(q), q);
    // By the time's text, not the time: "9:00:00 AM" after "2:00:00 AM" after "10:00:00 AM".
    EXPECT_EQ(column(ExecutionsSummary::ColQuantity), (std::vector<std::string>{"9", "2", "10"}));
    // The time is already the sort column, so a click on its header only turns the order round.
    summary.ExecutionsList.headerClick(ExecutionsSummary::ColTime);
    EXPECT_EQ(list().SortOrder(), uicommon::ListViewModel::SortAscending);
    EXPECT_EQ(column(ExecutionsSummary::ColQuantity), (std::vector<std::string>{"10", "2", "9"}));
    summary.ExecutionsList.headerClick(ExecutionsSummary::ColTime);
    EXPECT_EQ(list().SortOrder(), uicommon::ListViewModel::SortDescending);
    // A click on another column makes it the sort column and starts ascending, although the time
    // was last sorted descending. As texts "10" comes before "2" and "2" before "9".
    summary.ExecutionsList.headerClick(ExecutionsSummary::ColQuantity);
    EXPECT_EQ(list().SortKey(), ExecutionsSummary::ColQuantity);
    EXPECT_EQ(column(ExecutionsSummary::ColQuantity), (std::vector<std::string>{"10", "2", "9"})) << "as texts";
}

TEST_F(ExecutionsSummaryModel, ClearEmptiesTheListAndFinishEndsTheListening) {
    summary.monitorWorkspace(market.workspace);
    report(market.workspace, "X1", 1);
    report(market.workspace, "X2", 1);
    // Clearing drops the lines but keeps the workspace monitored, so X3 still arrives.
    summary.clear();
    EXPECT_EQ(list().LineCount(), 0);
    report(market.workspace, "X3", 1);
    EXPECT_EQ(list().LineCount(), 1);
    summary.finish();
    report(market.workspace, "X4", 1);
    EXPECT_EQ(list().LineCount(), 1) << "the lines stay; nothing more arrives";
    summary.monitorWorkspace(market.workspace);
    report(market.workspace, "X5", 1);
    // X3 and X5: monitoring again after finish works, but X4, reported in between, is not caught
    // up on.
    EXPECT_EQ(list().LineCount(), 2);
}

} // namespace
