// The order ticket as an editor, without Qt: a simple or a bracket order on three pages of fields (entry,
// stop loss, target), the lists of what the order context permits, the fields each order type and each
// order attribute enables, prices computed from the quotes and an offset in ticks, and the checks of the
// values, when a field is left and before orders are placed. Its view is OrderTicketWidget. Places are in
// twips. User-interface thread only.
#pragma once
#include "api/common/TradingEnums.h"
#include "platform/Event.h"
#include "ui/common/FieldModel.h"
#include "ui/common/Namespace.h"
#include "ui/common/TextMeasurer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {
class Order;
class OrderContext;
class OrderPlex;
class Ticker;
} // namespace korvane

namespace korvaneui {

// What the ticket reads of its ticker and the ticker's order context.
class OrderTicketSource {
public:
    virtual ~OrderTicketSource() = default;
    virtual int32_t permittedOrderTypes() const = 0;
    virtual int32_t permittedOrderTifs() const = 0;
    virtual int32_t permittedStopTriggerMethods() const = 0;
    virtual bool isAttributeSupported(korvane::OrderAttributeIds attribute) const = 0;
    virtual double tickSize() const = 0;
    virtual double bidPrice() const = 0;
    virtual double askPrice() const = 0;
    virtual double tradePrice() const = 0;
    virtual std::string formatPrice(double price, bool blankIfZero) const = 0;
    // The contract's reading of a typed price: a number above 0 on the tick grid.
    virtual bool parsePrice(const std::string& text, double& price) const = 0;
};

// The pending changes of the order plex that the ticket shows; page 0 is the entry order, 1 the stop
// loss, 2 the target.
class OrderTicketPlex {
public:
    virtual ~OrderTicketPlex() = default;
    virtual void newQuantity(int32_t page, int32_t quantity) = 0;
    virtual void newPrice(int32_t page, double price) = 0;
    virtual void newTriggerPrice(int32_t page, double price) = 0;
};

// The 27 controls of one page, in reading order.
struct OrderTicketPage {
    OrderTicketPage();
    OrderTicketPage(const OrderTicketPage&) = delete;
    OrderTicketPage& operator=(const OrderTicketPage&) = delete;

    TextFieldModel OrderIDText;
    ListFieldModel ActionCombo;
    TextFieldModel QuantityText;
    ListFieldModel TypeCombo;
    TextFieldModel PriceText;
    TextFieldModel OffsetText;
    TextFieldModel OffsetValueText;
    TextFieldModel StopPriceText;
    CheckFieldModel IgnoreRthCheck;
    ListFieldModel TIFCombo;
    CheckFieldModel RthOnlyCheck;
    TextFieldModel OrderRefText;
    TextFieldModel GoodAfterTimeText;
    TextFieldModel GoodAfterTimeTZText;
    TextFieldModel GoodTillDateText;
    TextFieldModel GoodTillDateTZText;
    TextFieldModel DisplaySizeText;
    TextFieldModel MinQuantityText;
    TextFieldModel DiscrAmountText;
    ListFieldModel TriggerMethodCombo;
    CheckFieldModel AllOrNoneCheck;
    CheckFieldModel BlockOrderCheck;
    CheckFieldModel ETradeOnlyCheck;
    CheckFieldModel FirmQuoteOnlyCheck;
    CheckFieldModel HiddenCheck;
    CheckFieldModel OverrideCheck;
    CheckFieldModel SweepToFillCheck;

    static constexpr size_t ControlCount = 27;
    static constexpr size_t EditableCount = 25;
    static constexpr size_t AttributeCount = 24;
    // In reading order.
    std::array<FieldModel*, ControlCount> controls();
    // Without OrderIDText and OffsetValueText.
    std::array<FieldModel*, EditableCount> editable();
    // Each control that an order attribute enables, with the attribute.
    std::array<std::pair<FieldModel*, korvane::OrderAttributeIds>, AttributeCount> attributes();
    // The check boxes, in reading order.
    std::array<CheckFieldModel*, 9> checks();
    // The text fields that take numbers, against those that take free text.
    std::array<TextFieldModel*, 7> numberTexts();
    std::array<TextFieldModel*, 5> freeTexts();
};

class OrderTicket {
public:
    static constexpr int32_t DesignWidth = 8790;
    static constexpr int32_t DesignHeight = 6165;
    static constexpr int32_t PageCount = 3;
    static constexpr OleColor InvalidFieldColor = 13683450;
    // A text longer than this is no value of any field: a paste of that much is refused whole.
    static constexpr size_t MaxNumberTextLength = 24;
    static constexpr size_t MaxFreeTextLength = 64;

    OrderTicket();
    ~OrderTicket();
    OrderTicket(const OrderTicket&) = delete;
    OrderTicket& operator=(const OrderTicket&) = delete;

    OrderTicketPage& page(int32_t p);
    const OrderTicketPage& page(int32_t p) const;

    // Takes the tick size, fills the time-in-force, trigger-method and order-type lists of the three pages
    // from what the context permits, then resets the ticket.
    void setupForOrderContext(std::shared_ptr<OrderTicketSource> source);
    double tickSize() const { return tickSize_; }

    // The plex whose orders the pages show, or none; accepted field values go to it as pending changes.
    void holdOrderPlex(std::shared_ptr<OrderTicketPlex> plex) { plex_ = std::move(plex); }
    // Forgets the plex shown, and no longer follows it.
    void releaseOrderPlex();
    bool showsOrderPlex() const { return plex_ != nullptr; }

    // Recomputes the price of page p from the quotes when its type is quote-relative or Auto.
    void updatePriceFromOffset(int32_t p);
    // True when page p may be placed; otherwise marks its first bad field and brings the page to the front.
    bool validatePage(int32_t p);
    // The field validatePage last marked on page p; none when it never did.
    const FieldModel* invalidField(int32_t p) const { return invalidFields_[static_cast<size_t>(p)]; }

    void clearPage(int32_t p);
    void resetTicket();
    void enablePage(int32_t p);
    void disablePage(int32_t p);
    void showPage(int32_t p);
    void enableFieldsForOrderType(int32_t p);
    void enableFieldsForAttributes(int32_t p);

    // The number text fields' filter: a new text passes when it is short and holds only what a number or
    // a price in 32nds is written with. The free text fields' filter: short, printable text.
    static bool acceptNumberText(std::string_view text);
    static bool acceptFreeText(std::string_view text);

    static bool IsInteger(std::string_view text, int64_t min, int64_t max);
    static bool IsValidPrice(std::string_view text, double tickSize);

    // Measures captions and lists in the view's font from now on and lays the ticket out again; the
    // places grow from the designed ones where the texts need it. Fitted is raised when the layout changed.
    void textMeasurer(std::shared_ptr<const TextMeasurer> measurer);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    platform::Event<> Fitted;

    // The ticket's suggested caption.
    platform::Event<const std::string&> CaptionChanged;

    TextFieldModel OrderSchemeLabel;
    ListFieldModel OrderSchemeCombo;
    TextFieldModel SymbolLabel;
    TabStripModel BracketTabStrip;
    TextFieldModel OrderFrame;
    TextFieldModel OptionsFrame;
    TextFieldModel TickerFrame;
    TextFieldModel PlaceOrdersButton;
    TextFieldModel CancelButton;
    TextFieldModel ResetButton;
    TextFieldModel ModifyButton;
    TextFieldModel UndoButton;
    TextFieldModel OrderSimulationLabel;

    // The captions beside the page fields; they stand for whichever page is shown.
    TextFieldModel IdLabel;
    TextFieldModel ActionLabel;
    TextFieldModel QuantityLabel;
    TextFieldModel TypeLabel;
    TextFieldModel PriceLabel;
    TextFieldModel OffsetLabel;
    TextFieldModel StopPriceLabel;
    TextFieldModel TIFLabel;
    TextFieldModel OrderRefLabel;
    TextFieldModel GoodAfterTimeLabel;
    TextFieldModel GoodTillDateLabel;
    TextFieldModel DisplaySizeLabel;
    TextFieldModel MinQuantityLabel;
    TextFieldModel DiscrAmountLabel;
    TextFieldModel TriggerMethodLabel;

    // Reset: stops showing a plex, then resets the ticket.
    void resetClicked();

    // The ticker the ticket trades, through the ticker's default order context. The same ticker again
    // changes nothing; while the context is not ready the ticket is disabled.
    void ticker(const std::shared_ptr<korvane::Ticker>& value);
    const std::shared_ptr<korvane::Ticker>& ticker() const { return ticker_; }
    const std::shared_ptr<korvane::OrderContext>& orderContext() const { return orderContext_; }
    // Says whether the orders go to a simulated broker; the host knows.
    void ordersAreSimulated(bool value);
    // Lets go of the ticker, its order context and the shown plex.
    void finish();
    // Shows a working plex for changing or cancelling; selectedOrderNumber counts its orders from 1, 0
    // picks the first that can still be changed.
    void showOrderPlex(const std::shared_ptr<korvane::OrderPlex>& value, int32_t selectedOrderNumber);
    const std::shared_ptr<korvane::OrderPlex>& orderPlex() const { return orderPlex_; }

    void placeClicked();
    void modifyClicked();
    void cancelClicked();
    void undoClicked();

    // The "Ticker" frame.
    TextFieldModel AskText;
    TextFieldModel AskSizeText;
    TextFieldModel LastText;
    TextFieldModel LastSizeText;
    TextFieldModel BidText;
    TextFieldModel BidSizeText;
    TextFieldModel VolumeText;
    TextFieldModel HighText;
    TextFieldModel LowText;
    TextFieldModel AskLabel;
    TextFieldModel LastLabel;
    TextFieldModel BidLabel;
    TextFieldModel VolumeLabel;
    TextFieldModel HighLabel;
    TextFieldModel LowLabel;
    std::array<TextFieldModel*, 9> quoteTexts();

private:
    class Binding;
    void setupForBoundContext();
    void disableTicket();
    void showQuotes();
    void forgetOrderPlex();
    void contextReady();
    void tickerStateChanged(int32_t state);
    void quote(int32_t kind, const std::string& price, int32_t size);
    void plexChanged(int32_t changeType);
    void showOrder(const std::shared_ptr<korvane::Order>& order, int32_t p);
    void copyFieldsToOrder(korvane::Order& order, int32_t p);
    bool datesReadable(int32_t p);
    void enableFieldsForOrder(const korvane::Order& order, int32_t p);

    void fillSchemeList();
    void fillActionList(int32_t p);
    void fillTifList(int32_t p);
    void fillTriggerMethodList(int32_t p);
    void fillOrderTypeList(int32_t p);
    void setOrderScheme(int32_t scheme);
    void selectEntryTab();
    void actionChanged(int32_t p);
    void offsetChanged(int32_t p);
    void loadPageControls(int32_t p);
    void markInvalidField(FieldModel& control, int32_t p);
    bool quantityCheck(int32_t p);
    bool priceCheck(int32_t p, bool trigger);
    bool pageValid(int32_t p);
    void layout();

    std::array<OrderTicketPage, PageCount> pages_;
    std::shared_ptr<OrderTicketSource> source_;
    std::shared_ptr<OrderTicketPlex> plex_;
    std::shared_ptr<const TextMeasurer> measurer_;
    double tickSize_ = 0;
    std::array<FieldModel*, PageCount> invalidFields_{};
    int32_t width_ = DesignWidth;
    int32_t height_ = DesignHeight;
    std::vector<platform::Connection> connections_;

    std::shared_ptr<korvane::Ticker> ticker_;
    std::shared_ptr<korvane::OrderContext> orderContext_;
    std::shared_ptr<korvane::OrderPlex> orderPlex_;
    // Listens to the ticker's quotes and the shown plex's changes on the ticket's behalf.
    std::shared_ptr<Binding> binding_;
    std::vector<platform::Connection> tickerConnections_;
    std::vector<platform::Connection> contextConnections_;
    std::vector<platform::Connection> plexConnections_;
};

} // namespace korvaneui
