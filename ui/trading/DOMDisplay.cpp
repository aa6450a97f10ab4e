/*
 * Keeps a price ladder for one ticker in a grid model. Setting the ticker picks a base price,
 * builds rows around it, seeds them with the ticker's current prices and then subscribes to depth.
 * A depth cell is turned into a row by arithmetic, may make the ladder grow, and sets one cell.
 * The arithmetic rests on row 1 holding highestPrice_ and each ladder row below it being one tick
 * lower, so code that adds or removes rows must keep highestPrice_, lowestPrice_ and ladderRows_
 * in step.
 */
#include "ui/trading/DOMDisplay.h"

#include "api/common/TradingEnums.h"
#include "api/contracts/Contract.h"
#include "api/ticker/Ticker.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "runtime/IntervalTimer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace korvaneui {

using korvane::DOMAsk;
using korvane::DOMBid;
using korvane::DOMLast;
using korvane::DOMSides;
using korvane::MarketDepthEvent;
using uicommon::GridModel;

namespace {

constexpr int32_t GridCols = 5;
constexpr int32_t WidthAllowance = 370; // twips the borders and the scroll bar take from the grid's width
// A price this close to a whole number of ticks counts as that number (prices arrive in binary fractions).
constexpr double TickSlack = 1e-9;

// A side without a column gives -1, which processDepthCell takes as a reason to drop the cell.
int32_t columnOf(DOMSides side) {
    switch (side) {
    case DOMBid:
        return DOMDisplay::ColBids;
    case DOMLast:
        return DOMDisplay::ColLast;
    case DOMAsk:
        return DOMDisplay::ColAsks;
    }
    return -1;
}

int32_t roundHalfEven(double value) {
    return static_cast<int32_t>(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

} // namespace

// The ticker's depth listener: forwards to the display while it is attached.
class DOMDisplay::Listener : public korvane::MarketDepthListener {
public:
    explicit Listener(DOMDisplay* display) : display_(display) {}
    // The ticker is handed a shared_ptr and may keep the listener longer than the display lives;
    // once detached, a late event finds null and is dropped.
    void detach() { display_ = nullptr; }
    void resetMarketDepth(const MarketDepthEvent& ev) override {
        if (display_ != nullptr) display_->resetMarketDepth(ev);
    }
    void setMarketDepthCell(const MarketDepthEvent& ev) override {
        if (display_ != nullptr) display_->setMarketDepthCell(ev);
    }

private:
    DOMDisplay* display_;
};

DOMDisplay::DOMDisplay() : DOMGrid(2, GridCols) {
    DOMGrid.AllowUserResizing(1); // columns only
    DOMGrid.BackColorFixed(uicommon::SystemColorButtonFace);
    DOMGrid.BackColor(LadderBackColor);
    // Selection colours equal to the ordinary ones keep the current cell from standing out, since
    // setCellText moves it about to colour cells.
    DOMGrid.BackColorSel(LadderBackColor);
    DOMGrid.ForeColorSel(DOMGrid.ForeColor());
    DOMGrid.FixedRows(1);
    DOMGrid.FixedCols(0);
    DOMGrid.FocusRect(0);
    DOMGrid.ScrollBars(2); // vertical only
    static constexpr std::array<const char*, GridCols> headers{"Price", "Bids", "Last", "Asks", "Price"};
    static constexpr std::array<int32_t, GridCols> alignments{
        uicommon::GridAlignRightCenter, uicommon::GridAlignCenterCenter, uicommon::GridAlignCenterCenter,
        uicommon::GridAlignCenterCenter, uicommon::GridAlignLeftCenter};
    // Percentages of the grid's width, 90 in all. They hold until the first resize, which gives
    // the five columns nearly equal widths.
    static constexpr std::array<int32_t, GridCols> percents{24, 14, 14, 14, 24};
    for (int32_t c = 0; c < GridCols; ++c) {
        const auto i = static_cast<size_t>(c);
        DOMGrid.TextMatrix(0, c, headers.at(i));
        DOMGrid.ColWidth(c, roundHalfEven(DOMGrid.Width() * percents.at(i) / 100.0));
        DOMGrid.ColAlignment(c, alignments.at(i));
    }
    click_ = DOMGrid.Click.connect([this] { gridClicked(); });
}

DOMDisplay::~DOMDisplay() {
    try {
        finish();
    } catch (...) { // NOLINT(bugprone-empty-catch): finish reports nothing
    }
    // finish keeps listener_ and may end before it is removed from the ticker, so the link back to
    // this object is cut here in either case.
    if (listener_) listener_->detach();
}

void DOMDisplay::numberOfRows(int32_t value) {
    if (value < 5)
        throw platform::Error(platform::errors::InvalidArgument, "KorvaneUI.DOMDisplay::numberOfRows()",
                              "Value must be >= 5");
    numberOfRows_ = value;
}

void DOMDisplay::ticker(std::shared_ptr<korvane::Ticker> value) {
    // Both checks come before anything is torn down, so a rejected ticker leaves the one on show
    // untouched.
    if (!value) throw platform::Error(platform::errors::InvalidArgument, "KorvaneUI.DOMDisplay::ticker", "No ticker");
    auto contract = value->Contract();
    if (!contract)
        throw platform::Error(platform::errors::InvalidState, "KorvaneUI.DOMDisplay::ticker",
                              "The ticker has no contract");
    if (ticker_) {
        // The earlier ticker delivers nothing more here, and its prices say nothing about this one's.
        finish();
        if (listener_) listener_->detach();
        listener_.reset();
        basePrice_ = 0;
        lastTradePrice_ = 0;
        halted_ = false;
        clearGrid();
    }
    ticker_ = std::move(value);
    tickSize_ = contract->TickSize();
    notification_ = ticker_->Notification.connect([this](const korvane::NotificationEvent& ev) {
        if (ev.eventCode != korvane::ApiNotifyMarketDepthNotAvailable) return;
        stopTimer();
        finish();
    });
    stateConnection_ = ticker_->stateChange.connect([this](const velmora::StateChangeEvent& ev) {
        if (ev.State == korvane::TickerStateStopped) tickerStopped();
    });
    // The order counts: the base price is read from ticker_, the ladder needs that price and
    // tickSize_, and the seeding below needs rows to write into.
    setBasePrice();
    buildLadder();
    const korvane::Ticker& t = *ticker_;
    // A price of 0 is taken as not known. With the trade first, lastTradePrice_ is set (if its
    // size is at least 1) before the ask or bid can make the ladder grow, so the view then centres
    // on the trade.
    if (t.TradePrice() != 0) processDepthCell(DOMLast, t.TradePrice(), t.TradeSize());
    if (t.AskPrice() != 0) processDepthCell(DOMAsk, t.AskPrice(), t.AskSize());
    if (t.BidPrice() != 0) processDepthCell(DOMBid, t.BidPrice(), t.bidSize());
    listener_ = std::make_shared<Listener>(this);
    ticker_->addMarketDepthListener(listener_);
    ticker_->RequestMarketDepth(korvane::DOMProcessedEvents, false);
    // The first centring on the base price waits 10 ms for timerExpired. While timer_ is set,
    // ensurePriceInLadder leaves the centring of a ladder it has just built to this timer.
    timer_ = chronel::createIntervalTimer(platform::Variant(10), chronel::ExpiryTimeUnitMilliseconds, 0, false);
    timerConnection_ = timer_->TimerExpired.connect([this] { timerExpired(); });
    timer_->StartTimer();
}

// ticker_ is released last: if an earlier step throws, hasTicker() stays true and another call
// tries again from the top. After a complete run, a further call returns at the null check.
void DOMDisplay::finish() {
    try {
        stopTimer();
        if (!ticker_) return;
        ticker_->removeMarketDepthListener(listener_.get());
        ticker_->CancelMarketDepth(false);
        notification_.disconnect();
        stateConnection_.disconnect();
        ticker_.reset();
    } catch (...) { // NOLINT(bugprone-empty-catch): finish ends silently at its first failing step
    }
}

void DOMDisplay::tickerStopped() {
    finish();
    // A stopped ticker sends no more depth, whether or not it could be told to stop.
    notification_.disconnect();
    stateConnection_.disconnect();
    ticker_.reset();
    // Starts below the header. ColLast is skipped, so the traded sizes stay readable while the
    // bids and asks go.
    for (int32_t row = 1; row <= ladderRows_; ++row) {
        setCellText(row, ColBids, {});
        setCellText(row, ColAsks, {});
    }
}

void DOMDisplay::stopTimer() {
    if (!timer_) return;
    // The move empties timer_ first, so a nested call returns at once, and the connection is cut
    // before StopTimer so that no expiry raised while stopping reaches timerExpired.
    auto timer = std::move(timer_);
    timerConnection_.disconnect();
    timer->StopTimer();
}

void DOMDisplay::timerExpired() {
    timer_.reset();
    timerConnection_.disconnect();
    centreOnPrice(basePrice_);
}

void DOMDisplay::resize(int32_t width, int32_t height) {
    DOMGrid.Move(0, 0, width, height);
    // Row 1 can be measured even without a ladder, because clearGrid leaves an empty row there.
    // The header's height is not taken off the visible count.
    const int32_t rowHeight = DOMGrid.RowHeight(1);
    visibleRows_ = rowHeight > 0 ? height / rowHeight : 0;
    const int32_t room = width - WidthAllowance;
    // The last column takes up the rounding: a width of 5002 leaves room for 4632, w is 926, and
    // the last column gets 928. A width below the allowance gives zero-width columns, not negative
    // ones.
    const int32_t w = roundHalfEven(room / 5.0);
    for (int32_t c = 0; c < 4; ++c)
        DOMGrid.ColWidth(c, std::max(w, 0));
    DOMGrid.ColWidth(4, std::max(room - 4 * w, 0));
}

// Takes the first non-zero price of trade, bid and ask, in that order, and keeps a base that is
// already set. If all three are 0 the base stays 0 and buildLadder does nothing yet.
void DOMDisplay::setBasePrice() {
    if (basePrice_ != 0) return;
    const korvane::Ticker& t = *ticker_;
    for (double p : {t.TradePrice(), t.BidPrice(), t.AskPrice()}) {
        if (p != 0) {
            basePrice_ = p;
            return;
        }
    }
}

// Leaves basePrice_ and lastTradePrice_ alone, because resetMarketDepth still needs them after
// this call to place the next ladder.
void DOMDisplay::clearGrid() {
    // The header stays; the old ladder goes, leaving the one empty row below it.
    DOMGrid.Rows(1);
    DOMGrid.Rows(2);
    if (rowHeight_ > 0) DOMGrid.RowHeight(1, rowHeight_);
    ladderRows_ = 0;
    lowestPrice_ = highestPrice_ = 0;
    ++changes_;
}

void DOMDisplay::rowHeight(int32_t twips) {
    // Remembered as well as applied, because addRow and clearGrid must give the same height to
    // rows made later.
    rowHeight_ = twips > 0 ? twips : 0;
    for (int32_t r = 0; r < DOMGrid.Rows(); ++r)
        DOMGrid.RowHeight(r, rowHeight_ > 0 ? rowHeight_ : -1);
}

void DOMDisplay::addRow(int32_t index) {
    DOMGrid.AddItem("", index);
    if (rowHeight_ > 0) DOMGrid.RowHeight(index, rowHeight_);
}

void DOMDisplay::writePrice(int32_t row, double price) {
    const std::string text = ticker_ ? ticker_->formatPrice(price, false) : std::string();
    DOMGrid.TextMatrix(row, ColPrice, text);
    DOMGrid.TextMatrix(row, ColPrice2, text);
}

void DOMDisplay::buildLadder() {
    // With no price to build around, the ladder waits for the first price a depth cell brings.
    if (basePrice_ == 0 || tickSize_ <= 0) return;
    // The earlier drawing state is put back rather than drawing being switched on, since
    // DOMDisplayWidget keeps it off between frames.
    const bool redraw = DOMGrid.Redraw();
    DOMGrid.Redraw(false);
    // With 50 rows, a base of 100.00 and a tick of 0.25, the ladder runs from 93.75 to 106.00 and
    // the base lands on row 25.
    const int32_t below = numberOfRows_ / 2; // the whole part
    lowestPrice_ = basePrice_ - below * tickSize_;
    // Each row goes in at the top, lowest price first, so the highest ends on row 1. The empty row
    // that was there is pushed below the ladder and is not counted in ladderRows_.
    for (int32_t i = 0; i < numberOfRows_; ++i) {
        addRow(1);
        highestPrice_ = lowestPrice_ + i * tickSize_;
        writePrice(1, highestPrice_);
    }
    ladderRows_ = numberOfRows_;
    ++changes_;
    DOMGrid.Redraw(redraw);
}

int32_t DOMDisplay::priceToRow(double price) const {
    if (ladderRows_ == 0) return -1;
    // With 106.00 on top and a tick of 0.25, 100.00 is 24 ticks down and so on row 25. A price one
    // tick above the top gives row 0, so callers must check the range; rounding absorbs small
    // binary errors in the division.
    return roundHalfEven((highestPrice_ - price) / tickSize_ + 1);
}

void DOMDisplay::centreOnPrice(double price) {
    if (ladderRows_ == 0) return;
    // For a price on row 25 with 20 visible rows the top row is 15. The clamp keeps it on a row
    // that exists and below the header.
    const int32_t top = priceToRow(price) - visibleRows_ / 2;
    DOMGrid.TopRow(std::clamp(top, DOMGrid.FixedRows(), DOMGrid.Rows() - 1));
    ++changes_;
}

void DOMDisplay::growDown() {
    // Half a screen of rows, or one while no visible row count is known.
    const int32_t n = std::max(visibleRows_ / 2, 1);
    // Straight into their places below the lowest row, so the ladder stays in order as it grows.
    for (int32_t i = 1; i <= n; ++i) {
        addRow(ladderRows_ + 1);
        writePrice(ladderRows_ + 1, lowestPrice_ - i * tickSize_);
        ++ladderRows_;
    }
    // Moved only after the loop, which counts its prices from the old lowest one.
    lowestPrice_ -= n * tickSize_;
}

void DOMDisplay::growUp() {
    const int32_t n = std::max(visibleRows_ / 2, 1);
    for (int32_t i = 1; i <= n; ++i) {
        // Inserting at row 1 shifts the existing rows down by n in all; raising highestPrice_ by
        // the same n ticks below keeps priceToRow right for them.
        addRow(1);
        writePrice(1, highestPrice_ + i * tickSize_);
        ++ladderRows_;
    }
    highestPrice_ += n * tickSize_;
}

void DOMDisplay::centreAfterGrowth() {
    centreOnPrice(lastTradePrice_ != 0 ? lastTradePrice_ : (highestPrice_ + lowestPrice_) / 2);
}

// One step at each end per update at most, so that no single price, however far, makes the ladder grow
// without bound; a price still beyond the ladder after its step is not shown (see processDepthCell).
void DOMDisplay::ensurePriceInLadder(double price) {
    if (price == 0) return;
    if (ladderRows_ == 0) {
        // No price was known when the ladder was due: this is the first one.
        basePrice_ = price;
        buildLadder();
        if (!timer_) centreOnPrice(basePrice_);
        return;
    }
    // With a lowest price of 93.75 and a tick of 0.25, 95.00 is 5 ticks up and makes the ladder
    // grow, while 95.25 does not. The slack lets 5.0000000001 still count as 5.
    if (ticksFromLowest(price) <= GrowthMargin + TickSlack) {
        const bool redraw = DOMGrid.Redraw();
        DOMGrid.Redraw(false);
        growDown();
        ++changes_;
        DOMGrid.Redraw(redraw);
        centreAfterGrowth();
    }
    // Not an else: on a short ladder one price can be near both ends, and growing down leaves
    // highestPrice_ as it was.
    if (ticksFromHighest(price) <= GrowthMargin + TickSlack) {
        const bool redraw = DOMGrid.Redraw();
        DOMGrid.Redraw(false);
        growUp();
        ++changes_;
        DOMGrid.Redraw(redraw);
        centreAfterGrowth();
    }
}

void DOMDisplay::setMarketDepthCell(const MarketDepthEvent& ev) {
    processDepthCell(ev.side, ev.price, ev.size);
}

void DOMDisplay::processDepthCell(DOMSides side, double price, int32_t size) {
    if (halted_) {
        // Cleared before Resumed is raised, so a handler already sees the display as running. This
        // happens even for a cell that is dropped further down.
        halted_ = false;
        Resumed();
    }
    const int32_t col = columnOf(side);
    if (col < 0) return;
    ensurePriceInLadder(price);
    // Looked up only after the ladder has had its chance to grow, because growing upwards changes
    // the row of every price.
    const int32_t row = priceToRow(price);
    if (row < 1 || row > ladderRows_) return; // outside the ladder
    // A size below 1 empties the cell and returns early, so an emptied trade cell never becomes
    // the price to centre on.
    if (size < 1) {
        setCellText(row, col, {});
        return;
    }
    // A positive int32_t has at most 10 digits, so to_chars cannot run out of room here.
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), size);
    setCellText(row, col, std::string_view(buffer.data(), static_cast<size_t>(result.ptr - buffer.data())));
    if (side == DOMLast) lastTradePrice_ = price;
}

void DOMDisplay::setCellText(int32_t row, int32_t col, std::string_view text) {
    const bool wasEmpty = DOMGrid.TextMatrix(row, col).empty();
    if (row != 0 && wasEmpty != text.empty()) {
        // Colour and bold apply to the grid's current cell, so it is moved to the target and
        // afterwards returned to row 1, column 0.
        DOMGrid.Row(row);
        DOMGrid.Col(col);
        if (text.empty()) {
            DOMGrid.CellBackColor(LadderBackColor);
        } else {
            switch (col) {
            case ColBids:
                DOMGrid.CellBackColor(BidBackColor);
                break;
            case ColLast:
                DOMGrid.CellBackColor(LastBackColor);
                DOMGrid.CellFontBold(true);
                break;
            case ColAsks:
                DOMGrid.CellBackColor(AskBackColor);
                break;
            default:
                DOMGrid.CellBackColor(LadderBackColor);
                break;
            }
        }
        DOMGrid.Row(1);
        DOMGrid.Col(0);
    }
    DOMGrid.TextMatrix(row, col, text);
    ++changes_;
}

void DOMDisplay::resetMarketDepth(const MarketDepthEvent&) {
    halted_ = true;
    clearGrid();
    // With no trade since the last reset, the ladder stays where it was rather than falling to price 0.
    if (lastTradePrice_ != 0) basePrice_ = lastTradePrice_;
    // Cleared only once basePrice_ has taken it over. Halted comes last, so its handlers find the
    // reset complete.
    lastTradePrice_ = 0;
    buildLadder();
    Halted();
}

// Returns the current cell to the same resting place that setCellText uses, so a click does not
// leave another cell current.
void DOMDisplay::gridClicked() {
    DOMGrid.Row(1);
    DOMGrid.Col(0);
}

} // namespace korvaneui
