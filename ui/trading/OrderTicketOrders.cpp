// The order ticket bound to a ticker and its default order context: the ticker frame follows the quotes,
// Place creates and submits plexes, and a shown plex is changed, undone or cancelled from the pages.
#include "api/common/EnumTexts.h"
#include "api/common/QuoteListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/ticker/Ticker.h"
#include "platform/DecimalText.h"
#include "ui/trading/LocaleDates.h"
#include "ui/trading/OrderTicket.h"
#include "velmora/ChangeListener.h"
#include "velmora/StateChangeListener.h"

#include <QString>

#include <cmath>
#include <optional>

namespace korvaneui {

using namespace korvane; // NOLINT(google-build-using-namespace)

namespace {

// These two values are compared with the scheme list's SelectedData. The simple scheme uses page 0
// alone and the bracket scheme uses all pages; any other selection makes placeClicked return
// without doing anything.
constexpr int32_t SchemeSimple = 0;
constexpr int32_t SchemeBracket = 1;

// Binding picks the kind for each listener call and OrderTicket::quote switches on it. Ask, bid
// and trade use both price and size, high and low only the price, and volume only the size.
enum QuoteKind : int32_t { QuoteAsk, QuoteBid, QuoteTrade, QuoteHigh, QuoteLow, QuoteVolume };

void setEnabled(FieldModel& control, bool enabled) {
    control.Enabled(enabled);
    // A check box keeps its back colour in both states. The cast finds it at run time because
    // callers such as enableFieldsForOrder hold the controls as plain FieldModel pointers.
    if (dynamic_cast<CheckFieldModel*>(&control) == nullptr)
        control.BackColor(enabled ? SystemColorWindowBackground : SystemColorButtonFace);
}

bool ticked(const CheckFieldModel& check) {
    return check.Value() == CheckFieldModel::Checked;
}

void tick(CheckFieldModel& check, bool value) {
    check.Value(value ? CheckFieldModel::Checked : CheckFieldModel::Unchecked);
}

// An empty text and a text that reads as no number both give 0, so a caller that must tell them
// apart has to check the text first.
double numberOf(const std::string& text) {
    double value = 0;
    if (text.empty() || !platform::tryReadDecimal(text, value)) return 0;
    return value;
}

int32_t wholeNumberOf(const std::string& text) {
    const double value = numberOf(text);
    // The negated comparison also turns NaN away, which a plain >= test would let through. The
    // bound keeps the rounded result in range: 2147483646.7 passes and rounds to 2147483647, the
    // largest int32_t. Halves round away from zero, so "2.5" gives 3 and "-2.5" gives -3.
    if (!(std::fabs(value) < 2147483647.0)) return 0;
    return static_cast<int32_t>(std::lround(value));
}

// Zero is shown as an empty field, which numberOf reads back as 0, so a value that is not set
// survives the way to the page and back.
std::string numberText(double value) {
    return value == 0 ? std::string() : platform::CStr(value);
}

std::string countText(int32_t value) {
    return value == 0 ? std::string() : std::to_string(value);
}

// An empty text is no time (0); a text that reads as no date gives none.
std::optional<platform::Date> dateOf(const std::string& text) {
    if (text.empty()) return platform::Date(0);
    return parseDateText(QString::fromStdString(text));
}

// The counterpart of dateOf: a time of 0 becomes an empty text, and an empty text becomes 0 again.
std::string dateText(platform::Date value) {
    return value == 0 ? std::string() : generalDateText(value).toStdString();
}

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Chooses the item with the text, in any letter case, as a user would; a text no item has leaves the list.
void pickText(ListFieldModel& list, std::string_view text) {
    for (int32_t i = 0; i < list.ListCount(); ++i) {
        if (sameText(list.item(i).text, text)) {
            list.pick(i);
            return;
        }
    }
}

// What the form reads of the bound ticker and its order context.
class TickerTicketSource : public OrderTicketSource {
public:
    // The source shares ownership of both objects, so they live at least as long as the form keeps
    // it.
    TickerTicketSource(std::shared_ptr<Ticker> ticker, std::shared_ptr<OrderContext> context)
        : ticker_(std::move(ticker)), context_(std::move(context)) {}
    int32_t permittedOrderTypes() const override { return context_->permittedOrderTypes(); }
    int32_t permittedOrderTifs() const override { return context_->permittedOrderTifs(); }
    int32_t permittedStopTriggerMethods() const override { return context_->permittedStopTriggerMethods(); }
    bool isAttributeSupported(OrderAttributeIds attribute) const override {
        return context_->isAttributeSupported(attribute);
    }
    // The contract is asked for on each call rather than kept, so a ticker whose contract arrives
    // later is served too. Until then the tick size is 0.
    double tickSize() const override {
        const auto contract = ticker_->Contract();
        return contract ? contract->TickSize() : 0;
    }
    double bidPrice() const override { return ticker_->BidPrice(); }
    double askPrice() const override { return ticker_->AskPrice(); }
    double tradePrice() const override { return ticker_->TradePrice(); }
    std::string formatPrice(double price, bool blankIfZero) const override {
        return ticker_->formatPrice(price, blankIfZero);
    }
    // Without a contract or a positive tick size this returns false before parsing and leaves
    // price as it was.
    bool parsePrice(const std::string& text, double& price) const override {
        const auto contract = ticker_->Contract();
        return contract && contract->TickSize() > 0 && contract->parsePrice(text, price);
    }

private:
    std::shared_ptr<Ticker> ticker_;
    std::shared_ptr<OrderContext> context_;
};

// Hands the accepted quantities and prices of a page to the shown plex as pending changes.
class PlexPendingChanges : public OrderTicketPlex {
public:
    explicit PlexPendingChanges(std::shared_ptr<OrderPlex> plex) : plex_(std::move(plex)) {}
    // Pages are numbered 0 for the entry order, 1 for the stop order and 2 for the target order,
    // here and in the two methods below. Any other page number changes nothing.
    void newQuantity(int32_t page, int32_t quantity) override {
        if (page == 0) plex_->newQuantity(quantity);
        if (page == 1) plex_->newStopQuantity(quantity);
        if (page == 2) plex_->newTargetQuantity(quantity);
    }
    void newPrice(int32_t page, double price) override {
        if (page == 0) plex_->newEntryPrice(price);
        if (page == 1) plex_->newStopPrice(price);
        if (page == 2) plex_->newTargetPrice(price);
    }
    void newTriggerPrice(int32_t page, double price) override {
        if (page == 0) plex_->newEntryTriggerPrice(price);
        if (page == 1) plex_->newStopTriggerPrice(price);
        if (page == 2) plex_->newTargetTriggerPrice(price);
    }

private:
    std::shared_ptr<OrderPlex> plex_;
};

bool isOrderModifiable(const std::shared_ptr<Order>& order) {
    return order && order->isModifiable();
}

} // namespace

// The ticket's listener roles; the ticket leaves it when it goes, so a late call finds no ticket.
class OrderTicket::Binding : public QuoteListener, public velmora::ChangeListener {
public:
    // The pointer back to the ticket is not owning. The ticket's destructor sets it to null, and
    // both Change and forward test it before use, because others may still hold the binding by
    // then.
    explicit Binding(OrderTicket* owner) : ticket(owner) {}
    void ask(const QuoteEvent& ev) override { forward(QuoteAsk, ev); }
    void bid(const QuoteEvent& ev) override { forward(QuoteBid, ev); }
    void trade(const QuoteEvent& ev) override { forward(QuoteTrade, ev); }
    void high(const QuoteEvent& ev) override { forward(QuoteHigh, ev); }
    void low(const QuoteEvent& ev) override { forward(QuoteLow, ev); }
    void volume(const QuoteEvent& ev) override { forward(QuoteVolume, ev); }
    void Change(const velmora::ChangeEvent& ev) override {
        if (ticket != nullptr) ticket->plexChanged(ev.changeType);
    }
    OrderTicket* ticket;

private:
    void forward(int32_t kind, const QuoteEvent& ev) const {
        if (ticket != nullptr) ticket->quote(kind, ev.priceString.str(), ev.size);
    }
};

// The order matters: finish first takes the binding off the ticker and the plex, then the pointer
// is cleared for whoever still shares the binding.
OrderTicket::~OrderTicket() {
    finish();
    if (binding_) binding_->ticket = nullptr;
}

std::array<TextFieldModel*, 9> OrderTicket::quoteTexts() {
    return {&AskText, &AskSizeText, &LastText, &LastSizeText, &BidText, &BidSizeText, &VolumeText, &HighText, &LowText};
}

void OrderTicket::ordersAreSimulated(bool value) {
    OrderSimulationLabel.Text(value ? "Orders are simulated" : "Orders are LIVE !!");
}

// Moves the ticket from one ticker to another. The listener and the connections of the old ticker
// and context go before the new ones are made, so no event of the old pair can change the new
// display. Passing the ticker already bound changes nothing, which showOrderPlex relies on when a
// plex belongs to it. A null value unbinds and disables the ticket.
void OrderTicket::ticker(const std::shared_ptr<Ticker>& value) {
    if (value == ticker_) return;
    if (!binding_) binding_ = std::make_shared<Binding>(this);
    if (ticker_) ticker_->removeQuoteListener(binding_.get());
    tickerConnections_.clear();
    contextConnections_.clear();
    ticker_ = value;
    orderContext_.reset();
    if (!ticker_) {
        // Without a ticker there is nothing to trade.
        disableTicket();
        return;
    }
    // Connected before the context is asked for, so a ticker without an order context still stays
    // bound and its stopping is noticed.
    tickerConnections_.push_back(
        ticker_->stateChange.connect([this](const velmora::StateChangeEvent& ev) { tickerStateChanged(ev.State); }));
    orderContext_ = ticker_->defaultOrderContext();
    if (!orderContext_) {
        disableTicket();
        return;
    }
    // Both signals are connected before isReady is looked at. A context that is not ready yet
    // disables the ticket for now and sets it up later through contextReady.
    contextConnections_.push_back(orderContext_->Ready.connect([this] { contextReady(); }));
    contextConnections_.push_back(orderContext_->NotReady.connect([this] { disableTicket(); }));
    if (orderContext_->isReady())
        setupForBoundContext();
    else
        disableTicket();
}

void OrderTicket::contextReady() {
    if (!ticker_ || !orderContext_) return;
    // disableTicket switched the scheme list off while the context was not ready, so it is
    // switched on again here.
    OrderSchemeCombo.Enabled(true);
    setupForBoundContext();
}

void OrderTicket::setupForBoundContext() {
    const auto contract = ticker_->Contract();
    // Either the contract or its specifier may be absent; the symbol label then stays blank and
    // the setup goes on.
    const auto specifier = contract ? contract->specifier() : nullptr;
    SymbolLabel.Text(specifier ? specifier->localSymbol() + " on " + specifier->exchange() : std::string());
    // A fresh source is handed over each time the context becomes ready, so the form reads the
    // permitted types and attributes from the context bound now.
    setupForOrderContext(std::make_shared<TickerTicketSource>(ticker_, orderContext_));
    // One registration however often the context becomes ready; the ticker answers with its quotes.
    ticker_->removeQuoteListener(binding_.get());
    ticker_->addQuoteListener(binding_);
    showQuotes();
}

// Fills the whole ticker frame from the values the ticker holds at setup. After that, quote
// changes single fields as events come in.
void OrderTicket::showQuotes() {
    const Ticker& t = *ticker_;
    AskText.Text(t.AskPriceString());
    AskSizeText.Text(std::to_string(t.AskSize()));
    BidText.Text(t.BidPriceString());
    BidSizeText.Text(std::to_string(t.bidSize()));
    LastText.Text(t.TradePriceString());
    LastSizeText.Text(std::to_string(t.TradeSize()));
    VolumeText.Text(std::to_string(t.volume()));
    HighText.Text(t.highPriceString());
    LowText.Text(t.lowPriceString());
}

// Makes the ticket unusable without unbinding anything: ticker, context and plex stay as they are,
// so contextReady can bring it back. The cancel button is not in the list and keeps its state.
void OrderTicket::disableTicket() {
    for (FieldModel* control : std::initializer_list<FieldModel*>{&OrderSchemeCombo, &PlaceOrdersButton, &ResetButton,
                                                                  &ModifyButton, &UndoButton})
        control->Enabled(false);
    for (int32_t p = 0; p < PageCount; ++p)
        disablePage(p);
    SymbolLabel.Text("");
    for (TextFieldModel* text : quoteTexts())
        text->Text("");
}

void OrderTicket::tickerStateChanged(int32_t state) {
    // Other states are ignored. On a stop the ticket lets go of ticker and context but keeps a
    // shown plex. As ticker_ is null afterwards, handing the same ticker to ticker() again binds
    // it anew instead of returning early.
    if (state != TickerStateStopped) return;
    disableTicket();
    // A stopped ticker quotes no more and its context takes no orders: neither is asked for anything again.
    if (ticker_) ticker_->removeQuoteListener(binding_.get());
    contextConnections_.clear();
    orderContext_.reset();
    tickerConnections_.clear();
    ticker_.reset();
}

// Ends all ties to ticker, context and plex. It can be called more than once, since each step
// finds its pointer or list already empty, and the destructor calls it again. Exceptions stop here
// because one leaving a destructor would end the program.
void OrderTicket::finish() {
    try {
        if (ticker_) {
            if (binding_) ticker_->removeQuoteListener(binding_.get());
            tickerConnections_.clear();
            ticker_.reset();
        }
        // Without its ticker the context's readiness has nothing to set the ticket up with.
        contextConnections_.clear();
        orderContext_.reset();
        releaseOrderPlex();
    } catch (...) { // NOLINT(bugprone-empty-catch): finish reports nothing
    }
}

// orderPlex_ is emptied before the listener is removed, so a change reported during the removal
// finds no plex to show. The local copy keeps the plex alive until the call is over. With no plex
// shown this only clears the helper and the connections.
void OrderTicket::releaseOrderPlex() {
    plex_.reset();
    plexConnections_.clear();
    if (!orderPlex_) return;
    const auto plex = std::move(orderPlex_);
    orderPlex_.reset();
    plex->removeChangeListener(binding_);
}

void OrderTicket::quote(int32_t kind, const std::string& price, int32_t size) {
    switch (kind) {
    case QuoteAsk:
        AskText.Text(price);
        AskSizeText.Text(std::to_string(size));
        break;
    case QuoteBid:
        BidText.Text(price);
        BidSizeText.Text(std::to_string(size));
        break;
    case QuoteTrade:
        LastText.Text(price);
        LastSizeText.Text(std::to_string(size));
        break;
    // High, low and volume return at once, while ask, bid and trade break out of the switch and go
    // on to refresh the offset prices of the pages.
    case QuoteHigh:
        HighText.Text(price);
        return;
    case QuoteLow:
        LowText.Text(price);
        return;
    case QuoteVolume:
        VolumeText.Text(std::to_string(size));
        return;
    default:
        return;
    }
    // Every page is refreshed, not just the visible one, because placeClicked reads the prices of
    // all pages of a bracket.
    for (int32_t p = 0; p < PageCount; ++p)
        updatePriceFromOffset(p);
}

// An empty date passes because dateOf gives 0 for it. The check stops at the first text that reads
// as no date and marks that field, so one field is reported at a time.
bool OrderTicket::datesReadable(int32_t p) {
    OrderTicketPage& pg = page(p);
    for (TextFieldModel* text : {&pg.GoodAfterTimeText, &pg.GoodTillDateText}) {
        if (!dateOf(text->Text())) {
            markInvalidField(*text, p);
            return false;
        }
    }
    return true;
}

// Creates and submits a plex from the pages. All pages of the scheme are checked before anything
// is created, so a rejected field leaves no half-made plex behind. The main prices, offsets and
// types go in with the creation, the other attributes are copied onto its orders, and the plex is
// executed last.
void OrderTicket::placeClicked() {
    if (!ticker_ || !orderContext_) return;
    const int32_t scheme = OrderSchemeCombo.SelectedData();
    if (scheme != SchemeSimple && scheme != SchemeBracket) return;
    // A simple order uses page 0 only, so whatever stands on the stop and target pages is neither
    // validated nor sent.
    const int32_t pages = scheme == SchemeSimple ? 1 : PageCount;
    for (int32_t p = 0; p < pages; ++p)
        if (!validatePage(p) || !datesReadable(p)) return;

    const auto context = ticker_->defaultOrderContext();
    if (!context) return;
    // The member pointer chooses the price field, so one lambda serves both fields of every page.
    // A plain decimal is tried first and the contract's own format only when that fails; an empty
    // text gives 0.
    const auto price = [this](int32_t p, TextFieldModel OrderTicketPage::*field) {
        const std::string& text = (page(p).*field).Text();
        double value = 0;
        if (text.empty()) return 0.0;
        if (platform::tryReadDecimal(text, value)) return value;
        // A price in 32nds reads through the contract.
        if (source_ && source_->parsePrice(text, value)) return value;
        return 0.0;
    };
    const auto offset = [this](int32_t p) { return wholeNumberOf(page(p).OffsetText.Text()); };
    const auto type = [this](int32_t p) { return page(p).TypeCombo.SelectedData(); };
    const bool bracket = scheme == SchemeBracket;

    // A named variable is needed because the create methods take the quantity by non-const
    // reference. Its value is not read again after the call.
    int32_t number = wholeNumberOf(page(0).QuantityText.Text());
    using Create = std::shared_ptr<OrderPlex> (OrderContext::*)(int32_t&, EntryOrderTypes, double, int32_t, double,
                                                                StopOrderTypes, double, int32_t, double,
                                                                TargetOrderTypes, double, int32_t, double);
    // The casts pick the one overload with this parameter list, and the shared pointer type lets a
    // single call below serve both buying and selling.
    const Create create = page(0).ActionCombo.SelectedData() == ActionBuy ? Create(&OrderContext::CreateBuyOrderPlex)
                                                                          : Create(&OrderContext::CreateSellOrderPlex);
    // The order of the arguments differs by leg. Entry and target pass PriceText, the offset, then
    // StopPriceText; the stop leg passes StopPriceText, the offset, then PriceText. The values are
    // plain doubles, so a swap would compile unnoticed. For a simple order the stop and target
    // types are None and their numbers 0.
    const auto plex = ((*context).*create)(
        number, static_cast<EntryOrderTypes>(type(0)), price(0, &OrderTicketPage::PriceText), offset(0),
        price(0, &OrderTicketPage::StopPriceText), bracket ? static_cast<StopOrderTypes>(type(1)) : StopOrderTypeNone,
        bracket ? price(1, &OrderTicketPage::StopPriceText) : 0, bracket ? offset(1) : 0,
        bracket ? price(1, &OrderTicketPage::PriceText) : 0,
        bracket ? static_cast<TargetOrderTypes>(type(2)) : TargetOrderTypeNone,
        bracket ? price(2, &OrderTicketPage::PriceText) : 0, bracket ? offset(2) : 0,
        bracket ? price(2, &OrderTicketPage::StopPriceText) : 0);
    if (!plex) return;
    copyFieldsToOrder(*plex->entryOrder(), 0);
    if (bracket) {
        // A bracket can lack a stop or a target order, for instance when its type is None, so each
        // is tested before it is filled.
        if (plex->stoporder()) copyFieldsToOrder(*plex->stoporder(), 1);
        if (plex->targetOrder()) copyFieldsToOrder(*plex->targetOrder(), 2);
    }
    context->executeOrderPlex(plex, false, 0, nullptr, nullptr, nullptr);
}

// Copies to the order just the fields it reports as modifiable; the others keep the value the
// order already has. Prices and the order type are not among them: they go in at creation, and
// later price edits reach a shown plex through PlexPendingChanges.
void OrderTicket::copyFieldsToOrder(Order& order, int32_t p) {
    OrderTicketPage& pg = page(p);
    const auto can = [&order](OrderAttributeIds attribute) { return order.isAttributeModifiable(attribute); };
    if (can(OrderAttAllOrNone)) order.allOrNone(ticked(pg.AllOrNoneCheck));
    if (can(OrderAttBlockOrder)) order.blockOrder(ticked(pg.BlockOrderCheck));
    if (can(OrderAttDiscretionaryAmount)) order.discretionaryAmount(numberOf(pg.DiscrAmountText.Text()));
    if (can(OrderAttDisplaySize)) order.displaySize(wholeNumberOf(pg.DisplaySizeText.Text()));
    if (can(OrderAttETradeOnly)) order.eTradeOnly(ticked(pg.ETradeOnlyCheck));
    if (can(OrderAttFirmQuoteOnly)) order.firmQuoteOnly(ticked(pg.FirmQuoteOnlyCheck));
    // Both callers have run datesReadable on this page, so the fallback to 0 stands for a text
    // that was already turned away there.
    if (can(OrderAttGoodAfterTime)) order.goodAfterTime(dateOf(pg.GoodAfterTimeText.Text()).value_or(0));
    if (can(OrderAttGoodAfterTimeTZ)) order.goodAfterTimeTZ(pg.GoodAfterTimeTZText.Text());
    if (can(OrderAttGoodTillDate)) order.goodTillDate(dateOf(pg.GoodTillDateText.Text()).value_or(0));
    if (can(OrderAttGoodTillDateTZ)) order.goodTillDateTZ(pg.GoodTillDateTZText.Text());
    if (can(OrderAttHidden)) order.hidden(ticked(pg.HiddenCheck));
    if (can(OrderAttIgnoreRTH)) order.ignoreRegularTradingHours(ticked(pg.IgnoreRthCheck));
    if (can(OrderAttMinimumQuantity)) order.minimumQuantity(wholeNumberOf(pg.MinQuantityText.Text()));
    if (can(OrderAttOriginatorRef)) order.originatorRef(pg.OrderRefText.Text());
    if (can(OrderAttOverrideConstraints)) order.overrideConstraints(ticked(pg.OverrideCheck));
    if (can(OrderAttQuantity)) order.quantity(wholeNumberOf(pg.QuantityText.Text()));
    if (can(OrderAttRTHOnly)) order.regularTradingHoursOnly(ticked(pg.RthOnlyCheck));
    if (can(OrderAttStopTriggerMethod))
        order.StopTriggerMethod(static_cast<StopTriggerMethods>(pg.TriggerMethodCombo.SelectedData()));
    if (can(OrderAttSweepToFill)) order.SweepToFill(ticked(pg.SweepToFillCheck));
    if (can(OrderAttTimeInForce)) order.timeInForce(static_cast<OrderTifs>(pg.TIFCombo.SelectedData()));
}

// Switches the ticket from creating orders to changing the given plex. The plex shown before is
// released first, even if the new one is null and the call raises an error.
void OrderTicket::showOrderPlex(const std::shared_ptr<OrderPlex>& value, int32_t selectedOrderNumber) {
    releaseOrderPlex();
    if (!value) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "OrderTicket::showOrderPlex");
    if (!binding_) binding_ = std::make_shared<Binding>(this);
    orderPlex_ = value;
    // A filled order can no longer be changed, so its page is disabled as soon as the fill is
    // reported.
    plexConnections_.push_back(value->EntryOrderFilled.connect([this] { disablePage(0); }));
    plexConnections_.push_back(value->StopOrderFilled.connect([this] { disablePage(1); }));
    plexConnections_.push_back(value->TargetOrderFilled.connect([this] { disablePage(2); }));
    // Binding a ticker sets up or disables the pages, so it has to come before showOrder fills
    // them.
    if (auto t = std::dynamic_pointer_cast<Ticker>(value->Ticker())) ticker(t);

    const std::array<std::shared_ptr<Order>, PageCount> orders{value->entryOrder(), value->stoporder(),
                                                               value->targetOrder()};
    CaptionChanged(std::string(!orders[1] && !orders[2] ? "Change a single order" : "Change a bracket order"));
    OrderSchemeCombo.Enabled(false);
    BracketTabStrip.Visible(true);
    int32_t tab = 0;
    // The number counts, from 1, only the orders that exist, while tabs are numbered by page from
    // 1. With an entry and a target but no stop, number 2 skips the empty page 1, reaches page 2
    // and selects tab 3.
    if (selectedOrderNumber != 0) {
        int32_t count = 0;
        for (int32_t p = 0; p < PageCount; ++p)
            if (orders.at(static_cast<size_t>(p)) && ++count == selectedOrderNumber) tab = p + 1;
    } else {
        // Without a number the first order that can still be modified is chosen. If there is none,
        // tab stays 0 and the current page remains.
        for (int32_t p = 0; p < PageCount && tab == 0; ++p)
            if (isOrderModifiable(orders.at(static_cast<size_t>(p)))) tab = p + 1;
    }
    if (tab != 0) {
        // Selecting the tab that is already selected is no change, so the page is then shown
        // directly.
        if (BracketTabStrip.SelectedIndex() != tab)
            BracketTabStrip.SelectedIndex(tab);
        else
            showPage(tab - 1);
    }
    // The pages hand accepted values to the plex from now on.
    holdOrderPlex(std::make_shared<PlexPendingChanges>(value));
    for (int32_t p = 0; p < PageCount; ++p)
        showOrder(orders.at(static_cast<size_t>(p)), p);

    // The modify button takes the place of the hidden place button but keeps its own size.
    ModifyButton.Move(PlaceOrdersButton.Left(), PlaceOrdersButton.Top(), ModifyButton.Width(), ModifyButton.Height());
    ModifyButton.Visible(true);
    // Modify and undo start disabled and are enabled by plexChanged once the plex reports pending
    // changes.
    ModifyButton.Enabled(false);
    PlaceOrdersButton.Visible(false);
    CancelButton.Visible(true);
    UndoButton.Move(7560, 1440, UndoButton.Width(), UndoButton.Height());
    UndoButton.Enabled(false);
    UndoButton.Visible(true);
    ResetButton.Visible(true);
    // The listener is added last, so changes the plex reports while the pages are being filled do
    // not reach plexChanged and switch the buttons on.
    value->addChangeListener(binding_);
}

// Fills a page from an order, both when a plex is first shown and when plexChanged reports that
// order changed. A missing order just disables its page.
void OrderTicket::showOrder(const std::shared_ptr<Order>& order, int32_t p) {
    if (!order) {
        disablePage(p);
        return;
    }
    // The page is cleared first because pickText leaves a list alone when no item matches; what
    // the previous order had chosen would otherwise remain.
    clearPage(p);
    OrderTicketPage& pg = page(p);
    pg.OrderIDText.Text(order->id());
    pickText(pg.ActionCombo, OrderActionToString(order->action()));
    pg.QuantityText.Text(std::to_string(order->quantity()));
    const std::string type = OrderTypeToString(order->orderType());
    pickText(pg.TypeCombo, type);
    pg.PriceText.Text(numberText(order->limitPrice()));
    pg.StopPriceText.Text(numberText(order->triggerPrice()));
    tick(pg.IgnoreRthCheck, order->ignoreRegularTradingHours());
    pickText(pg.TIFCombo, OrderTIFToString(order->timeInForce()));
    tick(pg.RthOnlyCheck, order->regularTradingHoursOnly());
    pg.OrderRefText.Text(order->originatorRef());
    tick(pg.AllOrNoneCheck, order->allOrNone());
    tick(pg.BlockOrderCheck, order->blockOrder());
    tick(pg.ETradeOnlyCheck, order->eTradeOnly());
    tick(pg.FirmQuoteOnlyCheck, order->firmQuoteOnly());
    tick(pg.HiddenCheck, order->hidden());
    tick(pg.OverrideCheck, order->overrideConstraints());
    tick(pg.SweepToFillCheck, order->SweepToFill());
    pg.DisplaySizeText.Text(countText(order->displaySize()));
    pg.MinQuantityText.Text(countText(order->minimumQuantity()));
    // With no trigger method the list stays as clearPage left it.
    if (order->StopTriggerMethod() != StopTriggerNone)
        pickText(pg.TriggerMethodCombo, OrderStopTriggerMethodToString(order->StopTriggerMethod()));
    pg.DiscrAmountText.Text(numberText(order->discretionaryAmount()));
    pg.GoodAfterTimeText.Text(dateText(order->goodAfterTime()));
    pg.GoodAfterTimeTZText.Text(order->goodAfterTimeTZ());
    pg.GoodTillDateText.Text(dateText(order->goodTillDate()));
    pg.GoodTillDateTZText.Text(order->goodTillDateTZ());
    // Picking a type acts like a user's choice, so it is repeated once the other fields hold the
    // order's values.
    pickText(pg.TypeCombo, type);
    // Enabling comes after the filling, so the order's own modifiable attributes have the last
    // word on each field.
    if (order->isModifiable())
        enableFieldsForOrder(*order, p);
    else
        disablePage(p);
}

void OrderTicket::enableFieldsForOrder(const Order& order, int32_t p) {
    for (const auto& [control, attribute] : page(p).attributes())
        setEnabled(*control, order.isAttributeModifiable(attribute));
}

// Writes the pages back to the shown plex. Prices were handed over as pending changes when the
// fields accepted them, so the loop adds the remaining attributes and update then applies
// everything together.
void OrderTicket::modifyClicked() {
    const auto plex = orderPlex_;
    if (!plex) return;
    const std::array<std::shared_ptr<Order>, PageCount> orders{plex->entryOrder(), plex->stoporder(),
                                                               plex->targetOrder()};
    // A date that does not read changes nothing, not even the pages before it.
    for (int32_t p = 0; p < PageCount; ++p)
        if (orders.at(static_cast<size_t>(p)) && !datesReadable(p)) return;
    for (int32_t p = 0; p < PageCount; ++p) {
        const auto& order = orders.at(static_cast<size_t>(p));
        if (!order) continue;
        if (!validatePage(p)) return;
        copyFieldsToOrder(*order, p);
    }
    plex->update();
}

void OrderTicket::cancelClicked() {
    // The local copy keeps the plex alive if Cancel reports the end at once and plexChanged
    // releases it. The release below then finds nothing left to do. The ticket is reset even when
    // no plex was shown.
    if (const auto plex = orderPlex_) plex->Cancel(true);
    releaseOrderPlex();
    resetTicket();
}

// Neither fields nor buttons are touched here; they follow in plexChanged when the plex reports
// restored orders and cancelled changes.
void OrderTicket::undoClicked() {
    if (const auto plex = orderPlex_) plex->cancelChanges();
}

// Keeps the pages and buttons in step with the shown plex. The local copy holds the plex alive
// through the release at its end, and a late order change after a release finds null and is
// ignored.
void OrderTicket::plexChanged(int32_t changeType) {
    const auto plex = orderPlex_;
    switch (changeType) {
    case OrderPlexCompleted:
    case OrderPlexSelfCancelled:
        resetTicket();
        releaseOrderPlex();
        break;
    case OrderPlexEntryOrderChanged:
        if (plex) showOrder(plex->entryOrder(), 0);
        break;
    case OrderPlexStopOrderChanged:
        if (plex) showOrder(plex->stoporder(), 1);
        break;
    case OrderPlexTargetOrderChanged:
        if (plex) showOrder(plex->targetOrder(), 2);
        break;
    case OrderPlexChangesPending:
        ModifyButton.Enabled(true);
        UndoButton.Enabled(true);
        break;
    case OrderPlexChangesApplied:
    case OrderPlexChangesCancelled:
        ModifyButton.Enabled(false);
        UndoButton.Enabled(false);
        break;
    default:
        break;
    }
}

} // namespace korvaneui
