// The order ticket on a real ticker and its real default order context, whose orders go to the recording
// submitter: the binding follows the context's readiness and the ticker's state, the ticker frame follows
// the quotes, Place creates and submits plexes, and a shown plex is changed, undone and cancelled.
#include "DialogFixture.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/ticker/tests/TickerFixture.h"
#include "spinterfaces/IOrder.h"
#include "spinterfaces/IOrderPlex.h"
#include "ui/trading/LocaleDates.h"
#include "ui/trading/OrderTicket.h"
#include "ui/trading/OrderTicketWidget.h"

#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using korvaneui::OrderTicket;
using korvaneui::OrderTicketPage;

void select(korvaneui::ListFieldModel& list, int32_t value) {
    const int32_t index = list.IndexOfData(value);
    ASSERT_GE(index, 0) << value;
    list.pick(index);
}

// An order as the submitter got it: action, quantity, type, limit and trigger price.
std::string describe(const std::shared_ptr<korvanesp::IOrder>& order) {
    if (!order) return "none";
    return std::to_string(order->Action()) + " " + std::to_string(order->quantity()) + " " +
           std::to_string(order->orderType()) + " " + platform::CStr(order->limitPrice()) + " " +
           platform::CStr(order->triggerPrice());
}

class TicketOrders : public tickertest::TickerTest {
protected:
    TicketOrders() {
        captions = ticket.CaptionChanged.connect([this](const std::string& c) { captionLog.push_back(c); });
    }
    // A running ticker quoting 100 / 100.25, last 100.25, its default context not yet ready.
    std::shared_ptr<Ticker> quoting() {
        auto t = running();
        reader().pushBid(t0, 100, 10);
        reader().pushAsk(t0, 100.25, 12);
        reader().pushTrade(t0, 100.25, 3);
        return t;
    }
    // The main side's submitter, which the default context speaks to.
    tickertest::TickerSubmitter& submitter() { return *submitters.at(0); }
    void ready(bool value = true) { submitter().reportReady(value); }
    std::shared_ptr<Ticker> bound() {
        auto t = quoting();
        ready();
        ticket.ticker(t);
        return t;
    }
    OrderTicketPage& page(int32_t p) { return ticket.page(p); }
    // Records the plexes the submitter is asked to execute.
    void recordPlexes() {
        submitter().hook = [this](const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
            if (call == "executeOrderPlex") executed.push_back(plex);
        };
    }
    std::vector<std::string> frame() {
        std::vector<std::string> out;
        for (auto* text : ticket.quoteTexts())
            out.push_back(text->Text());
        return out;
    }

    // A working buy plex of 2 at limit 100, with a stop at 99 and a target at 101 as asked.
    std::shared_ptr<OrderPlex> working(bool stop, bool target) {
        int32_t number = 2;
        auto plex = ticket.orderContext()->CreateBuyOrderPlex(
            number, EntryOrderTypeLimit, 100, 0, 0, stop ? StopOrderTypeStop : StopOrderTypeNone, stop ? 99 : 0, 0, 0,
            target ? TargetOrderTypeLimit : TargetOrderTypeNone, target ? 101 : 0, 0, 0);
        ticket.orderContext()->executeOrderPlex(plex);
        return plex;
    }
    void fill(const std::shared_ptr<Order>& order) {
        submitter().reportFill(order, order->quantity(), order->limitPrice());
        submitter().reportStatus(order->id(), korvanesp::OrderStatusFilled);
    }
    int32_t count(const std::string& call) {
        return static_cast<int32_t>(std::count(submitter().calls.begin(), submitter().calls.end(), call));
    }

    OrderTicket ticket;
    std::vector<std::string> captionLog;
    platform::Connection captions;
    std::vector<std::shared_ptr<korvanesp::IOrderPlex>> executed;
};

const std::vector<std::string> EmptyFrame(9, "");

TEST_F(TicketOrders, TheContextsReadinessAndTheTickersStopDriveTheTicket) {
    auto t = quoting();
    ticket.ticker(t);
    // Not ready: disabled and empty, the fields keep their contents, and no quote reaches the ticket.
    EXPECT_FALSE(ticket.PlaceOrdersButton.Enabled());
    EXPECT_FALSE(ticket.ResetButton.Enabled());
    EXPECT_FALSE(ticket.OrderSchemeCombo.Enabled());
    EXPECT_FALSE(page(0).QuantityText.Enabled());
    EXPECT_EQ(ticket.SymbolLabel.Text(), "");
    EXPECT_EQ(frame(), EmptyFrame);
    reader().pushBid(t0, 99.75, 4);
    EXPECT_EQ(ticket.BidText.Text(), "");

    // Ready: lists filled, reset, the frame live at once.
    captionLog.clear();
    ready();
    const auto& spec = *t->Contract()->specifier();
    EXPECT_EQ(ticket.SymbolLabel.Text(), spec.localSymbol() + " on " + spec.exchange());
    EXPECT_EQ(spec.localSymbol(), "ESH7");
    EXPECT_TRUE(ticket.PlaceOrdersButton.Enabled());
    EXPECT_TRUE(ticket.OrderSchemeCombo.Enabled());
    EXPECT_GT(page(0).TypeCombo.ListCount(), 0);
    EXPECT_EQ(captionLog, (std::vector<std::string>{"Create a bracket order"}));
    EXPECT_EQ(frame(), (std::vector<std::string>{"100.25", "12", "100.25", "3", "99.75", "4",
                                                 t->volume() == 0 ? "0" : std::to_string(t->volume()),
                                                 ticket.HighText.Text(), ticket.LowText.Text()}));
    EXPECT_EQ(ticket.BidText.Text(), t->BidPriceString());

    // The same ticker again: no set-up, no reset.
    page(0).QuantityText.Text("7");
    captionLog.clear();
    ticket.ticker(t);
    EXPECT_EQ(page(0).QuantityText.Text(), "7");
    EXPECT_TRUE(captionLog.empty());

    // NotReady disables; Ready again resets and listens once.
    ready(false);
    EXPECT_FALSE(ticket.PlaceOrdersButton.Enabled());
    EXPECT_EQ(frame(), EmptyFrame);
    EXPECT_EQ(page(0).QuantityText.Text(), "7");
    ready();
    EXPECT_EQ(page(0).QuantityText.Text(), "1");
    EXPECT_EQ(ticket.AskText.Text(), "100.25");

    // Stopped: disabled and empty, ticker and context forgotten; the old context's Ready does nothing.
    t->StopTicker();
    EXPECT_EQ(ticket.ticker(), nullptr);
    EXPECT_EQ(ticket.orderContext(), nullptr);
    EXPECT_FALSE(ticket.PlaceOrdersButton.Enabled());
    EXPECT_EQ(ticket.SymbolLabel.Text(), "");
    EXPECT_EQ(frame(), EmptyFrame);
    ready(false);
    ready();
    EXPECT_FALSE(ticket.PlaceOrdersButton.Enabled());
    EXPECT_EQ(ticket.SymbolLabel.Text(), "");
    // Place with nothing bound does nothing.
    ticket.placeClicked();
    EXPECT_TRUE(submitter().calls.empty() || submitter().calls.back() != "executeOrderPlex");
}

TEST_F(TicketOrders, QuotesFillTheFrameAndRepriceTheQuoteRelativePages) {
    bound();
    select(page(0).TypeCombo, EntryOrderTypeBid);
    page(0).OffsetText.Text("-2");
    EXPECT_EQ(page(0).PriceText.Text(), "99.50");
    reader().pushBid(t0, 100.5, 9);
    EXPECT_EQ(ticket.BidText.Text(), "100.50");
    EXPECT_EQ(ticket.BidSizeText.Text(), "9");
    EXPECT_EQ(page(0).PriceText.Text(), "100.00");
    const auto before = frame();
    reader().pushVolume(t0, 321);
    auto after = before;
    after[6] = "321";
    EXPECT_EQ(frame(), after);
}

TEST_F(TicketOrders, ASecondTickerTakesOverTheTicket) {
    auto first = bound();
    auto& firstReader = reader();
    auto second = newTicker();
    second->StartTicker(spec());
    ASSERT_EQ(submitters.size(), 4u);
    submitters[2]->reportReady(true);
    reader().pushBid(t0, 50, 5);
    ticket.ticker(second);
    EXPECT_EQ(ticket.BidText.Text(), "50.00");
    EXPECT_EQ(ticket.BidSizeText.Text(), "5");
    firstReader.pushBid(t0, 101, 1);
    EXPECT_EQ(ticket.BidText.Text(), "50.00");
    // Orders go to the second ticker's context.
    page(0).PriceText.Text("50");
    ticket.placeClicked();
    EXPECT_EQ(submitters[2]->calls.back(), "executeOrderPlex");
    EXPECT_TRUE(submitter().calls.empty() || submitter().calls.back() != "executeOrderPlex");
}

TEST_F(TicketOrders, SimulationLabelSaysWhereOrdersGo) {
    EXPECT_EQ(ticket.OrderSimulationLabel.Text(), "Orders are simulated");
    ticket.ordersAreSimulated(false);
    EXPECT_EQ(ticket.OrderSimulationLabel.Text(), "Orders are LIVE !!");
    ticket.ordersAreSimulated(true);
    EXPECT_EQ(ticket.OrderSimulationLabel.Text(), "Orders are simulated");
}

TEST_F(TicketOrders, FinishLetsGoOfTickerAndContext) {
    auto t = bound();
    page(0).QuantityText.Text("5");
    ticket.finish();
    EXPECT_EQ(ticket.ticker(), nullptr);
    reader().pushBid(t0, 98, 1);
    EXPECT_EQ(ticket.BidText.Text(), "100.00"); // the displays stay as they were
    ready(false);
    ready();
    EXPECT_EQ(page(0).QuantityText.Text(), "5"); // no set-up without a ticker
    ticket.placeClicked();
    ticket.finish();
    EXPECT_TRUE(submitter().calls.empty() || submitter().calls.back() != "executeOrderPlex");
}

TEST_F(TicketOrders, PlaceHandsTheFieldsToTheContextByScheme) {
    bound();
    recordPlexes();
    // A bracket: buy 2 at limit 100, stop at 99, target at 101 for 1, a reference on the entry and target.
    // The plex is made for page 0's quantity; stop and target then take their own pages' (the stop's 1 is
    // what clearing left).
    page(0).QuantityText.Text("2");
    page(0).PriceText.Text("100");
    page(0).OrderRefText.Text("entry ref");
    page(0).AllOrNoneCheck.Value(korvaneui::CheckFieldModel::Checked);
    select(page(1).TypeCombo, StopOrderTypeStop);
    page(1).StopPriceText.Text("99");
    select(page(2).TypeCombo, TargetOrderTypeLimit);
    page(2).PriceText.Text("101");
    page(2).QuantityText.Text("1");
    page(2).OrderRefText.Text("target ref");
    ticket.placeClicked();
    ASSERT_EQ(executed.size(), 1u);
    auto plex = executed.back();
    EXPECT_EQ(describe(plex->entryOrder()), "1 2 4 100 0");
    EXPECT_EQ(describe(plex->stoporder()), "2 1 32 0 99");
    EXPECT_EQ(describe(plex->targetOrder()), "2 1 4 101 0");
    EXPECT_EQ(plex->entryOrder()->originatorRef(), "entry ref");
    EXPECT_TRUE(plex->entryOrder()->allOrNone());
    EXPECT_EQ(plex->stoporder()->originatorRef(), "");
    EXPECT_EQ(plex->targetOrder()->originatorRef(), "target ref");
    // The fields stay, no plex is shown, and a second click places a second plex.
    EXPECT_EQ(page(0).PriceText.Text(), "100");
    EXPECT_EQ(ticket.orderPlex(), nullptr);
    ticket.placeClicked();
    EXPECT_EQ(executed.size(), 2u);

    // Simple, selling: no stop or target whatever pages 1 and 2 hold, options on the entry only.
    select(ticket.OrderSchemeCombo, 0);
    select(page(0).ActionCombo, ActionSell);
    page(0).PriceText.Text("");
    select(page(0).TypeCombo, EntryOrderTypeMarket);
    ticket.placeClicked();
    ASSERT_EQ(executed.size(), 3u);
    plex = executed.back();
    EXPECT_EQ(describe(plex->entryOrder()), "2 2 1 0 0");
    EXPECT_EQ(describe(plex->stoporder()), "none");
    EXPECT_EQ(describe(plex->targetOrder()), "none");
}

TEST_F(TicketOrders, PlaceSkipsAttributesTheOrderCannotTake) {
    auto t = quoting();
    submitter().attributes &= ~(OrderAttOriginatorRef | OrderAttDisplaySize);
    ready();
    ticket.ticker(t);
    recordPlexes();
    page(0).PriceText.Text("100");
    page(0).OrderRefText.Text("typed anyway");
    page(0).DisplaySizeText.Text("4");
    page(0).MinQuantityText.Text("3");
    ticket.placeClicked();
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(executed[0]->entryOrder()->originatorRef(), "");
    EXPECT_EQ(executed[0]->entryOrder()->displaySize(), 0);
    EXPECT_EQ(executed[0]->entryOrder()->minimumQuantity(), 3);
}

TEST_F(TicketOrders, AnUnreadableDateIsMarkedAndNothingIsPlaced) {
    bound();
    recordPlexes();
    page(0).PriceText.Text("100");
    select(page(2).TypeCombo, TargetOrderTypeLimit);
    page(2).PriceText.Text("101");
    for (auto field : {&OrderTicketPage::GoodAfterTimeText, &OrderTicketPage::GoodTillDateText}) {
        SCOPED_TRACE(field == &OrderTicketPage::GoodAfterTimeText ? "good after" : "good till");
        ticket.BracketTabStrip.SelectedIndex(1);
        (page(2).*field).Text("next tuesday");
        ticket.placeClicked();
        EXPECT_TRUE(executed.empty());
        EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), 3);
        EXPECT_EQ(ticket.invalidField(2), &(page(2).*field));
        EXPECT_EQ((page(2).*field).BackColor(), OrderTicket::InvalidFieldColor);
        (page(2).*field).Text("");
    }
    // A date as the ticket writes one reads back to the same time.
    const platform::Date when = t0.days + 1.25;
    page(0).GoodTillDateText.Text(korvaneui::generalDateText(when).toStdString());
    ticket.placeClicked();
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_NEAR(executed[0]->entryOrder()->goodTillDate().days, when.days, 1e-6);
    EXPECT_EQ(executed[0]->entryOrder()->goodAfterTime().days, 0);
}

TEST_F(TicketOrders, ShowingAPlexFillsItsPagesAndPicksTheTabByOrderNumber) {
    bound();
    auto plex = working(false, true);
    page(1).OrderRefText.Text("left alone");
    struct Case {
        int32_t number;
        int32_t tab; // 0: the tab selected before stays
    } cases[] = {{1, 1}, {2, 3}, {3, 0}, {-1, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        ticket.BracketTabStrip.SelectedIndex(2);
        captionLog.clear();
        ticket.showOrderPlex(plex, c.number);
        EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), c.tab == 0 ? 2 : c.tab);
        EXPECT_EQ(captionLog, (std::vector<std::string>{"Change a bracket order"}));
    }
    EXPECT_EQ(ticket.orderPlex(), plex);
    EXPECT_EQ(page(0).OrderIDText.Text(), plex->entryOrder()->id());
    EXPECT_EQ(page(0).PriceText.Text(), "100");
    EXPECT_EQ(page(0).StopPriceText.Text(), "");
    EXPECT_EQ(page(0).QuantityText.Text(), "2");
    EXPECT_EQ(page(0).TypeCombo.SelectedData(), EntryOrderTypeLimit);
    EXPECT_EQ(page(2).PriceText.Text(), "101");
    EXPECT_EQ(page(2).ActionCombo.SelectedData(), ActionSell);
    EXPECT_TRUE(page(0).QuantityText.Enabled());
    // No stop: its page disabled with what it held.
    EXPECT_FALSE(page(1).OrderRefText.Enabled());
    EXPECT_EQ(page(1).OrderRefText.Text(), "left alone");
    // The buttons of plex mode.
    EXPECT_FALSE(ticket.OrderSchemeCombo.Enabled());
    EXPECT_FALSE(ticket.PlaceOrdersButton.Visible());
    EXPECT_TRUE(ticket.ModifyButton.Visible());
    EXPECT_FALSE(ticket.ModifyButton.Enabled());
    EXPECT_EQ(ticket.ModifyButton.Left(), ticket.PlaceOrdersButton.Left());
    EXPECT_EQ(ticket.ModifyButton.Top(), ticket.PlaceOrdersButton.Top());
    EXPECT_TRUE(ticket.UndoButton.Visible());
    EXPECT_FALSE(ticket.UndoButton.Enabled());
    EXPECT_EQ(ticket.UndoButton.Left(), 7560);
    EXPECT_EQ(ticket.UndoButton.Top(), 1440);
    EXPECT_TRUE(ticket.CancelButton.Visible());

    // A filled entry: 0 picks the working target, and the entry's page stays disabled.
    fill(plex->entryOrder());
    EXPECT_FALSE(page(0).QuantityText.Enabled());
    ticket.showOrderPlex(plex, 0);
    EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), 3);
    EXPECT_FALSE(page(0).QuantityText.Enabled());

    // An entry alone is a single order, on the tabs all the same.
    auto single = working(false, false);
    captionLog.clear();
    ticket.showOrderPlex(single, 0);
    EXPECT_EQ(captionLog, (std::vector<std::string>{"Change a single order"}));
    EXPECT_TRUE(ticket.BracketTabStrip.Visible());
    EXPECT_FALSE(page(2).QuantityText.Enabled());
}

TEST_F(TicketOrders, ModifyAppliesTheChangesAndUndoTakesThemBack) {
    bound();
    auto plex = working(true, true);
    ticket.showOrderPlex(plex, 1);
    page(0).PriceText.Text("100.5");
    ASSERT_TRUE(page(0).PriceText.leave());
    EXPECT_TRUE(ticket.ModifyButton.Enabled());
    EXPECT_TRUE(ticket.UndoButton.Enabled());
    page(0).OrderRefText.Text("changed");
    ticket.modifyClicked();
    // Stop and target are sent too: their pages' trigger-method lists hold a method where the orders had none.
    EXPECT_EQ(submitter().calls.back(), "modifyOrderPlex(1,1,1,0)");
    EXPECT_DOUBLE_EQ(plex->entryOrder()->limitPrice(), 100.5);
    EXPECT_EQ(plex->entryOrder()->originatorRef(), "changed");
    EXPECT_FALSE(ticket.ModifyButton.Enabled());
    EXPECT_FALSE(ticket.UndoButton.Enabled());

    // Undo: the plex forgets the change, the page keeps what was typed.
    page(2).PriceText.Text("102");
    ASSERT_TRUE(page(2).PriceText.leave());
    EXPECT_TRUE(ticket.UndoButton.Enabled());
    ticket.undoClicked();
    EXPECT_FALSE(ticket.ModifyButton.Enabled());
    EXPECT_FALSE(ticket.UndoButton.Enabled());
    EXPECT_EQ(page(2).PriceText.Text(), "102");
    EXPECT_DOUBLE_EQ(plex->targetOrder()->limitPrice(), 101);
}

TEST_F(TicketOrders, ModifyStopsAtAnInvalidPage) {
    bound();
    auto plex = working(true, true);
    ticket.showOrderPlex(plex, 1);
    page(0).PriceText.Text("100.5");
    ASSERT_TRUE(page(0).PriceText.leave());
    const auto calls = submitter().calls.size();

    // A stop page that fails: the entry's options are copied, nothing is applied.
    page(0).OrderRefText.Text("copied");
    page(1).StopPriceText.Text("98.1");
    ticket.modifyClicked();
    EXPECT_EQ(submitter().calls.size(), calls);
    EXPECT_EQ(plex->entryOrder()->originatorRef(), "copied");
    EXPECT_DOUBLE_EQ(plex->entryOrder()->limitPrice(), 100);
    EXPECT_TRUE(ticket.ModifyButton.Enabled());
    EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), 2);

    // A date that does not read: marked, and not even the pages before it are copied.
    page(1).StopPriceText.Text("98");
    page(0).OrderRefText.Text("not copied");
    page(2).GoodTillDateText.Text("some day");
    ticket.modifyClicked();
    EXPECT_EQ(submitter().calls.size(), calls);
    EXPECT_EQ(plex->entryOrder()->originatorRef(), "copied");
    EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), 3);
    EXPECT_EQ(page(2).GoodTillDateText.BackColor(), OrderTicket::InvalidFieldColor);
    page(2).GoodTillDateText.Text("");
    ticket.modifyClicked();
    EXPECT_EQ(submitter().calls.back(), "modifyOrderPlex(1,1,1,0)");
    EXPECT_EQ(plex->entryOrder()->originatorRef(), "not copied");
}

TEST_F(TicketOrders, FillsDisablePagesAndCompletionReturnsToEntryMode) {
    bound();
    auto plex = working(true, true);
    ticket.showOrderPlex(plex, 0);
    fill(plex->entryOrder());
    EXPECT_FALSE(page(0).PriceText.Enabled());
    EXPECT_TRUE(page(1).QuantityText.Enabled());
    captionLog.clear();
    fill(plex->targetOrder());
    // The target's fill ends the plex: the stop is cancelled and the ticket is back in entry mode.
    submitter().reportStatus(plex->stoporder()->id(), korvanesp::OrderStatusCancelled);
    EXPECT_EQ(ticket.orderPlex(), nullptr);
    EXPECT_EQ(captionLog.back(), "Create a bracket order");
    EXPECT_TRUE(ticket.PlaceOrdersButton.Visible());
    EXPECT_FALSE(ticket.ModifyButton.Visible());
    EXPECT_TRUE(ticket.CancelButton.Visible());
    EXPECT_TRUE(ticket.OrderSchemeCombo.Enabled());
    EXPECT_EQ(page(0).OrderIDText.Text(), "");
}

TEST_F(TicketOrders, ACancelThatCompletesAtOnceLeavesTheTicketInEntryMode) {
    bound();
    auto plex = working(true, false);
    submitter().hook = [this](const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& p) {
        if (call != "cancelOrderPlex") return;
        for (const auto& order : {p->entryOrder(), p->stoporder()})
            submitter().reportStatus(order->korvaneId(), korvanesp::OrderStatusCancelled);
    };
    ticket.showOrderPlex(plex, 0);
    page(0).OrderRefText.Text("typed");
    ticket.cancelClicked();
    EXPECT_EQ(count("cancelOrderPlex"), 1);
    EXPECT_EQ(ticket.orderPlex(), nullptr);
    EXPECT_TRUE(ticket.PlaceOrdersButton.Visible());
    EXPECT_EQ(page(0).OrderRefText.Text(), "");
    // With no plex, Cancel only resets.
    page(0).OrderRefText.Text("again");
    ticket.cancelClicked();
    EXPECT_EQ(count("cancelOrderPlex"), 1);
    EXPECT_EQ(page(0).OrderRefText.Text(), "");
}

// The view over the bound ticket: the ticker frame's boxes show the quotes, read-only, and the Place button
// reaches the context. A picture of it is saved as OrderTicketBound.png.
TEST_F(TicketOrders, TheBoundViewShowsTheQuotesAndPlacesThroughTheContext) {
    dialogtest::application();
    bound();
    recordPlexes();
    korvaneui::OrderTicketWidget view(ticket, nullptr);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto box = [&](const char* name) { return view.findChild<QLineEdit*>(QString::fromLatin1(name)); };
    ASSERT_NE(box("BidText"), nullptr);
    EXPECT_EQ(box("BidText")->text(), QStringLiteral("100.00"));
    EXPECT_EQ(box("AskSizeText")->text(), QStringLiteral("12"));
    EXPECT_TRUE(box("LastText")->isReadOnly());
    reader().pushBid(t0, 99.75, 6);
    EXPECT_EQ(box("BidText")->text(), QStringLiteral("99.75"));
    EXPECT_EQ(box("BidSizeText")->text(), QStringLiteral("6"));

    QLineEdit* price = box("PriceText_0");
    price->setFocus();
    QTest::keyClicks(price, QStringLiteral("99.5"));
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("PlaceOrdersButton")), Qt::LeftButton);
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(describe(executed[0]->entryOrder()), "1 1 4 99.5 0");

    QCoreApplication::processEvents();
    const QPixmap picture = view.grab();
    ASSERT_FALSE(picture.isNull());
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(picture.save(QDir(dir).filePath(QStringLiteral("OrderTicketBound.png"))));
}

// However fast the quotes come, a quote box takes them at most once a frame: a burst within one frame
// gives each box one update, when the frame ends, and that shows the burst's last quote; the model has
// every quote as it comes.
TEST_F(TicketOrders, TheBoundViewShowsABurstOfQuotesOnceAFrameEndingWithTheLast) {
    dialogtest::application();
    bound();
    korvaneui::OrderTicketWidget view(ticket, nullptr);
    const auto box = [&](const char* name) { return view.findChild<QLineEdit*>(QString::fromLatin1(name)); };
    QLineEdit* bid = box("BidText");
    QLineEdit* bidSize = box("BidSizeText");
    ASSERT_TRUE(bid && bidSize);
    int bidUpdates = 0;
    int sizeUpdates = 0;
    QObject::connect(bid, &QLineEdit::textChanged, bid, [&] { ++bidUpdates; });
    QObject::connect(bidSize, &QLineEdit::textChanged, bidSize, [&] { ++sizeUpdates; });

    // After a quiet spell a quote shows at once, and the next turn of the loop opens a frame.
    reader().pushBid(t0, 99.75, 6);
    EXPECT_EQ(bid->text(), QStringLiteral("99.75"));
    EXPECT_EQ(bidSize->text(), QStringLiteral("6"));
    QCoreApplication::processEvents();
    bidUpdates = sizeUpdates = 0;

    for (int32_t i = 1; i <= 200; ++i) {
        reader().pushBid(t0, 90 + 0.25 * (i % 20), 100 + i);
        ASSERT_EQ(ticket.BidSizeText.Text(), std::to_string(100 + i));
    }
    EXPECT_EQ(bidUpdates, 0);
    EXPECT_EQ(sizeUpdates, 0);
    EXPECT_EQ(bid->text(), QStringLiteral("99.75"));
    QTRY_COMPARE(bidSize->text(), QStringLiteral("300"));
    EXPECT_EQ(bid->text(), QStringLiteral("90.00"));
    EXPECT_EQ(bidUpdates, 1);
    EXPECT_EQ(sizeUpdates, 1);

    // A frame with nothing new ends the run of frames; the next quote shows at once again.
    QTest::qWait(3 * korvaneui::OrderTicketWidget::FrameMilliseconds);
    reader().pushBid(t0, 98.5, 7);
    EXPECT_EQ(bid->text(), QStringLiteral("98.50"));
    EXPECT_EQ(bidSize->text(), QStringLiteral("7"));
}

} // namespace
