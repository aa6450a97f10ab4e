/*
 * Drives the order ticket through its field models, with a fake source in the place of an order
 * context and a recording plex in the place of working orders. A test shapes the source, binds it
 * with setUp, then types with Text, picks with select and leaves fields with leave, and reads back
 * texts, enabled states, colours and visibility. Order types, times in force, trigger methods,
 * attributes and the tick size are taken at the binding, so a change to them needs another setUp;
 * quotes are read when a price is computed and may change afterwards. The later tests turn to the
 * checks on leaving a field, the checks before placing, the text filters and the layout.
 */
#include "ui/trading/OrderTicket.h"

#include "testing/fakes/FakeTicketSource.h"
#include "ui/trading/tests/ControlFixture.h"

#include <memory>
#include <string>
#include <vector>

using korvaneui::OrderTicket;
using korvaneui::OrderTicketPage;
using namespace korvane; // NOLINT(google-build-using-namespace)
using uicommon::FieldModel;
using uicommon::ListFieldModel;
using uicommon::SystemColorButtonFace;
using uicommon::SystemColorWindowBackground;

namespace {

// Keeps the list's order, so a comparison with the result fails on a misplaced entry as well as on
// a missing or an extra one.
std::vector<std::string> texts(const ListFieldModel& list) {
    std::vector<std::string> out;
    for (const auto& item : list.items())
        out.push_back(item.text);
    return out;
}

// Matches texts() index by index: the same position gives an entry's caption there and its data
// here.
std::vector<int32_t> values(const ListFieldModel& list) {
    std::vector<int32_t> out;
    for (const auto& item : list.items())
        out.push_back(item.data);
    return out;
}

// Looks the entry up by its data because its index depends on what the source permits. A value
// that is not listed ends this helper before pick(-1), but not the calling test: ASSERT returns
// from the current function only, so the test goes on with the earlier selection and later
// failures may just follow from that.
void select(ListFieldModel& list, int32_t value) {
    const int32_t index = list.IndexOfData(value);
    ASSERT_GE(index, 0) << value;
    list.pick(index);
}

// GoogleTest builds a new fixture for each test, so ticket, source, plex and log start fresh and
// no test depends on another's selections.
class Ticket : public controltest::ControlTest {
protected:
    // The members are complete before this body runs, so the handler may write to captionLog
    // although it is declared after the ticket. Captions raised while the ticket itself was being
    // constructed are not in the log.
    Ticket() {
        captions = ticket.CaptionChanged.connect([this](const std::string& c) { captionLog.push_back(c); });
    }
    // Not GoogleTest's SetUp, which runs by itself: a test calls this one when it is ready, so it
    // can first look at the unbound ticket or change the source. A further call fills the lists
    // again from the source's present values and resets the pages.
    void setUp() { ticket.setupForOrderContext(source); }
    OrderTicketPage& page(int32_t p) { return ticket.page(p); }

    OrderTicket ticket;
    // The tick is 0.25 unless a test replaces the source: 100.25 is then on the grid, 100.3 is off
    // it, and an offset of 2 ticks is worth 0.5.
    std::shared_ptr<testsupport::FakeTicketSource> source = std::make_shared<testsupport::FakeTicketSource>(0.25);
    // Unknown to the ticket until a test calls holdOrderPlex. From then on its changes list shows
    // which accepted values were handed over, until releaseOrderPlex.
    std::shared_ptr<testsupport::RecordingTicketPlex> plex = std::make_shared<testsupport::RecordingTicketPlex>();
    std::vector<std::string> captionLog;
    // Declared last and so destroyed first, before the log its handler writes to and the ticket it
    // is connected to.
    platform::Connection captions;
};

// Goes through three states: the ticket as constructed, a reset with nothing bound, and the
// binding. Placing may become possible in the last one only.
TEST_F(Ticket, ConstructedTicketHasSchemesAndActionsButNoContextLists) {
    EXPECT_EQ(texts(ticket.OrderSchemeCombo), (std::vector<std::string>{"Bracket order", "Simple order"}));
    // The data is not the index: the bracket is entry 0 with data 1, the simple order entry 1 with
    // data 0. Thus select(ticket.OrderSchemeCombo, 0) elsewhere means the simple scheme.
    EXPECT_EQ(values(ticket.OrderSchemeCombo), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(ticket.OrderSchemeCombo.ListIndex(), 0);
    EXPECT_TRUE(ticket.BracketTabStrip.Visible());
    // Tabs count from 1 and pages from 0, so tab 1 shows page 0 and tab 3 shows page 2.
    EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), 1);
    // Nothing to place with or reset to before a ticker and its order context are bound.
    EXPECT_FALSE(ticket.PlaceOrdersButton.Enabled());
    EXPECT_FALSE(ticket.ResetButton.Enabled());
    EXPECT_FALSE(ticket.CancelButton.Visible());
    EXPECT_FALSE(ticket.ModifyButton.Visible());
    EXPECT_FALSE(ticket.UndoButton.Visible());
    EXPECT_EQ(texts(page(0).ActionCombo), (std::vector<std::string>{"Buy", "Sell"}));
    EXPECT_EQ(values(page(0).ActionCombo), (std::vector<int32_t>{1, 2}));
    // Stop and target have a blank action with data 0 ahead of Buy and Sell. The entry has no such
    // item, so its user can pick only a direction.
    for (int32_t p : {1, 2}) {
        EXPECT_EQ(texts(page(p).ActionCombo), (std::vector<std::string>{"", "Buy", "Sell"}));
        EXPECT_EQ(values(page(p).ActionCombo), (std::vector<int32_t>{0, 1, 2}));
    }
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(page(p).ActionCombo.ListIndex(), -1);
        EXPECT_EQ(page(p).TypeCombo.ListCount(), 0);
        EXPECT_EQ(page(p).TIFCombo.ListCount(), 0);
        EXPECT_EQ(page(p).TriggerMethodCombo.ListCount(), 0);
        // The pages share one area of the ticket, so the controls of just one page may be visible
        // at a time.
        for (FieldModel* control : page(p).controls())
            EXPECT_EQ(control->Visible(), p == 0);
    }
    EXPECT_EQ(ticket.tickSize(), 0);
    // Reset before any context: the empty lists have nothing to select, and nothing fails.
    ticket.resetClicked();
    // The action lists are filled at construction, so the reset can choose Buy here while the type
    // lists are still empty.
    EXPECT_EQ(page(0).ActionCombo.SelectedData(), ActionBuy);
    EXPECT_EQ(page(0).QuantityText.Text(), "1");
    // The reset restores values but must not open the ticket for placing; that depends on the
    // binding below.
    EXPECT_FALSE(ticket.PlaceOrdersButton.Enabled());
    setUp();
    EXPECT_TRUE(ticket.PlaceOrdersButton.Enabled());
    EXPECT_TRUE(ticket.ResetButton.Enabled());
}

// Binds the same ticket three times with different permissions. The expected lists are compared
// whole, so an entry left over from an earlier binding would fail the test.
TEST_F(Ticket, ListsFollowWhatTheContextPermits) {
    setUp();
    EXPECT_EQ(texts(page(0).TypeCombo),
              (std::vector<std::string>{"Limit", "Market", "Stop", "Bid price", "Ask price", "Last trade price"}));
    // The values do not ascend: the ticket has its own order, with Limit at the top.
    EXPECT_EQ(values(page(0).TypeCombo), (std::vector<int32_t>{1008, 1000, 1012, 1005, 1006, 1007}));
    EXPECT_EQ(texts(page(1).TypeCombo),
              (std::vector<std::string>{"None", "Stop", "Bid price", "Ask price", "Last trade price", "Auto"}));
    EXPECT_EQ(values(page(1).TypeCombo), (std::vector<int32_t>{2000, 2001, 2003, 2004, 2005, 2006}));
    EXPECT_EQ(texts(page(2).TypeCombo),
              (std::vector<std::string>{"None", "Limit", "Bid price", "Ask price", "Last trade price", "Auto"}));
    EXPECT_EQ(values(page(2).TypeCombo), (std::vector<int32_t>{3000, 3001, 3004, 3005, 3006, 3007}));
    // The values 1, 2 and 4 are single bits, as fits the source's tifs, where the last part of
    // this test leaves just TIFDay.
    EXPECT_EQ(texts(page(1).TIFCombo), (std::vector<std::string>{"DAY", "GTC", "IOC"}));
    EXPECT_EQ(values(page(1).TIFCombo), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(texts(page(2).TriggerMethodCombo), (std::vector<std::string>{"Default", "Last"}));
    EXPECT_EQ(page(2).TriggerMethodCombo.ListIndex(), 0);
    EXPECT_EQ(ticket.tickSize(), 0.25);

    // Every type permitted: the full lists in their order, and never a limit-if-touched target.
    source->orderTypes = -1;
    // 15 is 1 + 2 + 4 + 8, so all four methods are permitted. The list below shows them in the
    // ticket's order, 1, 4, 2, 8, not in the order of the bits.
    source->triggerMethods = 15;
    setUp();
    EXPECT_EQ(values(page(0).TypeCombo), (std::vector<int32_t>{1008, 1000, 1012, 1013, 1005, 1006, 1007, 1009, 1001,
                                                               1010, 1002, 1011, 1003, 1004}));
    EXPECT_EQ(values(page(1).TypeCombo), (std::vector<int32_t>{2000, 2001, 2002, 2003, 2004, 2005, 2006}));
    EXPECT_EQ(values(page(2).TypeCombo), (std::vector<int32_t>{3000, 3001, 3003, 3004, 3005, 3006, 3007}));
    EXPECT_EQ(values(page(0).TriggerMethodCombo), (std::vector<int32_t>{1, 4, 2, 8}));

    // Without limit orders: no limit or quote-relative entries, and the reset keeps the first entry type.
    source->orderTypes = OrderTypeMarket | OrderTypeStop;
    // Together with the narrower order types this shrinks lists that were longer a moment ago, so
    // the next binding has to replace their contents and not add to them.
    source->tifs = TIFDay;
    setUp();
    EXPECT_EQ(texts(page(0).TypeCombo), (std::vector<std::string>{"Market", "Stop"}));
    // Permitting market and stop orders gives the target no type of its own, and None remains as
    // the one choice.
    EXPECT_EQ(texts(page(2).TypeCombo), (std::vector<std::string>{"None"}));
    // A reset prefers a limit entry. With none in the list the selection falls on the first item,
    // here Market.
    EXPECT_EQ(page(0).TypeCombo.SelectedData(), EntryOrderTypeMarket);
    EXPECT_EQ(texts(page(0).TIFCombo), (std::vector<std::string>{"DAY"}));
}

TEST_F(Ticket, EachOrderTypeEnablesItsPriceFields) {
    source->orderTypes = -1;
    setUp();
    // The target's limit-if-touched type is never listed; it is added here to see its rule.
    page(2).TypeCombo.AddItemWithData("Limit if touched", TargetOrderTypeLimitIfTouched);
    // One row per order type: the page it belongs to and which of its three price fields must be
    // enabled. The type's thousands go with the page: 1000s on page 0, 2000s on page 1, 3000s on
    // page 2.
    struct Case {
        int32_t page, type;
        bool price, stop, offset;
    };
    // No row enables the offset together with a price or trigger, since a quote-relative price is
    // computed and not typed. For example 1011 and 1013 take both price and trigger, 1008 the
    // price alone, 1005 the offset alone, and 1000 none of them.
    const std::vector<Case> cases{
        {0, 1000, false, false, false}, {0, 1001, false, false, false}, {0, 1002, false, false, false},
        {0, 1004, false, false, false}, {0, 1003, false, true, false},  {0, 1005, false, false, true},
        {0, 1006, false, false, true},  {0, 1007, false, false, true},  {0, 1008, true, false, false},
        {0, 1009, true, false, false},  {0, 1010, true, false, false},  {0, 1011, true, true, false},
        {0, 1012, false, true, false},  {0, 1013, true, true, false},   {1, 2000, false, false, false},
        {1, 2001, false, true, false},  {1, 2002, true, true, false},   {1, 2003, false, false, true},
        {1, 2004, false, false, true},  {1, 2005, false, false, true},  {1, 2006, false, false, true},
        {2, 3000, false, false, false}, {2, 3001, true, false, false},  {2, 3002, true, true, false},
        {2, 3003, false, true, false},  {2, 3004, false, false, true},  {2, 3005, false, false, true},
        {2, 3006, false, false, true},  {2, 3007, false, false, true},
    };
    for (const Case& c : cases) {
        OrderTicketPage& pg = page(c.page);
        // From a state opposite to the expected one, so that each of the three is seen to change.
        for (auto [field, on] : {std::pair{&pg.PriceText, c.price}, std::pair{&pg.StopPriceText, c.stop},
                                 std::pair{&pg.OffsetText, c.offset}})
            field->Enabled(!on);
        // A witness outside the type rule: were the rule to enable fields at large, this one would
        // come on and the check after the pick would catch it.
        pg.MinQuantityText.Enabled(false);
        // No selection changes nothing; then the type is picked as the user would.
        pg.TypeCombo.ListIndex(-1);
        // The price still has the opposite state, so what follows is the work of the pick.
        // Clearing the selection also makes the pick a real change where the set-up had already
        // chosen that type, such as 2000 on page 1.
        EXPECT_EQ(pg.PriceText.Enabled(), !c.price) << c.type;
        select(pg.TypeCombo, c.type);
        EXPECT_EQ(pg.PriceText.Enabled(), c.price) << c.type;
        EXPECT_EQ(pg.StopPriceText.Enabled(), c.stop) << c.type;
        EXPECT_EQ(pg.OffsetText.Enabled(), c.offset) << c.type;
        // The colour must move with the enabled state: window background for a field open to
        // typing, button face for a closed one.
        EXPECT_EQ(pg.PriceText.BackColor(), c.price ? SystemColorWindowBackground : SystemColorButtonFace) << c.type;
        EXPECT_FALSE(pg.MinQuantityText.Enabled()) << c.type << ": a field outside the rule changed";
        pg.MinQuantityText.Enabled(true);
    }
}

// Takes away one attribute at a time and looks at all three pages, on the same ticket throughout.
TEST_F(Ticket, EachUnsupportedAttributeDisablesItsField) {
    for (const auto& [control, attribute] : page(0).attributes()) {
        // Assigned, not added, so the attribute of the previous round is supported again and its
        // field has to be enabled again by the next binding.
        source->unsupported = {attribute};
        setUp();
        for (int32_t p = 0; p < 3; ++p) {
            OrderTicketPage& pg = page(p);
            const auto controls = pg.attributes();
            for (size_t i = 0; i < controls.size(); ++i) {
                FieldModel* field = controls.at(i).first;
                // The order type decides the two price fields after the attribute rule.
                if (field == &pg.PriceText || field == &pg.StopPriceText) continue;
                // The stop and target actions follow the entry's, and are never the user's.
                if (field == &pg.ActionCombo && p != 0) continue;
                // Checks both directions: the field of the missing attribute is disabled, and a
                // field with a different attribute stays enabled.
                EXPECT_EQ(field->Enabled(), controls.at(i).second != attribute)
                    << "page " << p << " field " << i << " with attribute " << attribute << " unsupported";
            }
        }
    }
    // The binding leaves page 0 on Limit. That type opens the price even with its attribute
    // unsupported, and closes the trigger and the offset.
    source->unsupported = {OrderAttLimitPrice, OrderAttTriggerPrice};
    setUp();
    EXPECT_TRUE(page(0).PriceText.Enabled());
    EXPECT_FALSE(page(0).StopPriceText.Enabled());
    EXPECT_FALSE(page(0).OffsetText.Enabled());
}

TEST_F(Ticket, QuoteRelativePricesFollowTheQuoteAndTheOffset) {
    setUp();
    // Set after the binding, which shows that the quote is read when the price is computed.
    source->ask = 100.50;
    select(page(0).TypeCombo, EntryOrderTypeAsk);
    page(0).OffsetText.Text("-2");
    // -2 ticks of 0.25 make -0.5, and 100.50 - 0.50 is 100.00. The price is written with two
    // decimals, the offset's value without padding.
    EXPECT_EQ(page(0).PriceText.Text(), "100.00");
    EXPECT_EQ(page(0).OffsetValueText.Text(), "-0.5");
    source->ask = 101.25;
    // Changing the fake's quote tells the ticket nothing, so the test asks for the new price
    // itself: 101.25 - 0.50 = 100.75.
    ticket.updatePriceFromOffset(0);
    EXPECT_EQ(page(0).PriceText.Text(), "100.75");
    // Text that is no number counts as no offset.
    page(0).OffsetText.Text("-");
    // A lone minus sign is what the field holds while a negative offset is being typed, and the
    // text filter lets it through, so the computation has to cope with it.
    EXPECT_EQ(page(0).PriceText.Text(), "101.25");
    EXPECT_EQ(page(0).OffsetValueText.Text(), "");

    select(page(1).TypeCombo, StopOrderTypeAuto);
    page(1).OffsetText.Text("8");
    // An Auto price has no quote in it and is the offset alone: 8 ticks of 0.25 are 2.00. With the
    // offset empty it becomes 0.00, not blank.
    EXPECT_EQ(page(1).PriceText.Text(), "2.00");
    page(1).OffsetText.Text("");
    EXPECT_EQ(page(1).PriceText.Text(), "0.00");

    // A type that is not quote-relative leaves the price alone.
    page(2).PriceText.Text("99.00");
    select(page(2).TypeCombo, TargetOrderTypeLimit);
    // The price was typed before the type was picked, so neither the pick nor this explicit call
    // may overwrite it.
    ticket.updatePriceFromOffset(2);
    EXPECT_EQ(page(2).PriceText.Text(), "99.00");
}

TEST_F(Ticket, EntryActionSetsTheOppositeOnStopAndTargetInBracketsOnly) {
    setUp();
    select(page(0).ActionCombo, ActionSell);
    for (int32_t p : {1, 2}) {
        EXPECT_EQ(page(p).ActionCombo.SelectedData(), ActionBuy);
        EXPECT_FALSE(page(p).ActionCombo.Enabled());
        EXPECT_EQ(page(p).ActionCombo.BackColor(), SystemColorButtonFace);
    }
    // In the simple scheme an entry pick no longer reaches the other pages: the stop keeps the Buy
    // it got from the Sell above, where a bracket would have given it Sell.
    select(ticket.OrderSchemeCombo, 0);
    select(page(0).ActionCombo, ActionBuy);
    EXPECT_EQ(page(1).ActionCombo.SelectedData(), ActionBuy);
    select(ticket.OrderSchemeCombo, 1);
    EXPECT_EQ(page(1).ActionCombo.SelectedData(), ActionBuy);
    EXPECT_EQ(page(2).ActionCombo.SelectedData(), ActionBuy);
}

TEST_F(Ticket, SchemesSwitchCaptionsTabsAndPages) {
    setUp();
    // Drops the captions raised by the binding, so the log holds those of the scheme changes
    // alone.
    captionLog.clear();
    // Brings page 2 to the front first; otherwise the check that the simple scheme shows page 0
    // would pass without any switch.
    ticket.BracketTabStrip.select(3);
    select(ticket.OrderSchemeCombo, 0);
    EXPECT_FALSE(ticket.BracketTabStrip.Visible());
    for (int32_t p = 0; p < 3; ++p)
        for (FieldModel* control : page(p).controls())
            EXPECT_EQ(control->Visible(), p == 0);
    select(ticket.OrderSchemeCombo, 1);
    EXPECT_TRUE(ticket.BracketTabStrip.Visible());
    // The bracket starts again at the entry's tab and does not return to tab 3, chosen before the
    // scheme changed.
    EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), 1);
    EXPECT_TRUE(ticket.PlaceOrdersButton.Visible());
    EXPECT_FALSE(ticket.ModifyButton.Visible());
    // Two scheme changes give two captions, and the tab selection before them gives none.
    EXPECT_EQ(captionLog, (std::vector<std::string>{"Create a single order", "Create a bracket order"}));

    ticket.BracketTabStrip.select(3);
    for (int32_t p = 0; p < 3; ++p)
        for (FieldModel* control : page(p).controls())
            EXPECT_EQ(control->Visible(), p == 2);
}

TEST_F(Ticket, ClearPageRecomputesAQuoteRelativePriceWithoutItsOffset) {
    setUp();
    source->bid = 99.75;
    select(page(0).TypeCombo, EntryOrderTypeBid);
    page(0).OffsetText.Text("3");
    // 3 ticks of 0.25 on a bid of 99.75: 99.75 + 0.75 = 100.50.
    EXPECT_EQ(page(0).PriceText.Text(), "100.50");
    ticket.clearPage(0);
    // Clearing keeps the quote-relative type, so the price falls back to the bare bid and does not
    // become blank.
    EXPECT_EQ(page(0).PriceText.Text(), "99.75");
    EXPECT_EQ(page(0).OffsetValueText.Text(), "");
    EXPECT_EQ(page(0).TypeCombo.SelectedData(), EntryOrderTypeBid);
}

TEST_F(Ticket, ResetReturnsEveryPageToANewBracket) {
    setUp();
    source->ask = 100.5;
    // Fills the pages with values that differ from those of a new bracket, so a field the reset
    // forgets is found below.
    for (int32_t p = 0; p < 3; ++p) {
        OrderTicketPage& pg = page(p);
        pg.QuantityText.Text("7");
        for (auto* check : pg.checks())
            check->Value(1);
        for (auto* text : pg.freeTexts())
            text->Text("x");
        pg.DisplaySizeText.Text("3");
        pg.DiscrAmountText.Text("0.5");
        pg.StopPriceText.Text("4");
    }
    select(page(0).TypeCombo, EntryOrderTypeAsk);
    page(0).OffsetText.Text("2");
    select(page(1).TypeCombo, StopOrderTypeAuto);
    page(1).OffsetText.Text("4");
    // The scheme is changed before the action, so the Sell stays on page 0. The reset has to bring
    // back the bracket, Buy on the entry and Sell on the other two.
    select(ticket.OrderSchemeCombo, 0);
    select(page(0).ActionCombo, ActionSell);

    ticket.resetClicked();
    EXPECT_EQ(ticket.OrderSchemeCombo.SelectedData(), 1);
    EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), 1);
    for (int32_t p = 0; p < 3; ++p) {
        OrderTicketPage& pg = page(p);
        EXPECT_EQ(pg.QuantityText.Text(), "1");
        for (auto* check : pg.checks())
            EXPECT_EQ(check->Value(), 0);
        for (auto* text : pg.freeTexts())
            EXPECT_EQ(text->Text(), "");
        EXPECT_EQ(pg.DisplaySizeText.Text(), "");
        EXPECT_EQ(pg.DiscrAmountText.Text(), "");
        EXPECT_EQ(pg.StopPriceText.Text(), "");
        EXPECT_EQ(pg.OffsetText.Text(), "");
        EXPECT_EQ(pg.ActionCombo.SelectedData(), p == 0 ? ActionBuy : ActionSell);
        EXPECT_EQ(pg.TIFCombo.ListIndex(), 0);
        for (FieldModel* control : pg.controls())
            EXPECT_EQ(control->Visible(), p == 0);
    }
    EXPECT_EQ(page(0).TypeCombo.SelectedData(), EntryOrderTypeLimit);
    EXPECT_EQ(page(1).TypeCombo.SelectedData(), StopOrderTypeNone);
    EXPECT_EQ(page(2).TypeCombo.SelectedData(), TargetOrderTypeNone);
    // The quote-relative prices were recomputed without their offsets before the types went back.
    EXPECT_EQ(page(0).PriceText.Text(), "100.50");
    // The Auto type was still selected when its offset was cleared, which gives 0.00. Page 2 never
    // had a quote-relative type, so its price stays empty.
    EXPECT_EQ(page(1).PriceText.Text(), "0.00");
    EXPECT_EQ(page(2).PriceText.Text(), "");
    // The enabled states must be those of the final types, Limit and None, and not those of Ask
    // and Auto, which were in force while the pages were cleared.
    EXPECT_TRUE(page(0).PriceText.Enabled());
    EXPECT_FALSE(page(0).OffsetText.Enabled());
    EXPECT_FALSE(page(1).StopPriceText.Enabled());
    EXPECT_FALSE(page(0).OrderIDText.Enabled());
}

// Field checks when the field is left.

TEST_F(Ticket, LeavingAFieldRefusesBadValuesAndHandsGoodOnesToAShownPlex) {
    setUp();
    // A row types one text into one field and leaves it, with or without a plex on show; accepted
    // is what leave() must answer.
    struct Case {
        int32_t page;
        const char* field; // "quantity", "price" or "trigger"
        const char* text;
        bool withPlex;
        bool accepted;
    };
    // Zero is refused as a new entry quantity but accepted for a shown plex, while -3 is refused
    // in both. 2147483647 is the largest 32-bit quantity and one more is refused. Prices must be
    // above zero and on the 0.25 grid, so 100.25 passes and 100.3 does not. An empty price or
    // trigger is refused on these pages, which have an action.
    const std::vector<Case> cases{
        {0, "quantity", "0", false, false},
        {0, "quantity", "0", true, true},
        {0, "quantity", "2.5", false, false},
        {0, "quantity", "-3", false, false},
        {0, "quantity", "-3", true, false},
        {0, "quantity", "abc", false, false},
        {0, "quantity", "2147483648", true, false},
        {1, "quantity", "2147483647", false, true},
        {0, "price", "", false, false},
        {0, "price", "100.3", false, false},
        {0, "price", "0", false, false},
        {0, "price", "-1", false, false},
        {0, "price", "100.25", false, true},
        {1, "trigger", "99.5", true, true},
        {2, "trigger", "", true, false},
    };
    for (const Case& c : cases) {
        // The rows share one ticket, so the plex is set or released for each of them; one left
        // from an earlier row would change what is accepted and where it goes.
        if (c.withPlex)
            ticket.holdOrderPlex(plex);
        else
            ticket.releaseOrderPlex();
        OrderTicketPage& pg = page(c.page);
        const std::string field = c.field;
        uicommon::TextFieldModel& text = field == "quantity" ? pg.QuantityText
                                         : field == "price"  ? pg.PriceText
                                                             : pg.StopPriceText;
        text.Text(c.text);
        // Cleared just before leave(), so any change counted below comes from this row.
        plex->changes.clear();
        EXPECT_EQ(text.leave(), c.accepted) << c.page << " " << c.field << " " << c.text;
        EXPECT_EQ(text.Text(), c.text) << "a refusal keeps the text as typed";
        // A value is handed over once, and only if it was accepted and a plex is held; a refusal
        // must not reach the plex.
        EXPECT_EQ(plex->changes.size(), c.withPlex && c.accepted ? 1U : 0U) << c.text;
    }
}

TEST_F(Ticket, AcceptedQuantitiesGoToTheRightPlaces) {
    setUp();
    // In a bracket with no plex shown, the entry's accepted quantity is copied to the stop and
    // target when the field is left.
    page(0).QuantityText.Text("5");
    EXPECT_TRUE(page(0).QuantityText.leave());
    EXPECT_EQ(page(1).QuantityText.Text(), "5");
    EXPECT_EQ(page(2).QuantityText.Text(), "5");

    // Puts the quantities back to 1, so the 1 expected on page 1 below shows that the simple
    // scheme copies nothing.
    ticket.resetClicked();
    select(ticket.OrderSchemeCombo, 0);
    page(0).QuantityText.Text("6");
    EXPECT_TRUE(page(0).QuantityText.leave());
    EXPECT_EQ(page(1).QuantityText.Text(), "1");

    ticket.holdOrderPlex(plex);
    page(2).QuantityText.Text("3");
    EXPECT_TRUE(page(2).QuantityText.leave());
    page(0).PriceText.Text("100.25");
    EXPECT_TRUE(page(0).PriceText.leave());
    page(1).StopPriceText.Text("98");
    EXPECT_TRUE(page(1).StopPriceText.leave());
    using Change = testsupport::RecordingTicketPlex::Change;
    // The entries are field, page and value, in the order the fields were left. Only these three
    // appear: the quantity of 6 was accepted before the plex was held.
    EXPECT_EQ(plex->changes, (std::vector<Change>{{"quantity", 2, 3}, {"price", 0, 100.25}, {"trigger", 1, 98}}));
    // With a plex held, the target's 3 went to the plex and left the entry's own quantity alone.
    EXPECT_EQ(page(0).QuantityText.Text(), "6");
}

TEST_F(Ticket, APriceOnAPageWithoutActionMayOnlyBeLeftEmpty) {
    setUp();
    select(ticket.OrderSchemeCombo, 0);
    select(page(1).ActionCombo, ActionNone);
    // Nothing the user could type would be accepted here if an empty price were refused too.
    EXPECT_TRUE(page(1).PriceText.leave());
    page(1).PriceText.Text("100.25");
    // 100.25 is on the tick grid, so it is the missing action that refuses it here, not the price
    // itself.
    EXPECT_FALSE(page(1).PriceText.leave());
}

// The checks before orders are placed.

TEST_F(Ticket, ValidatePageChecksTheFieldsOfTheTypeInOrder) {
    source->orderTypes = -1;
    // A row picks a type, types the given fields and names the field that must be marked. Fields
    // it does not name keep what the binding left, such as a quantity of 1.
    struct Case {
        const char* name;
        int32_t page;
        int32_t type;
        std::vector<std::pair<const char*, const char*>> fields; // name, text
        bool withPlex;
        const char* invalid; // the field marked, or "" when the page passes
    };
    // The first failing field is the one marked: in a stop limit the trigger comes before the
    // price, and both come before display size, minimum and discretionary amount. Offsets are
    // whole ticks from -100 to 100 inclusive. A shown plex excuses a zero quantity on the entry
    // but not on the stop. Type None passes whatever the page holds. A discretionary amount of
    // 0.75 is 3 ticks; 0.10 is less than one.
    const std::vector<Case> cases{
        {"limit on the grid", 0, 1008, {{"price", "100.25"}}, false, ""},
        {"limit off the grid", 0, 1008, {{"price", "100.3"}}, false, "price"},
        {"limit of zero", 0, 1008, {{"price", "0"}}, false, "price"},
        {"negative limit", 0, 1008, {{"price", "-1"}}, false, "price"},
        {"empty limit", 0, 1008, {{"price", ""}}, false, "price"},
        {"market to limit", 0, 1004, {{"price", ""}}, false, ""},
        {"quantity 0 new", 0, 1004, {{"quantity", "0"}}, false, "quantity"},
        {"quantity 0 shown", 0, 1004, {{"quantity", "0"}}, true, ""},
        {"quantity 2.5", 0, 1004, {{"quantity", "2.5"}}, false, "quantity"},
        {"quantity beyond 32 bits", 0, 1004, {{"quantity", "2147483648"}}, false, "quantity"},
        {"stop quantity 0", 1, 2001, {{"quantity", "0"}, {"trigger", "99"}}, true, "quantity"},
        {"offset empty", 0, 1006, {{"offset", ""}}, false, ""},
        {"offset 100", 0, 1006, {{"offset", "100"}}, false, ""},
        {"offset -100", 1, 2006, {{"offset", "-100"}}, false, ""},
        {"offset 101", 0, 1006, {{"offset", "101"}}, false, "offset"},
        {"offset -101", 2, 3007, {{"offset", "-101"}}, false, "offset"},
        {"offset 1.5", 0, 1005, {{"offset", "1.5"}}, false, "offset"},
        {"stop limit checks the trigger first", 0, 1013, {{"price", "x"}, {"trigger", ""}}, false, "trigger"},
        {"stop limit then the price", 1, 2002, {{"price", ""}, {"trigger", "99"}}, false, "price"},
        {"target if touched", 2, 3003, {{"trigger", "0.1"}}, false, "trigger"},
        {"stop none passes whatever", 1, 2000, {{"quantity", "x"}, {"display", "0"}}, false, ""},
        {"target none passes whatever", 2, 3000, {{"quantity", "0"}}, false, ""},
        {"display size 0", 0, 1000, {{"display", "0"}}, false, "display"},
        {"min qty 0", 0, 1000, {{"min", "0"}}, false, "min"},
        {"display and min 1", 0, 1000, {{"display", "1"}, {"min", "2147483647"}}, false, ""},
        {"discretionary off the grid", 0, 1000, {{"discr", "0.10"}}, false, "discr"},
        {"discretionary on the grid", 0, 1000, {{"discr", "0.75"}}, false, ""},
        {"type before options", 0, 1012, {{"trigger", ""}, {"display", "0"}}, false, "trigger"},
    };
    for (const Case& c : cases) {
        // Binding again for each row resets the fields, so a bad text from one row cannot fail the
        // next.
        setUp();
        // Released first, because a plex held for an earlier row would let this one pass with a
        // quantity of 0.
        ticket.releaseOrderPlex();
        if (c.withPlex) ticket.holdOrderPlex(plex);
        OrderTicketPage& pg = page(c.page);
        select(pg.TypeCombo, c.type);
        // The reference return type matters: a deduced one would be a copy, and the address
        // comparison below needs the page's own field. Names not listed here fall through to the
        // discretionary amount, so a new field needs its own line.
        const auto field = [&](const std::string& n) -> uicommon::TextFieldModel& {
            if (n == "quantity") return pg.QuantityText;
            if (n == "price") return pg.PriceText;
            if (n == "trigger") return pg.StopPriceText;
            if (n == "offset") return pg.OffsetText;
            if (n == "display") return pg.DisplaySizeText;
            if (n == "min") return pg.MinQuantityText;
            return pg.DiscrAmountText;
        };
        for (const auto& [n, text] : c.fields)
            field(n).Text(text);
        const std::string invalid = c.invalid;
        EXPECT_EQ(ticket.validatePage(c.page), invalid.empty()) << c.name;
        if (invalid.empty()) continue;
        // Comparing addresses proves that the marked field is on the checked page, not its
        // namesake on another.
        EXPECT_EQ(ticket.invalidField(c.page), &field(invalid)) << c.name;
        EXPECT_EQ(field(invalid).BackColor(), OrderTicket::InvalidFieldColor) << c.name;
    }
}

TEST_F(Ticket, PricesOnTheTickGridPassWhateverTheirBinaryRounding) {
    // 100.3 / 0.1 is a hair below 1003 in doubles: an exact floor test would refuse a price the contract takes.
    EXPECT_TRUE(OrderTicket::IsValidPrice("100.3", 0.1));
    // 100.35 is 1003.5 ticks of 0.1. The tolerance for rounding must stay well below such a half
    // tick.
    EXPECT_FALSE(OrderTicket::IsValidPrice("100.35", 0.1));
    // With a tick of 0, which is what an unbound ticket has, there is no grid and the price is
    // refused.
    EXPECT_FALSE(OrderTicket::IsValidPrice("1", 0));
    // Replaced before setUp, because the ticket takes its tick size from the source it is bound
    // to.
    source = std::make_shared<testsupport::FakeTicketSource>(0.1);
    setUp();
    page(0).PriceText.Text("100.3");
    EXPECT_TRUE(page(0).PriceText.leave());
    EXPECT_TRUE(ticket.validatePage(0));
    // The same rounding in another field: 0.3 / 0.1 comes out just below 3 in doubles.
    page(0).DiscrAmountText.Text("0.3");
    EXPECT_TRUE(ticket.validatePage(0));
}

TEST_F(Ticket, AnInvalidFieldIsColouredUntilTheNextCheckOrEnabling) {
    setUp();
    select(page(1).TypeCombo, StopOrderTypeStop);
    // Puts the entry in front, so the failing check has to bring the stop's tab, number 2, forward
    // by itself.
    ticket.BracketTabStrip.select(1);
    // Fails because the trigger price is still empty, as the binding left it.
    EXPECT_FALSE(ticket.validatePage(1));
    EXPECT_EQ(ticket.BracketTabStrip.SelectedIndex(), 2);
    EXPECT_TRUE(page(1).StopPriceText.Visible());
    EXPECT_FALSE(page(0).StopPriceText.Visible());
    EXPECT_EQ(page(1).StopPriceText.BackColor(), 13683450U);
    // A check of another page leaves it coloured.
    page(0).PriceText.Text("100");
    EXPECT_TRUE(ticket.validatePage(0));
    EXPECT_EQ(page(1).StopPriceText.BackColor(), 13683450U);

    page(1).StopPriceText.Text("98.75");
    // 98.75 is 395 ticks of 0.25. Typing it does not settle the colour; the new check of the same
    // page does.
    EXPECT_TRUE(ticket.validatePage(1));
    EXPECT_EQ(page(1).StopPriceText.BackColor(), SystemColorWindowBackground);

    // A change of enabling sets the colour of the field's state.
    page(1).StopPriceText.Text("");
    EXPECT_FALSE(ticket.validatePage(1));
    // None closes the trigger field, so the grey of a disabled field replaces the mark although no
    // check has run.
    select(page(1).TypeCombo, StopOrderTypeNone);
    EXPECT_EQ(page(1).StopPriceText.BackColor(), SystemColorButtonFace);

    // In the simple scheme page 0 is already in front.
    select(ticket.OrderSchemeCombo, 0);
    // A limit entry without a price fails here too, but the marking must not bring back the tab
    // strip, which the simple scheme hides.
    page(0).PriceText.Text("");
    EXPECT_FALSE(ticket.validatePage(0));
    EXPECT_FALSE(ticket.BracketTabStrip.Visible());
    EXPECT_TRUE(page(0).PriceText.Visible());
}

TEST_F(Ticket, TextFiltersRefuseWhatNoFieldHolds) {
    // Digits throughout, so it can be refused for its length alone; the 40 digits below show that
    // the limit is far lower than this.
    const std::string paste(10240, '1');
    const std::string digits40(40, '9');
    for (const std::string& bad : {std::string("12a"), std::string("abc"), digits40, paste, std::string("1\t2")})
        EXPECT_FALSE(OrderTicket::acceptNumberText(bad)) << bad.size();
    // The filter looks at characters and length, not at whether the text is a finished number.
    // Empty text and a lone minus must pass, since typing goes through them, and so must the
    // blanks and apostrophe of a price in fractions.
    for (const std::string& good :
         {std::string(""), std::string("-"), std::string("100.25"), std::string("101 ' 16"), std::string("2147483647")})
        EXPECT_TRUE(OrderTicket::acceptNumberText(good)) << good;
    EXPECT_FALSE(OrderTicket::acceptFreeText(paste));
    // Free text takes letters and colons, which the number filter has no use for, but no line
    // break, as the fields hold one line.
    EXPECT_FALSE(OrderTicket::acceptFreeText("a\nb"));
    EXPECT_TRUE(OrderTicket::acceptFreeText("20260105 09:30:00 EST"));
}

TEST_F(Ticket, LayoutKeepsTheDesignedPlacesWithoutAMeasurer) {
    EXPECT_EQ(ticket.Width(), OrderTicket::DesignWidth);
    EXPECT_EQ(ticket.Height(), OrderTicket::DesignHeight);
    // Gives left, top, width and height, in that order, for the comparisons below.
    const auto place = [](const FieldModel& f) {
        return std::vector<int32_t>{f.Left(), f.Top(), f.Width(), f.Height()};
    };
    EXPECT_EQ(place(ticket.BracketTabStrip), (std::vector<int32_t>{120, 480, 7335, 5280}));
    // The frames fit inside the strip: this one ends at 240 + 3015 = 3255, left of the options at
    // 3360, and at 840 + 2895 = 3735, above the ticker frame at 3840. The ticker and options
    // frames both end at 5655, within the strip's 5760.
    EXPECT_EQ(place(ticket.OrderFrame), (std::vector<int32_t>{240, 840, 3015, 2895}));
    EXPECT_EQ(place(ticket.OptionsFrame), (std::vector<int32_t>{3360, 840, 3975, 4815}));
    EXPECT_EQ(place(ticket.TickerFrame), (std::vector<int32_t>{240, 3840, 3015, 1815}));
    EXPECT_EQ(place(ticket.PlaceOrdersButton), (std::vector<int32_t>{7560, 840, 1095, 495}));
    EXPECT_EQ(place(ticket.CancelButton), (std::vector<int32_t>{7560, 2040, 1095, 495}));
    EXPECT_EQ(place(ticket.ResetButton), (std::vector<int32_t>{7560, 2640, 1095, 495}));
    // These are the places of Modify and Undo with no plex shown. Showing one moves Modify onto
    // the Place button and Undo up to 1440.
    EXPECT_EQ(place(ticket.ModifyButton), (std::vector<int32_t>{7560, 4200, 1095, 495}));
    EXPECT_EQ(place(ticket.UndoButton), (std::vector<int32_t>{7560, 5160, 1095, 495}));
    EXPECT_EQ(place(ticket.OrderSimulationLabel), (std::vector<int32_t>{120, 5760, 7335, 375}));
    // Gathers what must not overlap. The strip and the frames stay out of it, as they surround the
    // other fields.
    std::vector<const FieldModel*> fields;
    for (FieldModel* control : page(0).controls())
        fields.push_back(control);
    for (const FieldModel* label :
         {&ticket.IdLabel, &ticket.ActionLabel, &ticket.QuantityLabel, &ticket.TypeLabel, &ticket.PriceLabel,
          &ticket.OffsetLabel, &ticket.StopPriceLabel, &ticket.TIFLabel, &ticket.OrderRefLabel,
          &ticket.GoodAfterTimeLabel, &ticket.GoodTillDateLabel, &ticket.DisplaySizeLabel, &ticket.MinQuantityLabel,
          &ticket.DiscrAmountLabel, &ticket.TriggerMethodLabel, &ticket.PlaceOrdersButton, &ticket.ResetButton})
        fields.push_back(label);
    controltest::expectApart(fields, ticket.Width(), ticket.Height());
    // Page 0 alone went through the overlap check. Equal tops, control by control, carry its
    // vertical spacing over to the pages that take its place.
    for (int32_t p : {1, 2})
        for (size_t i = 0; i < OrderTicketPage::ControlCount; ++i)
            EXPECT_EQ(page(p).controls().at(i)->Top(), page(0).controls().at(i)->Top());
}

} // namespace
