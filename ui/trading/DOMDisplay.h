// The depth-of-market ladder of one ticker, without Qt: one grid row per price tick, highest price at the
// top, with the sizes bid, last traded and offered at each price. It asks its ticker for processed depth,
// grows at either end when a price comes within 5 ticks of it, and keeps the current price in the middle
// of the visible rows. Halted is raised after a depth reset, Resumed at the next depth cell; notification
// 916 (no depth for this ticker) finishes it. A ticker that stops (a lost connection) finishes it too, and
// its book is emptied so that no stale size shows as live.
//
// The tick path: a depth cell costs one row look-up by arithmetic and one text assignment; a cell is
// re-coloured only when it changes between empty and non-empty, and the grid's row count changes only
// when the ladder grows. User-interface thread only.
#pragma once
#include "api/marketdata/MarketDepthListener.h"
#include "platform/Event.h"
#include "ui/common/GridModel.h"

#include <cstdint>
#include <memory>

namespace chronel {
class IntervalTimer;
}
namespace korvane {
class Ticker;
}

namespace korvaneui {

class DOMDisplay {
public:
    static constexpr int32_t ColPrice = 0;
    static constexpr int32_t ColBids = 1;
    static constexpr int32_t ColLast = 2;
    static constexpr int32_t ColAsks = 3;
    static constexpr int32_t ColPrice2 = 4;
    static constexpr uicommon::OleColor LadderBackColor = 0xE1F4FD;
    static constexpr uicommon::OleColor BidBackColor = 0xD6C6F2;
    static constexpr uicommon::OleColor LastBackColor = 0xC1F7CA;
    static constexpr uicommon::OleColor AskBackColor = 0xFAE968;
    // A price that comes this many ticks from either end of the ladder, or nearer, makes it grow.
    static constexpr int32_t GrowthMargin = 5;

    DOMDisplay();
    ~DOMDisplay();
    DOMDisplay(const DOMDisplay&) = delete;
    DOMDisplay& operator=(const DOMDisplay&) = delete;

    // The number of price rows of the next ladder build; below 5 raises 0x80040402 "Value must be >= 5".
    void numberOfRows(int32_t value);
    int32_t numberOfRows() const { return numberOfRows_; }
    // Shows the ticker, which must have its contract. A ticker shown before is finished first and the
    // ladder starts again from no base price.
    void ticker(std::shared_ptr<korvane::Ticker> value);
    // Stops the display; the grid keeps what it shows. Stops silently at the first step that fails.
    void finish();

    // The control's inner size in twips: the grid fills it.
    void resize(int32_t width, int32_t height);

    // The height of every row, twips, for a view whose font needs more than the grid's default; 0 gives
    // back the default. The visible rows follow at the next resize.
    void rowHeight(int32_t twips);

    // The market depth as the ticker delivers it.
    void resetMarketDepth(const korvane::MarketDepthEvent& ev);
    void setMarketDepthCell(const korvane::MarketDepthEvent& ev);

    // The user clicked the grid.
    void gridClicked();

    double basePrice() const { return basePrice_; }
    double lowestPrice() const { return lowestPrice_; }
    double highestPrice() const { return highestPrice_; }
    double lastTradePrice() const { return lastTradePrice_; }
    int32_t visibleRows() const { return visibleRows_; }
    bool halted() const { return halted_; }
    // The ladder's rows (0 until it is first built).
    int32_t ladderRows() const { return ladderRows_; }
    bool hasTicker() const { return static_cast<bool>(ticker_); }
    // The grid row of a price, which may fall outside the grid.
    int32_t priceToRow(double price) const;
    // Counts every change the ladder makes to its grid, for a view that repaints at its own rate.
    uint64_t changeCount() const { return changes_; }

    uicommon::GridModel DOMGrid;
    platform::Event<> Halted;
    platform::Event<> Resumed;

private:
    class Listener;

    void setBasePrice();
    void clearGrid();
    void buildLadder();
    void centreOnPrice(double price);
    void ensurePriceInLadder(double price);
    void growDown();
    void growUp();
    void centreAfterGrowth();
    void processDepthCell(korvane::DOMSides side, double price, int32_t size);
    void setCellText(int32_t row, int32_t col, std::string_view text);
    double ticksFromLowest(double price) const { return (price - lowestPrice_) / tickSize_; }
    double ticksFromHighest(double price) const { return (highestPrice_ - price) / tickSize_; }
    void writePrice(int32_t row, double price);
    void addRow(int32_t index);
    void timerExpired();
    void tickerStopped();
    void stopTimer();

    std::shared_ptr<korvane::Ticker> ticker_;
    std::shared_ptr<Listener> listener_;
    platform::Connection notification_;
    platform::Connection click_;
    platform::Connection stateConnection_;
    std::shared_ptr<chronel::IntervalTimer> timer_;
    platform::Connection timerConnection_;
    double tickSize_ = 0;
    int32_t numberOfRows_ = 50;
    double basePrice_ = 0;
    double lowestPrice_ = 0;
    double highestPrice_ = 0;
    int32_t ladderRows_ = 0;
    int32_t visibleRows_ = 0;
    double lastTradePrice_ = 0;
    bool halted_ = false;
    uint64_t changes_ = 0;
    int32_t rowHeight_ = 0;
};

} // namespace korvaneui
