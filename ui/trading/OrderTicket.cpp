/*
 * Runs an order entry form that holds a single order or a bracket of entry, stop loss and target,
 * with one page of fields for each. The constructor connects the field signals and fills the lists
 * that need no source; setupForOrderContext() binds a source, fills the other lists by what it
 * permits and resets the ticket. After that the handlers keep dependent fields in step, the check
 * methods judge single fields and validatePage() a whole page. While plex_ is set, checked
 * quantities and prices are passed on to it. layout() places the fields and has to run again when
 * measured texts change.
 */
#include "ui/trading/OrderTicket.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "platform/DecimalText.h"
#include "platform/Variant.h"
#include "ui/common/TextFit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <tuple>

namespace korvaneui {

using namespace korvane; // NOLINT(google-build-using-namespace)

namespace {

// The scheme numbers are the data of the scheme list's items, so a selection reaches
// setOrderScheme() as one of them.
constexpr int32_t SchemeSimple = 0;
constexpr int32_t SchemeBracket = 1;

bool readNumber(std::string_view text, double& value) {
    return platform::tryReadDecimal(text, value);
}

bool isNumeric(std::string_view text) {
    double value = 0;
    return readNumber(text, value);
}

bool isCheckBox(const FieldModel* control) {
    return dynamic_cast<const CheckFieldModel*>(control) != nullptr;
}

// A field other than a check box shows its state by its back colour, so state and colour are set
// together here. That also paints over the colour of a field marked invalid.
void setEnabled(FieldModel& control, bool enabled) {
    control.Enabled(enabled);
    if (!isCheckBox(&control)) control.BackColor(enabled ? SystemColorWindowBackground : SystemColorButtonFace);
}

int32_t comboValue(const ListFieldModel& list) {
    return list.SelectedData();
}

// A value that the list does not hold leaves the selection as it was. resetTicket() leans on this:
// where limit orders are not permitted, the entry page stays on the type already selected.
void selectComboValue(ListFieldModel& list, int32_t value) {
    const int32_t index = list.IndexOfData(value);
    if (index >= 0) list.ListIndex(index);
}

void selectFirst(ListFieldModel& list) {
    if (list.ListCount() > 0) list.ListIndex(0);
}

// True when the two values share a bit, so a flag whose value is 0 would count as absent.
bool hasBit(int32_t set, int32_t bit) {
    return (set & bit) != 0;
}

// Which of a page's price fields an order type uses; an unknown type uses none and changes nothing.
struct PriceFields {
    // Cleared for a type that the switch in priceFieldsOf() does not list, to tell it from a type,
    // such as market, that is known but needs no price.
    bool known = true;
    bool price = false;
    bool stop = false;
    bool offset = false;
};

// One switch serves the three pages because their type values do not overlap; two equal case
// labels would not compile. enableFieldsForOrderType() opens fields by this table and pageValid()
// checks the same fields, so a new order type has to be added here for both to follow.
PriceFields priceFieldsOf(int32_t type) {
    PriceFields f;
    switch (type) {
    case EntryOrderTypeMarket:
    case EntryOrderTypeMarketOnOpen:
    case EntryOrderTypeMarketOnClose:
    case EntryOrderTypeMarketToLimit:
    case StopOrderTypeNone:
    case TargetOrderTypeNone:
        break;
    case EntryOrderTypeMarketIfTouched:
    case EntryOrderTypeStop:
    case StopOrderTypeStop:
    case TargetOrderTypeMarketIfTouched:
        f.stop = true;
        break;
    // These types take their price from a quote or from the offset alone. The user types an offset
    // in ticks, and updatePriceFromOffset() writes the price text.
    case EntryOrderTypeBid:
    case EntryOrderTypeAsk:
    case EntryOrderTypeLast:
    case StopOrderTypeBid:
    case StopOrderTypeAsk:
    case StopOrderTypeLast:
    case StopOrderTypeAuto:
    case TargetOrderTypeBid:
    case TargetOrderTypeAsk:
    case TargetOrderTypeLast:
    case TargetOrderTypeAuto:
        f.offset = true;
        break;
    case EntryOrderTypeLimit:
    case EntryOrderTypeLimitOnOpen:
    case EntryOrderTypeLimitOnClose:
    case TargetOrderTypeLimit:
        f.price = true;
        break;
    case EntryOrderTypeLimitIfTouched:
    case EntryOrderTypeStopLimit:
    case StopOrderTypeStopLimit:
    case TargetOrderTypeLimitIfTouched:
        f.price = true;
        f.stop = true;
        break;
    default:
        f.known = false;
        break;
    }
    return f;
}
} // namespace

OrderTicketPage::OrderTicketPage() {
    IgnoreRthCheck.Text("Ignore RTH");
    RthOnlyCheck.Text("RTH only");
    AllOrNoneCheck.Text("All or none");
    BlockOrderCheck.Text("Block order");
    ETradeOnlyCheck.Text("eTrade only");
    FirmQuoteOnlyCheck.Text("Firm quote only");
    HiddenCheck.Text("Hidden");
    OverrideCheck.Text("Override");
    SweepToFillCheck.Text("SweepToFill");
    // These two fields just show values. They are disabled once, and editable() leaves them out,
    // so enablePage() does not turn them on. The casts give the braced list a single element type.
    for (FieldModel* readOnly : {static_cast<FieldModel*>(&OrderIDText), static_cast<FieldModel*>(&OffsetValueText)})
        setEnabled(*readOnly, false);
}

// showPage() hides and shows a page through this list, so a field left out would stay visible over
// the other pages. ControlCount must match the 27 entries: with a larger count the array would end
// in null pointers, which the loops over it dereference.
std::array<FieldModel*, OrderTicketPage::ControlCount> OrderTicketPage::controls() {
    return {&OrderIDText,        &ActionCombo,     &QuantityText,      &TypeCombo,           &PriceText,
            &OffsetText,         &OffsetValueText, &StopPriceText,     &IgnoreRthCheck,      &TIFCombo,
            &RthOnlyCheck,       &OrderRefText,    &GoodAfterTimeText, &GoodAfterTimeTZText, &GoodTillDateText,
            &GoodTillDateTZText, &DisplaySizeText, &MinQuantityText,   &DiscrAmountText,     &TriggerMethodCombo,
            &AllOrNoneCheck,     &BlockOrderCheck, &ETradeOnlyCheck,   &FirmQuoteOnlyCheck,  &HiddenCheck,
            &OverrideCheck,      &SweepToFillCheck};
}

// The 27 controls less the two read-only ones make 25, and EditableCount must agree. A smaller
// count makes at() throw; a larger one leaves null pointers at the end, which setEnabled() would
// be handed.
std::array<FieldModel*, OrderTicketPage::EditableCount> OrderTicketPage::editable() {
    std::array<FieldModel*, EditableCount> out{};
    size_t n = 0;
    for (FieldModel* control : controls())
        if (control != &OrderIDText && control != &OffsetValueText) out.at(n++) = control;
    return out;
}

// Pairs a field with the order attribute that decides whether it can be used. OffsetText is
// absent, as it has no attribute here: the order type alone opens or closes it, in
// enableFieldsForOrderType().
std::array<std::pair<FieldModel*, OrderAttributeIds>, OrderTicketPage::AttributeCount> OrderTicketPage::attributes() {
    return {{{&ActionCombo, OrderAttAction},
             {&QuantityText, OrderAttQuantity},
             {&TypeCombo, OrderAttOrderType},
             {&PriceText, OrderAttLimitPrice},
             {&StopPriceText, OrderAttTriggerPrice},
             {&IgnoreRthCheck, OrderAttIgnoreRTH},
             {&TIFCombo, OrderAttTimeInForce},
             {&RthOnlyCheck, OrderAttRTHOnly},
             {&OrderRefText, OrderAttOriginatorRef},
             {&GoodAfterTimeText, OrderAttGoodAfterTime},
             {&GoodAfterTimeTZText, OrderAttGoodAfterTimeTZ},
             {&GoodTillDateText, OrderAttGoodTillDate},
             {&GoodTillDateTZText, OrderAttGoodTillDateTZ},
             {&DisplaySizeText, OrderAttDisplaySize},
             {&MinQuantityText, OrderAttMinimumQuantity},
             {&DiscrAmountText, OrderAttDiscretionaryAmount},
             {&TriggerMethodCombo, OrderAttStopTriggerMethod},
             {&AllOrNoneCheck, OrderAttAllOrNone},
             {&BlockOrderCheck, OrderAttBlockOrder},
             {&ETradeOnlyCheck, OrderAttETradeOnly},
             {&FirmQuoteOnlyCheck, OrderAttFirmQuoteOnly},
             {&HiddenCheck, OrderAttHidden},
             {&OverrideCheck, OrderAttOverrideConstraints},
             {&SweepToFillCheck, OrderAttSweepToFill}}};
}

std::array<CheckFieldModel*, 9> OrderTicketPage::checks() {
    return {&IgnoreRthCheck,     &RthOnlyCheck, &AllOrNoneCheck, &BlockOrderCheck, &ETradeOnlyCheck,
            &FirmQuoteOnlyCheck, &HiddenCheck,  &OverrideCheck,  &SweepToFillCheck};
}

std::array<TextFieldModel*, 7> OrderTicketPage::numberTexts() {
    return {&QuantityText,    &PriceText,       &OffsetText,     &StopPriceText,
            &DisplaySizeText, &MinQuantityText, &DiscrAmountText};
}

std::array<TextFieldModel*, 5> OrderTicketPage::freeTexts() {
    return {&OrderRefText, &GoodAfterTimeText, &GoodAfterTimeTZText, &GoodTillDateText, &GoodTillDateTZText};
}

OrderTicket::OrderTicket() {
    OrderSchemeLabel.Text("Order scheme");
    BracketTabStrip.AddTab("Entry");
    BracketTabStrip.AddTab("Stop loss");
    BracketTabStrip.AddTab("Target");
    OrderFrame.Text("Order");
    OptionsFrame.Text("Options");
    TickerFrame.Text("Ticker");
    PlaceOrdersButton.Text("&Place orders");
    CancelButton.Text("&Cancel");
    ResetButton.Text("&Reset");
    ModifyButton.Text("&Modify");
    UndoButton.Text("&Undo");
    CancelButton.Visible(false);
    ModifyButton.Visible(false);
    UndoButton.Visible(false);
    // Read as 0x00BBGGRR this is red 128 without green or blue: a dark red, not a navy blue.
    OrderSimulationLabel.ForeColor(0x000080);
    OrderSimulationLabel.Text("Orders are simulated");
    IdLabel.Text("Id");
    ActionLabel.Text("Action");
    QuantityLabel.Text("Quantity");
    TypeLabel.Text("Type");
    PriceLabel.Text("Price");
    OffsetLabel.Text("Offset (ticks)");
    StopPriceLabel.Text("Stop price");
    TIFLabel.Text("TIF");
    OrderRefLabel.Text("Order ref");
    GoodAfterTimeLabel.Text("Good after time");
    GoodTillDateLabel.Text("Good till date");
    DisplaySizeLabel.Text("Display size");
    MinQuantityLabel.Text("Min qty");
    DiscrAmountLabel.Text("Discr amount");
    TriggerMethodLabel.Text("Trigger method");
    AskLabel.Text("Ask");
    LastLabel.Text("Last");
    BidLabel.Text("Bid");
    VolumeLabel.Text("Volume");
    HighLabel.Text("High");
    LowLabel.Text("Low");

    // The handlers are connected before the lists are filled, so selections made while filling can
    // already reach them. The argument is a set of change bits; testing it keeps a change of
    // colour, place or enabled state from running the handler.
    connections_.push_back(OrderSchemeCombo.Changed.connect([this](int32_t what) {
        if ((what & FieldChangeSelection) != 0) setOrderScheme(comboValue(OrderSchemeCombo));
    }));
    // Tabs count from 1 and pages from 0: tab 2 shows page 1, the stop loss.
    connections_.push_back(BracketTabStrip.Click.connect([this] { showPage(BracketTabStrip.SelectedIndex() - 1); }));
    for (int32_t p = 0; p < PageCount; ++p) {
        OrderTicketPage& pg = page(p);
        // The page number is captured by value, since the loop variable is gone when the handler
        // runs.
        connections_.push_back(pg.ActionCombo.Changed.connect([this, p](int32_t what) {
            if ((what & FieldChangeSelection) != 0) actionChanged(p);
        }));
        connections_.push_back(pg.TypeCombo.Changed.connect([this, p](int32_t what) {
            if ((what & FieldChangeSelection) == 0) return;
            enableFieldsForOrderType(p);
            updatePriceFromOffset(p);
        }));
        connections_.push_back(pg.OffsetText.Changed.connect([this, p](int32_t what) {
            if ((what & FieldChangeText) != 0) offsetChanged(p);
        }));
        // These checks do more than judge the text. An accepted value is passed on to plex_ when
        // there is one, and without one an entry quantity in a bracket is copied to the other
        // pages.
        pg.QuantityText.Validation([this, p] { return quantityCheck(p); });
        pg.PriceText.Validation([this, p] { return priceCheck(p, false); });
        pg.StopPriceText.Validation([this, p] { return priceCheck(p, true); });
    }

    fillSchemeList();
    loadPageControls(1);
    loadPageControls(2);
    // The actions do not depend on the source and are filled once. The time-in-force, trigger and
    // type lists wait for setupForOrderContext().
    for (int32_t p = 0; p < PageCount; ++p)
        fillActionList(p);
    layout();
}

// at() throws for a page number out of range; a negative number turns into a huge index in the
// cast and is caught the same way.
OrderTicketPage& OrderTicket::page(int32_t p) {
    return pages_.at(static_cast<size_t>(p));
}

const OrderTicketPage& OrderTicket::page(int32_t p) const {
    return pages_.at(static_cast<size_t>(p));
}

// Binds the ticket to a source, or unbinds it with null: the tick size is then 0, no time in force
// or trigger method is listed, and the stop and target types shrink to their "none" items. The
// source must be set before the lists are filled, as they ask it what is permitted. The reset
// follows because it selects items in those lists, and the layout comes last because list widths
// are measured from their items.
void OrderTicket::setupForOrderContext(std::shared_ptr<OrderTicketSource> source) {
    source_ = std::move(source);
    tickSize_ = source_ ? source_->tickSize() : 0;
    for (int32_t p = 0; p < PageCount; ++p)
        fillTifList(p);
    for (int32_t p = 0; p < PageCount; ++p)
        fillTriggerMethodList(p);
    for (int32_t p = 0; p < PageCount; ++p)
        fillOrderTypeList(p);
    resetTicket();
    layout();
}

void OrderTicket::fillSchemeList() {
    OrderSchemeCombo.Clear();
    OrderSchemeCombo.AddItemWithData("Bracket order", SchemeBracket);
    OrderSchemeCombo.AddItemWithData("Simple order", SchemeSimple);
    // Item 0 is the bracket scheme although its data is 1: position and data differ, so code
    // compares the data.
    OrderSchemeCombo.ListIndex(0);
}

void OrderTicket::fillActionList(int32_t p) {
    ListFieldModel& list = page(p).ActionCombo;
    list.Clear();
    // The entry page must carry an action. The other pages offer "none" as their first item, which
    // clearPage() selects, and a page with that action counts as holding no order.
    if (p != 0) list.AddItemWithData(OrderActionToString(ActionNone), ActionNone);
    list.AddItemWithData(OrderActionToString(ActionBuy), ActionBuy);
    list.AddItemWithData(OrderActionToString(ActionSell), ActionSell);
}

void OrderTicket::fillTifList(int32_t p) {
    ListFieldModel& list = page(p).TIFCombo;
    list.Clear();
    const int32_t permitted = source_ ? source_->permittedOrderTifs() : 0;
    // The order of this list also sets the default, because clearPage() selects the first item:
    // day when permitted, otherwise the next one that is.
    for (const OrderTifs tif : {TIFDay, TIFGoodTillCancelled, TIFImmediateOrCancel})
        if (hasBit(permitted, tif)) list.AddItemWithData(OrderTIFToString(tif), tif);
}

void OrderTicket::fillTriggerMethodList(int32_t p) {
    ListFieldModel& list = page(p).TriggerMethodCombo;
    list.Clear();
    const int32_t permitted = source_ ? source_->permittedStopTriggerMethods() : 0;
    for (const StopTriggerMethods method :
         {StopTriggerDefault, StopTriggerLast, StopTriggerDoubleBidAsk, StopTriggerDoubleLast})
        if (hasBit(permitted, method)) list.AddItemWithData(OrderStopTriggerMethodToString(method), method);
    selectFirst(list);
}

// Filters by the source's order type flags but stores the page's own type values as item data. The
// two sets of numbers are different enumerations and must not be mixed: a flag goes to hasBit(), a
// page type to the list and to priceFieldsOf().
void OrderTicket::fillOrderTypeList(int32_t p) {
    ListFieldModel& list = page(p).TypeCombo;
    list.Clear();
    const int32_t permitted = source_ ? source_->permittedOrderTypes() : 0;
    const auto entry = [&](EntryOrderTypes type) { list.AddItemWithData(EntryOrderTypeToString(type), type); };
    const auto stop = [&](StopOrderTypes type) {
        list.AddItemWithData(platform::CStr(StopOrderTypeToString(type)), type);
    };
    const auto target = [&](TargetOrderTypes type) { list.AddItemWithData(TargetOrderTypeToString(type), type); };
    if (p == 0) {
        if (hasBit(permitted, OrderTypeLimit)) entry(EntryOrderTypeLimit);
        if (hasBit(permitted, OrderTypeMarket)) entry(EntryOrderTypeMarket);
        if (hasBit(permitted, OrderTypeStop)) entry(EntryOrderTypeStop);
        if (hasBit(permitted, OrderTypeStopLimit)) entry(EntryOrderTypeStopLimit);
        // Bid, ask and last types depend on the permission for limit orders and have no flag of
        // their own. The stop and target pages follow the same rule.
        if (hasBit(permitted, OrderTypeLimit)) {
            entry(EntryOrderTypeBid);
            entry(EntryOrderTypeAsk);
            entry(EntryOrderTypeLast);
        }
        if (hasBit(permitted, OrderTypeLimitOnOpen)) entry(EntryOrderTypeLimitOnOpen);
        if (hasBit(permitted, OrderTypeMarketOnOpen)) entry(EntryOrderTypeMarketOnOpen);
        if (hasBit(permitted, OrderTypeLimitOnClose)) entry(EntryOrderTypeLimitOnClose);
        if (hasBit(permitted, OrderTypeMarketOnClose)) entry(EntryOrderTypeMarketOnClose);
        if (hasBit(permitted, OrderTypeLimitIfTouched)) entry(EntryOrderTypeLimitIfTouched);
        if (hasBit(permitted, OrderTypeMarketIfTouched)) entry(EntryOrderTypeMarketIfTouched);
        if (hasBit(permitted, OrderTypeMarketToLimit)) entry(EntryOrderTypeMarketToLimit);
    } else if (p == 1) {
        // Listed without a permission, so this list is not empty even without a source, and its
        // first item means that the page holds no order.
        stop(StopOrderTypeNone);
        if (hasBit(permitted, OrderTypeStop)) stop(StopOrderTypeStop);
        if (hasBit(permitted, OrderTypeStopLimit)) stop(StopOrderTypeStopLimit);
        if (hasBit(permitted, OrderTypeLimit)) {
            stop(StopOrderTypeBid);
            stop(StopOrderTypeAsk);
            stop(StopOrderTypeLast);
        }
        // The automatic type depends on stop orders here but on limit orders on the target page.
        if (hasBit(permitted, OrderTypeStop)) stop(StopOrderTypeAuto);
    } else {
        target(TargetOrderTypeNone);
        if (hasBit(permitted, OrderTypeLimit)) target(TargetOrderTypeLimit);
        if (hasBit(permitted, OrderTypeMarketIfTouched)) target(TargetOrderTypeMarketIfTouched);
        if (hasBit(permitted, OrderTypeLimit)) {
            target(TargetOrderTypeBid);
            target(TargetOrderTypeAsk);
            target(TargetOrderTypeLast);
            target(TargetOrderTypeAuto);
        }
    }
    selectFirst(list);
}

// Switches the ticket between one page and the tabbed pages. It may be called again for the scheme
// already chosen, as resetTicket() does, and brings the buttons and the visible page back in step.
// What the stop and target pages hold is not cleared.
void OrderTicket::setOrderScheme(int32_t scheme) {
    if (scheme != SchemeSimple && scheme != SchemeBracket) return;
    CaptionChanged(std::string(scheme == SchemeSimple ? "Create a single order" : "Create a bracket order"));
    // markInvalidField() goes by this visibility to decide whether it has a tab to turn to.
    BracketTabStrip.Visible(scheme == SchemeBracket);
    // Until a ticker and its order context are bound there is nothing to place an order with or reset to.
    const bool bound = source_ != nullptr;
    PlaceOrdersButton.Enabled(bound);
    PlaceOrdersButton.Visible(true);
    ModifyButton.Visible(false);
    UndoButton.Visible(false);
    ResetButton.Enabled(bound);
    // A simple order shows the entry page directly. A bracket goes through the tab strip, so that
    // the selected tab and the visible page agree.
    if (scheme == SchemeSimple)
        showPage(0);
    else
        selectEntryTab();
}

void OrderTicket::selectEntryTab() {
    if (BracketTabStrip.SelectedIndex() != 1)
        BracketTabStrip.SelectedIndex(1);
    else
        // Selecting the tab that is selected raises nothing: the page is shown here instead.
        showPage(0);
}

// In a bracket the stop and target orders close what the entry opens, so they take the opposite
// action: an entry Buy sets Sell on both pages, an entry Sell sets Buy. Selecting those actions
// may raise this handler again for pages 1 and 2, which ends at the first test.
void OrderTicket::actionChanged(int32_t p) {
    if (p != 0 || comboValue(OrderSchemeCombo) != SchemeBracket) return;
    const int32_t opposite = comboValue(page(0).ActionCombo) == ActionSell ? ActionBuy : ActionSell;
    for (int32_t q = 1; q < PageCount; ++q) {
        selectComboValue(page(q).ActionCombo, opposite);
        setEnabled(page(q).ActionCombo, false);
    }
}

// Shows the typed ticks as a price distance: 4 ticks of 0.25 show 1. Text that is no number
// empties the distance. The handler writes other fields than the one it listens to, so it does not
// set itself off.
void OrderTicket::offsetChanged(int32_t p) {
    OrderTicketPage& pg = page(p);
    double offset = 0;
    if (readNumber(pg.OffsetText.Text(), offset))
        pg.OffsetValueText.Text(platform::CStr(offset * tickSize_));
    else
        pg.OffsetValueText.Text("");
    updatePriceFromOffset(p);
}

// Works out the price for types that follow a quote: with a bid of 100.50, a tick of 0.25 and an
// offset of -2 the price becomes 100.50 - 0.50 = 100.00. Without a source there is no quote and
// nothing changes.
void OrderTicket::updatePriceFromOffset(int32_t p) {
    OrderTicketPage& pg = page(p);
    if (!source_) return;
    const int32_t type = comboValue(pg.TypeCombo);
    double base = 0;
    switch (type) {
    case EntryOrderTypeBid:
    case StopOrderTypeBid:
    case TargetOrderTypeBid:
        base = source_->bidPrice();
        break;
    case EntryOrderTypeAsk:
    case StopOrderTypeAsk:
    case TargetOrderTypeAsk:
        base = source_->askPrice();
        break;
    case EntryOrderTypeLast:
    case StopOrderTypeLast:
    case TargetOrderTypeLast:
        base = source_->tradePrice();
        break;
    // An automatic type has no quote to start from, so the price text shows the distance alone: 8
    // ticks of 0.25 give 2.
    case StopOrderTypeAuto:
    case TargetOrderTypeAuto:
        base = 0;
        break;
    // Other types leave the price text alone; for a limit order it is the user's own entry.
    default:
        return;
    }
    // The type values of the three pages do not overlap, so a type of another page never matches here.
    double offset = 0;
    // Empty or unreadable text counts as no offset, whatever the failed read left in the variable.
    if (!readNumber(pg.OffsetText.Text(), offset)) offset = 0;
    pg.PriceText.Text(source_->formatPrice(base + offset * tickSize_, false));
}

// Opens the fields without regard to the order type or the source's attributes. resetTicket()
// therefore narrows them again after clearPage().
void OrderTicket::enablePage(int32_t p) {
    for (FieldModel* control : page(p).editable())
        setEnabled(*control, true);
}

void OrderTicket::disablePage(int32_t p) {
    for (FieldModel* control : page(p).editable())
        setEnabled(*control, false);
}

// The pages lie on top of each other in the same places, so showing one has to hide the others in
// the same pass.
void OrderTicket::showPage(int32_t p) {
    for (int32_t q = 0; q < PageCount; ++q)
        for (FieldModel* control : page(q).controls())
            control->Visible(q == p);
}

void OrderTicket::loadPageControls(int32_t p) {
    // The copies of page 0's controls: the same captions, states and places, hidden.
    OrderTicketPage& from = page(0);
    OrderTicketPage& to = page(p);
    const auto source = from.controls();
    const auto target = to.controls();
    // Index i is the same field on both pages because both arrays come from controls(). The copied
    // places are the starting point; layout() moves the fields of each page again.
    for (size_t i = 0; i < source.size(); ++i) {
        target.at(i)->Enabled(source.at(i)->Enabled());
        target.at(i)->BackColor(source.at(i)->BackColor());
        target.at(i)->Move(source.at(i)->Left(), source.at(i)->Top(), source.at(i)->Width(), source.at(i)->Height());
        target.at(i)->Visible(false);
    }
}

// A stop limit type opens the price and the stop price and closes the offset. A market type closes
// all three. Closed fields keep their text, so switching types back and forth loses no stop price.
void OrderTicket::enableFieldsForOrderType(int32_t p) {
    OrderTicketPage& pg = page(p);
    const PriceFields f = priceFieldsOf(comboValue(pg.TypeCombo));
    if (!f.known) return;
    setEnabled(pg.PriceText, f.price);
    setEnabled(pg.StopPriceText, f.stop);
    setEnabled(pg.OffsetText, f.offset);
}

// Without a source each listed field is disabled. The price and stop price are also set by
// enableFieldsForOrderType(), which has to run after this one so that the order type has the last
// word on them.
void OrderTicket::enableFieldsForAttributes(int32_t p) {
    for (const auto& [control, attribute] : page(p).attributes())
        setEnabled(*control, source_ && source_->isAttributeSupported(attribute));
}

// Empties one page and puts its lists, apart from the type, on their first items. The type is left
// to resetTicket(), whose choice differs from page to page. A list still empty for want of a
// source stays unselected.
void OrderTicket::clearPage(int32_t p) {
    OrderTicketPage& pg = page(p);
    enablePage(p);
    pg.OrderIDText.Text("");
    selectFirst(pg.ActionCombo);
    pg.QuantityText.Text("1");
    pg.PriceText.Text("");
    pg.StopPriceText.Text("");
    pg.OffsetText.Text("");
    selectFirst(pg.TIFCombo);
    selectFirst(pg.TriggerMethodCombo);
    pg.IgnoreRthCheck.Value(CheckFieldModel::Unchecked);
    pg.RthOnlyCheck.Value(CheckFieldModel::Unchecked);
    pg.OrderRefText.Text("");
    for (CheckFieldModel* check : {&pg.AllOrNoneCheck, &pg.BlockOrderCheck, &pg.ETradeOnlyCheck, &pg.FirmQuoteOnlyCheck,
                                   &pg.HiddenCheck, &pg.OverrideCheck, &pg.SweepToFillCheck})
        check->Value(CheckFieldModel::Unchecked);
    for (TextFieldModel* text : {&pg.DisplaySizeText, &pg.MinQuantityText, &pg.DiscrAmountText, &pg.GoodAfterTimeText,
                                 &pg.GoodAfterTimeTZText, &pg.GoodTillDateText, &pg.GoodTillDateTZText})
        text->Text("");
}

void OrderTicket::resetTicket() {
    for (int32_t p = 0; p < PageCount; ++p)
        clearPage(p);
    OrderSchemeCombo.Enabled(true);
    // Selecting an item that is already selected may raise no change, so the scheme is also
    // applied by a direct call. The same holds for the Buy action and actionChanged() below.
    selectComboValue(OrderSchemeCombo, SchemeBracket);
    setOrderScheme(SchemeBracket);
    selectComboValue(page(0).ActionCombo, ActionBuy);
    actionChanged(0);
    // One starting type for each page, in page order: a limit entry with neither stop loss nor
    // target. pageValid() passes such stop and target pages whatever else they hold.
    const std::array<int32_t, PageCount> types{EntryOrderTypeLimit, StopOrderTypeNone, TargetOrderTypeNone};
    for (int32_t p = 0; p < PageCount; ++p) {
        selectComboValue(page(p).TypeCombo, types.at(static_cast<size_t>(p)));
        // Attributes first, then the order type, because both set the price and stop price fields
        // and the later call decides.
        enableFieldsForAttributes(p);
        enableFieldsForOrderType(p);
    }
    selectEntryTab();
}

// The plex is released before the fields are cleared: while plex_ is set, quantityCheck() and
// priceCheck() would send it the values of the reset ticket.
void OrderTicket::resetClicked() {
    releaseOrderPlex();
    resetTicket();
}

// Judges characters and length, not sense: "1-2" passes here, and so does an empty text. Whether
// the text is a number is left to the later checks.
bool OrderTicket::acceptNumberText(std::string_view text) {
    if (text.size() > MaxNumberTextLength) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == '\'' || c == ' ';
    });
}

// Refuses control characters such as tab and line feed. The cast matters where char is signed: a
// byte from 0x80 up would be negative there and be refused as a control character. The length
// limit counts bytes, not letters.
bool OrderTicket::acceptFreeText(std::string_view text) {
    if (text.size() > MaxFreeTextLength) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
}

// Accepts a whole number from min to max, both included. The number must also fit in 32 bits,
// however wide the given bounds are, and quantityCheck() counts on that for its cast.
bool OrderTicket::IsInteger(std::string_view text, int64_t min, int64_t max) {
    double value = 0;
    if (!readNumber(text, value)) return false;
    // Tested before the conversion, because converting a double that does not fit the integer type
    // is undefined. Written as a negated test it also refuses a NaN, for which both comparisons
    // are false.
    if (!(value >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          value <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        return false;
    const auto n = static_cast<int64_t>(value);
    // Finds fractions: 2.5 converts to 2, which differs from 2.5, and is refused.
    if (static_cast<double>(n) != value) return false;
    return min <= n && n <= max;
}

// A price must be above zero and lie on the tick grid: with a tick of 0.25, 100.25 is accepted and
// 100.30 is not.
bool OrderTicket::IsValidPrice(std::string_view text, double tickSize) {
    double value = 0;
    if (!readNumber(text, value)) return false;
    if (value <= 0) return false;
    return Contract::isOnTickGrid(value, tickSize);
}

// Judges the quantity text and, when it is good, passes it on: to the plex if there is one,
// otherwise from the entry of a bracket to its other pages.
bool OrderTicket::quantityCheck(int32_t p) {
    OrderTicketPage& pg = page(p);
    const std::string& text = pg.QuantityText.Text();
    if (!isNumeric(text)) {
        // A page without an action carries no order: whatever it holds is not used.
        return comboValue(pg.ActionCombo) == ActionNone;
    }
    if (!IsInteger(text, 0, std::numeric_limits<int32_t>::max())) return false;
    double value = 0;
    readNumber(text, value);
    const auto n = static_cast<int32_t>(value);
    // With a plex a quantity of 0 is passed on as well; without one there is no order that it
    // could change, and the test below refuses it.
    if (plex_) {
        plex_->newQuantity(p, n);
        return true;
    }
    if (n == 0) return false;
    // The exits close the whole entry by default: typing 5 on the entry page sets 5 on both
    // others. Typing on those pages copies nothing back, so their quantities can still be changed
    // afterwards.
    if (p == 0 && comboValue(OrderSchemeCombo) == SchemeBracket) {
        const std::string copy = std::to_string(n);
        page(1).QuantityText.Text(copy);
        page(2).QuantityText.Text(copy);
    }
    return true;
}

// Checks the stop price when trigger is set, otherwise the limit price. The text is read by the
// source, so without one a page that has an action accepts no price.
bool OrderTicket::priceCheck(int32_t p, bool trigger) {
    OrderTicketPage& pg = page(p);
    const std::string& text = trigger ? pg.StopPriceText.Text() : pg.PriceText.Text();
    // Stricter than quantityCheck(): a page without an action accepts an empty price text and
    // nothing else.
    if (comboValue(pg.ActionCombo) == ActionNone) return text.empty();
    double price = 0;
    if (!source_ || !source_->parsePrice(text, price)) return false;
    if (plex_) {
        if (trigger)
            plex_->newTriggerPrice(p, price);
        else
            plex_->newPrice(p, price);
    }
    return true;
}

// Takes back the mark of the last failed check before judging the page again, so a corrected field
// does not stay coloured. The colour follows the enabled state in the way setEnabled() paints it.
bool OrderTicket::validatePage(int32_t p) {
    FieldModel* marked = invalidFields_.at(static_cast<size_t>(p));
    if (marked != nullptr) marked->BackColor(marked->Enabled() ? SystemColorWindowBackground : SystemColorButtonFace);
    return pageValid(p);
}

// Stops at the first field that fails and marks it, so a page shows one fault at a time.
// invalidFields_ has one slot for each page and relies on that.
bool OrderTicket::pageValid(int32_t p) {
    OrderTicketPage& pg = page(p);
    // A page without an action or, on the exit pages, with type "none" holds no order and passes
    // whatever its other fields contain.
    if (comboValue(pg.ActionCombo) == ActionNone) return true;
    const int32_t type = comboValue(pg.TypeCombo);
    if ((p == 1 && type == StopOrderTypeNone) || (p == 2 && type == TargetOrderTypeNone)) return true;
    const int32_t maxWhole = std::numeric_limits<int32_t>::max();
    const auto fail = [&](FieldModel& field) {
        markInvalidField(field, p);
        return false;
    };
    // The entry page lets 0 through here, and the next line refuses it unless a plex is set. So
    // "0" is accepted when an existing plex is changed, but not for a new order. The exit pages
    // need at least 1 either way.
    if (!IsInteger(pg.QuantityText.Text(), p == 0 ? 0 : 1, maxWhole)) return fail(pg.QuantityText);
    if (p == 0 && !plex_ && IsInteger(pg.QuantityText.Text(), 0, 0)) return fail(pg.QuantityText);
    const auto price = [&](TextFieldModel& field) { return IsValidPrice(field.Text(), tickSize_); };
    // An empty offset means none. Otherwise it is a whole number of ticks from -100 to 100; 2.5
    // ticks or 101 fail.
    const auto offset = [&] { return pg.OffsetText.Text().empty() || IsInteger(pg.OffsetText.Text(), -100, 100); };
    // The fields that the type uses are the ones checked, so an old price left in a closed field
    // does not stop a market order.
    const PriceFields f = priceFieldsOf(type);
    if (f.stop && !price(pg.StopPriceText)) return fail(pg.StopPriceText);
    if (f.price && !price(pg.PriceText)) return fail(pg.PriceText);
    if (f.offset && !offset()) return fail(pg.OffsetText);
    // Both sizes are optional: empty passes, but a typed size must be a whole number of at least
    // 1.
    for (TextFieldModel* size : {&pg.DisplaySizeText, &pg.MinQuantityText})
        if (!size->Text().empty() && !IsInteger(size->Text(), 1, maxWhole)) return fail(*size);
    // Held to the rules of a price although it is an amount: above zero and on the tick grid, so
    // with a tick of 0.25 an amount of 0.50 passes and 0.30 fails.
    if (!pg.DiscrAmountText.Text().empty() && !price(pg.DiscrAmountText)) return fail(pg.DiscrAmountText);
    return true;
}

// Remembers the field, so that validatePage() can restore its colour, and turns to its tab, where
// the user can see it. The tab strip is hidden for a simple order, and the entry page is then
// already in view.
void OrderTicket::markInvalidField(FieldModel& control, int32_t p) {
    invalidFields_.at(static_cast<size_t>(p)) = &control;
    if (BracketTabStrip.Visible()) BracketTabStrip.SelectedIndex(p + 1);
    control.BackColor(InvalidFieldColor);
}

// A null measurer brings back the designed sizes.
void OrderTicket::textMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
    measurer_ = std::move(measurer);
    layout();
}

// Works from the top left: each edge is derived from the one before it, so a wider caption pushes
// everything to its right. Designed numbers are lower limits; measured texts can enlarge them but
// not shrink them. Change an early value and the later ones follow, while the numbers in the
// comments below hold without a measurer.
void OrderTicket::layout() {
    // The designed places, widened and heightened where the measured texts need more room.
    const TextMeasurer* m = measurer_.get();
    const auto width = [&](int32_t designed, FieldKind kind, const std::vector<std::string>& texts) {
        return m != nullptr ? std::max(designed, fitWidth(*m, kind, texts)) : designed;
    };
    const auto listWidth = [&](int32_t designed, std::initializer_list<const ListFieldModel*> lists) {
        int32_t w = designed;
        if (m != nullptr)
            for (const ListFieldModel* list : lists)
                w = std::max(w, fitWidth(*m, *list));
        return w;
    };
    const auto height = [&](int32_t designed, FieldKind kind) {
        return m != nullptr ? std::max(designed, fitHeight(*m, kind)) : designed;
    };
    // Text boxes and lists share one row height so that they line up: the larger of 285 and 315,
    // hence 315.
    const int32_t textH = std::max(height(285, FieldKind::TextBox), height(315, FieldKind::List));
    const int32_t checkH = height(255, FieldKind::CheckBox);
    const int32_t labelH = height(255, FieldKind::Label);
    // The distance from one row to the next: 315 + 15 = 330.
    const int32_t pitch = std::max(textH, checkH) + 15;
    const int32_t gap = 60;
    // Where a frame's first row starts, under its caption; the last row leaves 30 below it.
    // A frame's caption stands above its first row: a measured caption needs its height and a margin.
    const int32_t frameTop = m != nullptr ? std::max(210, fitHeight(*m, FieldKind::Label) + 90) : 210;

    // The scheme row.
    const int32_t schemeLabelW = width(1035, FieldKind::Label, {OrderSchemeLabel.Text()});
    // Centres the lower label on its field: (315 - 255) / 2 = 30 below the top of the row.
    OrderSchemeLabel.Move(240, 120 + (textH - labelH) / 2, schemeLabelW, labelH);
    const int32_t schemeLeft = std::max(1320, 240 + schemeLabelW + gap);
    const int32_t schemeW = listWidth(1935, {&OrderSchemeCombo});
    OrderSchemeCombo.Move(schemeLeft, 120, schemeW, textH);

    // The tab strip and the frames on it.
    const int32_t tabsTop = std::max(480, 120 + textH + 45);
    const int32_t tabH = height(360, FieldKind::Button);
    const int32_t framesTop = tabsTop + tabH;

    // The order frame: captions, then fields.
    const int32_t orderLeft = 240;
    const int32_t orderLabelW = width(1095, FieldKind::Label,
                                      {IdLabel.Text(), ActionLabel.Text(), QuantityLabel.Text(), TypeLabel.Text(),
                                       PriceLabel.Text(), OffsetLabel.Text(), StopPriceLabel.Text()});
    const int32_t orderFieldLeft = orderLeft + 120 + orderLabelW + gap;
    int32_t orderFieldW =
        listWidth(1620, {&page(0).TypeCombo, &page(1).TypeCombo, &page(2).TypeCombo, &page(0).ActionCombo});
    // The check box spans the label column as well as the field column, so the field has to make
    // up just the part of its caption that the label and the gap do not cover. Unmeasured the
    // result is negative and max() ignores it.
    orderFieldW =
        std::max(orderFieldW, width(0, FieldKind::CheckBox, {page(0).IgnoreRthCheck.Text()}) - orderLabelW - gap);
    const int32_t orderW = std::max(3015, orderFieldLeft + orderFieldW + 120 - orderLeft);
    // When the frame's minimum width wins, the fields are stretched to its right margin: 240 +
    // 3015 - 120 - 1515 = 1620.
    orderFieldW = orderLeft + orderW - 120 - orderFieldLeft;
    // Eight rows: the seven labelled ones and the check box. 210 + 8 * 330 + 30 = 2880, so the
    // designed 2895 stands.
    const int32_t orderH = std::max(2895, frameTop + 8 * pitch + 30);
    OrderFrame.Move(orderLeft, framesTop, orderW, orderH);

    const std::array<TextFieldModel*, 7> orderLabels{&IdLabel,    &ActionLabel, &QuantityLabel, &TypeLabel,
                                                     &PriceLabel, &OffsetLabel, &StopPriceLabel};
    const auto rowTop = [&](int32_t frameY, int32_t row) { return frameY + frameTop + row * pitch; };
    for (size_t row = 0; row < orderLabels.size(); ++row)
        orderLabels.at(row)->Move(orderLeft + 120, rowTop(framesTop, static_cast<int32_t>(row)) + (textH - labelH) / 2,
                                  orderLabelW, labelH);

    // The ticker frame under the order frame.
    const int32_t tickerTop = framesTop + orderH + 105;
    // A provisional height. The frame is moved again below, once the height of the options frame
    // is known.
    TickerFrame.Move(orderLeft, tickerTop, orderW, 1815);

    // The options frame beside them.
    const int32_t optionsLeft = orderLeft + orderW + 105;
    const int32_t optionsLabelW =
        width(1200, FieldKind::Label,
              {TIFLabel.Text(), OrderRefLabel.Text(), GoodAfterTimeLabel.Text(), GoodTillDateLabel.Text(),
               DisplaySizeLabel.Text(), MinQuantityLabel.Text(), DiscrAmountLabel.Text(), TriggerMethodLabel.Text()});
    const int32_t optionsFieldLeft = optionsLeft + 120 + optionsLabelW + gap;
    const int32_t optionsFieldW = listWidth(2415, {&page(0).TIFCombo, &page(0).TriggerMethodCombo});
    std::vector<std::string> checkCaptions;
    for (CheckFieldModel* check : page(0).checks())
        checkCaptions.push_back(check->Text());
    const int32_t checkW = width(1800, FieldKind::CheckBox, checkCaptions);
    // The widest of three needs: the design, label plus field, and two check boxes side by side.
    // Unmeasured they are 3975, 3915 and 3900.
    const int32_t optionsW =
        std::max({3975, optionsFieldLeft + optionsFieldW + 120 - optionsLeft, 120 + 2 * checkW + gap + 120});
    const int32_t fieldRight = optionsLeft + optionsW - 120;
    // The ticker frame's six rows of quotes, 240 apart as designed or as high as the font needs.
    const int32_t quoteH = std::max(height(240, FieldKind::TextBox), height(240, FieldKind::Label));
    const int32_t tickerH = std::max(1815, frameTop + 6 * quoteH + 30);
    // Thirteen rows: 0 to 8 for the fields and 9 to 12 for the check boxes in pairs. The last term
    // reaches down to the foot of the ticker frame, so that the two columns can end level.
    const int32_t optionsH = std::max({4815, frameTop + 13 * pitch + 30, tickerTop + tickerH - framesTop});
    OptionsFrame.Move(optionsLeft, framesTop, optionsW, optionsH);
    // Stretches the ticker frame to the foot of the options frame: 840 + 4815 - 3840 = 1815.
    TickerFrame.Move(orderLeft, tickerTop, orderW, framesTop + optionsH - tickerTop);

    // Row 1 is missing because the "RTH only" check box stands there and carries its own caption.
    const std::array<std::pair<TextFieldModel*, int32_t>, 8> optionLabels{{{&TIFLabel, 0},
                                                                           {&OrderRefLabel, 2},
                                                                           {&GoodAfterTimeLabel, 3},
                                                                           {&GoodTillDateLabel, 4},
                                                                           {&DisplaySizeLabel, 5},
                                                                           {&MinQuantityLabel, 6},
                                                                           {&DiscrAmountLabel, 7},
                                                                           {&TriggerMethodLabel, 8}}};
    for (const auto& [label, row] : optionLabels)
        label->Move(optionsLeft + 120, rowTop(framesTop, row) + (textH - labelH) / 2, optionsLabelW, labelH);

    // The page fields, the same places on every page.
    for (int32_t p = 0; p < PageCount; ++p) {
        OrderTicketPage& pg = page(p);
        const auto field = [&](FieldModel& f, int32_t row) {
            f.Move(orderFieldLeft, rowTop(framesTop, row), orderFieldW, textH);
        };
        field(pg.OrderIDText, 0);
        field(pg.ActionCombo, 1);
        field(pg.QuantityText, 2);
        field(pg.TypeCombo, 3);
        field(pg.PriceText, 4);
        // The offset takes half the width less the gap, and its value takes what is left, so an
        // odd width loses nothing to rounding: (1620 - 60) / 2 = 780 each.
        const int32_t half = (orderFieldW - gap) / 2;
        pg.OffsetText.Move(orderFieldLeft, rowTop(framesTop, 5), half, textH);
        pg.OffsetValueText.Move(orderFieldLeft + half + gap, rowTop(framesTop, 5), orderFieldW - half - gap, textH);
        field(pg.StopPriceText, 6);
        pg.IgnoreRthCheck.Move(orderLeft + 120, rowTop(framesTop, 7) + (textH - checkH) / 2, orderW - 240, checkH);

        const int32_t optionsFieldWidth = fieldRight - optionsFieldLeft;
        const auto option = [&](FieldModel& f, int32_t row) {
            f.Move(optionsFieldLeft, rowTop(framesTop, row), optionsFieldWidth, textH);
        };
        option(pg.TIFCombo, 0);
        pg.RthOnlyCheck.Move(optionsLeft + 120, rowTop(framesTop, 1) + (textH - checkH) / 2, checkW, checkH);
        option(pg.OrderRefText, 2);
        // The time gets two thirds and the zone the rest: of 2475, the time takes 1610 and the
        // zone 2475 - 1610 - 60 = 805.
        const int32_t timeW = (optionsFieldWidth - gap) * 2 / 3;
        for (const auto& [time, zone, row] : {std::tuple{&pg.GoodAfterTimeText, &pg.GoodAfterTimeTZText, 3},
                                              std::tuple{&pg.GoodTillDateText, &pg.GoodTillDateTZText, 4}}) {
            time->Move(optionsFieldLeft, rowTop(framesTop, row), timeW, textH);
            zone->Move(optionsFieldLeft + timeW + gap, rowTop(framesTop, row), optionsFieldWidth - timeW - gap, textH);
        }
        option(pg.DisplaySizeText, 5);
        option(pg.MinQuantityText, 6);
        option(pg.DiscrAmountText, 7);
        option(pg.TriggerMethodCombo, 8);
        const std::array<CheckFieldModel*, 7> boxes{&pg.AllOrNoneCheck,     &pg.BlockOrderCheck, &pg.ETradeOnlyCheck,
                                                    &pg.FirmQuoteOnlyCheck, &pg.HiddenCheck,     &pg.OverrideCheck,
                                                    &pg.SweepToFillCheck};
        for (size_t i = 0; i < boxes.size(); ++i) {
            // Two boxes a row: boxes 0 and 1 go to row 9, and box 6 stands alone in row 12. An
            // eighth box would fill that row, and a ninth would need a higher options frame.
            const auto row = static_cast<int32_t>(9 + i / 2);
            const int32_t left = optionsLeft + 120 + (i % 2 == 0 ? 0 : checkW + gap);
            boxes.at(i)->Move(left, rowTop(framesTop, row) + (textH - checkH) / 2, checkW, checkH);
        }
    }

    // The strip starts at 120 and ends 120 to the right of the options frame: 3360 + 3975 = 7335
    // wide.
    const int32_t tabsW = optionsLeft + optionsW + 120 - 120;
    const int32_t tabsBottom = framesTop + optionsH + 105;
    BracketTabStrip.Move(120, tabsTop, tabsW, tabsBottom - tabsTop);

    // The buttons right of the tab strip.
    const int32_t buttonLeft = std::max(7560, 120 + tabsW + 105);
    const int32_t buttonW = width(
        1095, FieldKind::Button,
        {PlaceOrdersButton.Text(), CancelButton.Text(), ResetButton.Text(), ModifyButton.Text(), UndoButton.Text()});
    const int32_t buttonH = height(495, FieldKind::Button);
    int32_t below = 0;
    // The buttons have to be listed from top to bottom, as each one is pushed to at least 105
    // below the one before. With a height of 600, Cancel at 2040 ends at 2640 and Reset moves from
    // 2640 to 2745.
    for (const auto& [button, top] :
         {std::pair{&PlaceOrdersButton, framesTop}, std::pair{&CancelButton, framesTop + 1200},
          std::pair{&ResetButton, framesTop + 1800}, std::pair{&ModifyButton, framesTop + 3360},
          std::pair{&UndoButton, framesTop + 4320}}) {
        const int32_t y = std::max(top, below);
        button->Move(buttonLeft, y, buttonW, buttonH);
        below = y + buttonH + 105;
    }
    // The undo button stands in the free slot under Place while a plex is shown; until then it waits at
    // the foot of the column.
    const int32_t right = buttonLeft + buttonW + 135;
    const int32_t symbolLeft = std::max(5040, schemeLeft + schemeW + 120);
    // The symbol's right edge meets that of the buttons: 8790 - 135 - 5040 = 3615.
    SymbolLabel.Move(symbolLeft, 120, std::max(3615, right - 135 - symbolLeft), 495);
    OrderSimulationLabel.Move(120, tabsBottom, tabsW, height(375, FieldKind::Label));

    // The ticker frame: a row each for ask, last, bid, volume, high and low; prices, then sizes.
    const std::array<TextFieldModel*, 6> quoteLabels{&AskLabel,    &LastLabel, &BidLabel,
                                                     &VolumeLabel, &HighLabel, &LowLabel};
    const std::array<TextFieldModel*, 6> prices{&AskText, &LastText, &BidText, &VolumeText, &HighText, &LowText};
    const std::array<TextFieldModel*, 3> sizes{&AskSizeText, &LastSizeText, &BidSizeText};
    const int32_t quoteLabelW = width(
        600, FieldKind::Label,
        {AskLabel.Text(), LastLabel.Text(), BidLabel.Text(), VolumeLabel.Text(), HighLabel.Text(), LowLabel.Text()});
    const int32_t priceLeft = std::max(720, 120 + quoteLabelW + gap);
    // Measured from the frame's left edge, like priceLeft: 780 + 855 + 345 = 1980.
    const int32_t sizeLeft = std::max(1920, priceLeft + 855 + 345);
    for (size_t row = 0; row < quoteLabels.size(); ++row) {
        const int32_t y = TickerFrame.Top() + frameTop + static_cast<int32_t>(row) * quoteH;
        quoteLabels.at(row)->Move(TickerFrame.Left() + 120, y, quoteLabelW, quoteH);
        prices.at(row)->Move(TickerFrame.Left() + priceLeft, y, 855, quoteH);
        // Sizes exist for ask, last and bid, so these must stay the first three rows.
        if (row < sizes.size()) sizes.at(row)->Move(TickerFrame.Left() + sizeLeft, y, 735, quoteH);
    }

    // The form grows to hold whichever part reaches furthest, and does not go below its designed
    // size.
    const int32_t newWidth = std::max({DesignWidth, right, SymbolLabel.Left() + SymbolLabel.Width() + 135});
    const int32_t newHeight = std::max({DesignHeight, tabsBottom + OrderSimulationLabel.Height() + 30, below + 30});
    const bool changed = newWidth != width_ || newHeight != height_;
    width_ = newWidth;
    height_ = newHeight;
    // With a measurer the signal is raised even at an unchanged size, because fields may have
    // moved inside it. The new size is stored first, so a handler that asks for it gets the
    // current one.
    if (changed || m != nullptr) Fitted();
}

} // namespace korvaneui
