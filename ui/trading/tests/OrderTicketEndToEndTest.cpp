// The ticket on the whole library: the sample tick file replayed into a ticker that trades on the built-in
// simulated broker. A bracket typed into the view is placed, its entry fills at a replayed price, its stop
// is moved from the ticket and the plex is cancelled; the position manager's fills agree with the ticket.
#include "DialogFixture.h"

#include "api/core/ServiceProviders.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/PositionManager.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "ui/trading/OrderTicketWidget.h"

#include <QComboBox>
#include <QLineEdit>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using korvaneui::OrderTicketWidget;

class TicketEndToEnd : public dialogtest::DialogTest {
protected:
    QLineEdit* edit(const char* name) { return child<QLineEdit>(view, name); }
    // Types into a field as a user does: focus, replace, Tab out (which runs the field's check).
    void type(const char* name, const std::string& text) {
        QLineEdit* e = edit(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QString::fromStdString(text));
        QTest::keyClick(e, Qt::Key_Tab);
    }
    void choose(const char* name, korvaneui::ListFieldModel& model, int32_t value) {
        auto* combo = child<QComboBox>(view, name);
        const int32_t index = model.IndexOfData(value);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    OrderTicketWidget view;
};

TEST_F(TicketEndToEnd, ABracketTypedIntoTheTicketIsFilledMovedAndCancelledOnTheSimulatedBroker) {
    auto& ticket = view.control();
    view.show();
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), LogLevelNone, "Tick files");
    auto mill = root->Tickers()->createTapemill();
    mill->replaySpeed(0);
    mill->useTickfileContracts(true);

    std::shared_ptr<Ticker> ticker;
    std::shared_ptr<OrderPlex> plex;
    std::shared_ptr<PositionManager> pm; // the stopped ticker lets go of it
    std::string entryShown, stopTyped;
    int phase = 0;
    std::vector<platform::Connection> connections;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<Ticker>& t) {
        ticker = t;
        ticket.ticker(t);
        connections.push_back(t->trade.connect([&](const QuoteEvent&) {
            const double tick = ticker->Contract() ? ticker->Contract()->TickSize() : 0;
            if (phase == 0 && ticket.PlaceOrdersButton.Enabled() && !ticket.AskText.Text().empty() &&
                ticker->BidPrice() > 0) {
                phase = 1;
                // Buy one at the ask, stop 20 ticks under the bid, target 40 over the ask.
                type("PriceText_0", ticket.AskText.Text());
                choose("TypeCombo_1", ticket.page(1).TypeCombo, StopOrderTypeStop);
                type("StopPriceText_1", ticker->formatPrice(ticker->BidPrice() - 20 * tick));
                choose("TypeCombo_2", ticket.page(2).TypeCombo, TargetOrderTypeLimit);
                type("PriceText_2", ticker->formatPrice(ticker->AskPrice() + 40 * tick));
                click(view, "PlaceOrdersButton");
                auto active = ticker->defaultOrderContext()->activeOrderPlexes();
                if (active->Count() > 0) plex = *(active->end() - 1);
            } else if (phase == 1 && plex && plex->entryOrder()->status() == OrderStatusFilled) {
                phase = 2;
                // The host shows the working plex on the stop's tab; the stop moves 10 ticks closer.
                ticket.showOrderPlex(plex, 2);
                entryShown = ticket.page(0).PriceText.Text();
                stopTyped = ticker->formatPrice(plex->stoporder()->triggerPrice() + 10 * tick);
                type("StopPriceText_1", stopTyped);
                click(view, "ModifyButton");
            } else if (phase == 2) {
                phase = 3;
                pm = ticker->PositionManager();
                click(view, "CancelButton");
            }
        }));
    }));
    connections.push_back(mill->ReplayCompleted.connect([&] { loop.quit(); }));
    TickfileSpecifier spec;
    spec.filename = TICKET_SAMPLE_TICKFILE;
    mill->TickfileSpecifier(spec);
    loop.post([&] { mill->StartReplay(); });
    ASSERT_TRUE(loop.runFor(60000));

    ASSERT_EQ(phase, 3);
    ASSERT_NE(plex, nullptr);
    EXPECT_EQ(plex->entryOrder()->status(), OrderStatusFilled);
    EXPECT_EQ(ticker->formatPrice(plex->stoporder()->triggerPrice()), stopTyped);
    EXPECT_EQ(plex->stoporder()->status(), OrderStatusCancelled);
    EXPECT_EQ(plex->targetOrder()->status(), OrderStatusCancelled);
    EXPECT_EQ(ticket.orderPlex(), nullptr);
    // One fill, of the one bought, at the price the ticket showed for the entry.
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->positionSize(), 1);
    ASSERT_EQ(ticker->Executions()->Count(), 1);
    const auto fill = *ticker->Executions()->begin();
    EXPECT_EQ(fill->quantity(), 1);
    EXPECT_EQ(ticker->formatPrice(fill->price()), entryShown);
    connections.clear();
    ticket.finish();
    root->ServiceProviders()->RemoveAll();
}

} // namespace
