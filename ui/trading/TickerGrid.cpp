/*
 * Keeps a table of running tickers and the grid rows that show them in step. A ticker's handle
 * indexes table_, whose entry holds its row; the row's RowData holds the handle, so either leads
 * to the other, and adding or removing a row must update both. State changes of the monitored
 * collection add and remove rows, while quotes go through a listener per row straight to the
 * cells. Ticker rows run without gaps from 1 to nextRow_ - 1, and selected_ carries one flag per
 * row that moves with it. Shading and selection painting are separate passes over the cells.
 */
#include "ui/trading/TickerGrid.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/ScopeGuard.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/TextFit.h"
#include "ui/trading/LocaleDates.h"
#include "velmora/StateChangeListener.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace korvaneui {

using uicommon::GridAlignCenterCenter;
using uicommon::GridAlignLeftCenter;
using uicommon::OleColor;

namespace {

// Entries in a new handle table, and the number it grows by.
constexpr int32_t kTableStep = 30;
// Rows in a new grid, and the number added when it runs short; selected_ grows by the same step.
constexpr int32_t kRowStep = 25;
// The Ctrl bit in the shift argument of the grid's mouse events.
constexpr int32_t kCtrlMask = 2;
constexpr OleColor kWhite = 0xFFFFFF;

// A colour above 0 as the grid reads it: an RGB value that is not black. System colours have the top bit.
bool isPlainColour(OleColor c) {
    return c != 0 && (c & uicommon::SystemColorBit) == 0;
}

// Drawing suspended for a bulk change and put back as it was, also when the change fails half way.
class DrawingSuspended {
public:
    // The earlier setting is saved, not assumed to be on, so these objects can be nested: an inner
    // one puts back "off" and the outermost restores the real state.
    explicit DrawingSuspended(uicommon::GridModel& grid) : grid_(grid), before_(grid.Redraw()) { grid_.Redraw(false); }
    ~DrawingSuspended() { grid_.Redraw(before_); }
    DrawingSuspended(const DrawingSuspended&) = delete;
    DrawingSuspended& operator=(const DrawingSuspended&) = delete;

private:
    uicommon::GridModel& grid_;
    bool before_;
};

} // namespace

const std::shared_ptr<korvane::Ticker>& SelectedTickers::item(const platform::Variant& index) const {
    const int32_t i = platform::CLng(index);
    // Checked before 1 is subtracted, so the index never wraps when cast to size_t. With three
    // tickers, 1 to 3 are accepted and map to 0 to 2.
    if (i < 1 || i > count())
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, "KorvaneUI.SelectedTickers::item");
    return tickers_[static_cast<size_t>(i - 1)];
}

// What a shown ticker calls: one listener per row, so a quote finds its row without a lookup by source.
class TickerGrid::RowListener final : public korvane::QuoteListener, public korvane::PriceChangeListener {
public:
    // The ticker is held by plain pointer; the table entry that owns this listener also keeps the
    // ticker alive.
    RowListener(TickerGrid& grid, const korvane::Ticker& ticker) : grid_(&grid), ticker_(&ticker) {}

    // Makes later calls harmless to the grid: row() then answers 0 without touching the ticker,
    // even if someone still holds the listener.
    void detach() { grid_ = nullptr; }

    void ask(const korvane::QuoteEvent& ev) override {
        price(ev, ColAsk);
        size(ev, ColAskSize);
    }
    void bid(const korvane::QuoteEvent& ev) override {
        price(ev, ColBid);
        size(ev, ColBidSize);
    }
    void trade(const korvane::QuoteEvent& ev) override {
        price(ev, ColLast);
        size(ev, ColLastSize);
    }
    void high(const korvane::QuoteEvent& ev) override { text(ev, ColHigh); }
    void low(const korvane::QuoteEvent& ev) override { text(ev, ColLow); }
    void previousClose(const korvane::QuoteEvent& ev) override { text(ev, ColClose); }
    void volume(const korvane::QuoteEvent& ev) override { number(ev, ColVolume); }
    void openInterest(const korvane::QuoteEvent& ev) override { number(ev, ColOpenInterest); }

    void Change(const korvane::PriceChangeEvent& ev) override {
        uicommon::guarded("KorvaneUI.TickerGrid::Change", [&] {
            if (const int32_t row = this->row(); row > 0) grid_->showChange(row, ev);
        });
    }

private:
    // Looked up on every event, because removing a row above moves this one up. 0 stands for "not
    // shown"; it is the header row, so no ticker can have it.
    int32_t row() const { return grid_ ? grid_->rowOf(ticker_) : 0; }
    void price(const korvane::QuoteEvent& ev, int32_t col) {
        uicommon::guarded("KorvaneUI.TickerGrid::quote", [&] {
            if (const int32_t row = this->row(); row > 0) grid_->showPrice(row, col, ev);
        });
    }
    void size(const korvane::QuoteEvent& ev, int32_t col) {
        uicommon::guarded("KorvaneUI.TickerGrid::quote", [&] {
            if (const int32_t row = this->row(); row > 0) grid_->showSize(row, col, ev.size, ev.sizeChange);
        });
    }
    // For prices shown without an up or down colour.
    void text(const korvane::QuoteEvent& ev, int32_t col) {
        uicommon::guarded("KorvaneUI.TickerGrid::quote", [&] {
            if (const int32_t row = this->row(); row > 0) grid_->Grid.TextMatrix(row, col, ev.priceString.str());
        });
    }
    void number(const korvane::QuoteEvent& ev, int32_t col) {
        uicommon::guarded("KorvaneUI.TickerGrid::quote", [&] {
            if (const int32_t row = this->row(); row > 0) grid_->showNumber(row, col, ev.size);
        });
    }

    TickerGrid* grid_;
    const korvane::Ticker* ticker_;
};

// The columns are set up before the handlers are connected, so no handler runs on a half-built
// grid.
TickerGrid::TickerGrid(const uicommon::TextMeasurer& measurer) : table_(kTableStep) {
    setupColumns(measurer);
    gridConnections_.push_back(Grid.Click.connect([this] { gridClicked(); }));
    // Click carries no key state, so the Ctrl state is remembered from the latest mouse press or
    // release for gridClicked to use.
    gridConnections_.push_back(Grid.MouseDown.connect(
        [this](int32_t, int32_t shift, int32_t, int32_t) { ctrlDown_ = (shift & kCtrlMask) != 0; }));
    gridConnections_.push_back(Grid.MouseUp.connect(
        [this](int32_t, int32_t shift, int32_t, int32_t) { ctrlDown_ = (shift & kCtrlMask) != 0; }));
}

// Cuts the listeners but stops no ticker; a host that wants them stopped calls finish or
// StopAllTickers first.
TickerGrid::~TickerGrid() {
    stateConnection_.disconnect();
    // The tickers may outlive the control: they keep no way back to it.
    for (Entry& entry : table_)
        stopListening(entry);
}

void TickerGrid::setupColumns(const uicommon::TextMeasurer& measurer) {
    static constexpr std::string_view letters = "ABCDEFGH IJKLMNOP QRST UVWX YZ";
    static constexpr std::string_view digits = ".0123456789";
    // An average over the sample's 30 characters, spaces included; the digit average below is
    // taken over 11, the point included.
    letterWidth_ = static_cast<float>(measurer.textWidth(letters)) / static_cast<float>(letters.size());
    digitWidth_ = static_cast<float>(measurer.textWidth(digits)) / static_cast<float>(digits.size());

    Grid.SelectByFixedCells(true);
    Grid.AllowUserResizing(3);
    Grid.FillStyle(uicommon::GridFillRepeat);
    Grid.FocusRect(0);
    Grid.HighLight(0);
    // Only a starting size: setColumnHeader widens the grid as it reaches further columns.
    Grid.Cols(2);
    Grid.Rows(kRowStep);
    Grid.FixedRows(1);
    Grid.FixedCols(1);
    // One flag per grid row, the header row included, so a row number indexes it directly.
    selected_.assign(kRowStep, 0);

    struct ColumnSpec {
        const char* header;
        int32_t width;
        bool digits;
        int32_t alignment;
    };
    // Indexed by Column, with the row-header column at 0, so the order here must match the enum.
    // Widths are in average characters, of digits or of letters as the third value says.
    static constexpr ColumnSpec columns[ColumnCount] = {
        {"", 3, false, GridAlignLeftCenter},
        {"Name", 11, false, GridAlignLeftCenter},
        {"Curr", 5, false, GridAlignCenterCenter},
        {"Bid size", 7, true, GridAlignCenterCenter},
        {"Bid", 9, true, GridAlignCenterCenter},
        {"Ask", 9, true, GridAlignCenterCenter},
        {"Ask size", 7, true, GridAlignCenterCenter},
        {"Last", 9, true, GridAlignCenterCenter},
        {"Last size", 7, true, GridAlignCenterCenter},
        {"Volume", 9, true, GridAlignCenterCenter},
        {"Chg", 7, true, GridAlignCenterCenter},
        {"Chg %", 7, true, GridAlignCenterCenter},
        {"High", 9, true, GridAlignCenterCenter},
        {"Low", 9, true, GridAlignCenterCenter},
        {"Close", 9, true, GridAlignCenterCenter},
        {"Open interest", 9, true, GridAlignCenterCenter},
        {"Description", 20, false, GridAlignLeftCenter},
        {"Symbol", 5, false, GridAlignLeftCenter},
        {"Sec Type", 10, false, GridAlignLeftCenter},
        {"Expiry", 10, false, GridAlignLeftCenter},
        {"Exchange", 10, false, GridAlignLeftCenter},
        {"Right", 5, false, GridAlignLeftCenter},
        {"Strike", 9, true, GridAlignLeftCenter},
    };
    for (int32_t col = 0; col < ColumnCount; ++col) {
        const ColumnSpec& c = columns[col];
        setColumnHeader(measurer, col, c.header, c.width, c.digits, c.alignment);
    }
    shadeRows(1);
}

void TickerGrid::setColumnHeader(const uicommon::TextMeasurer& measurer, int32_t col, const char* text, int32_t width,
                                 bool digits, int32_t alignment) {
    if (Grid.Cols() < col + 1) Grid.Cols(col + 1);
    // Halves to even, under the default rounding mode; never narrower than the header needs in this font.
    const auto designed = static_cast<int32_t>(
        std::lrint(static_cast<double>(width) * static_cast<double>(digits ? digitWidth_ : letterWidth_)));
    // At an average of 6.5, a width of 9 gives 58.5 and so 58, and a width of 11 gives 71.5 and so
    // 72. An empty header asks for no room, which leaves the designed width.
    Grid.ColWidth(col, std::max(designed, *text ? uicommon::fitWidth(measurer, uicommon::FieldKind::Label, text) : 0));
    Grid.ColAlignment(col, alignment);
    Grid.TextMatrix(0, col, text);
}

void TickerGrid::Resize(int32_t width, int32_t height) {
    Grid.Move(0, 0, width, height);
}

void TickerGrid::monitorWorkspace(const std::shared_ptr<korvane::WorkSpace>& pWorkspace) {
    static constexpr const char* source = "KorvaneUI.TickerGrid::monitorWorkspace";
    // tickers_ doubles as the monitoring flag; finish clears it, after which another workspace can
    // be monitored.
    if (tickers_)
        throw platform::Error(platform::errors::InvalidState, source, "A workspace is already being monitored");
    if (!pWorkspace || !pWorkspace->Tickers()) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source);
    tickers_ = pWorkspace->Tickers();
    stateConnection_ = tickers_->stateChange.connect([this](const velmora::StateChangeEvent& ev) {
        uicommon::guarded("KorvaneUI.TickerGrid::stateChange", [&] { stateChanged(ev); });
    });
}

void TickerGrid::stateChanged(const velmora::StateChangeEvent& ev) {
    // Other states leave the rows as they are, and so does a source that is not a ticker.
    if (ev.State != korvane::TickerStateRunning && ev.State != korvane::TickerStateStopped) return;
    const auto ticker = std::dynamic_pointer_cast<korvane::Ticker>(ev.source);
    if (!ticker) return;
    if (ev.State == korvane::TickerStateRunning) {
        addTickerRow(ticker);
        return;
    }
    const int32_t h = ticker->handle();
    // A handle outside the table never had a row.
    if (h < 0 || h >= tickerTableSize()) return;
    // Handles are reused: the entry may hold a later ticker by now.
    const Entry& entry = table_[static_cast<size_t>(h)];
    if (entry.ticker != ticker) return;
    // Read before the removal, which sets it to 0. Rows from here down have moved up by one, so
    // their alternating shades must be redone.
    const int32_t r = entry.row;
    removeTickerRow(h);
    shadeRows(r);
}

// Gives the ticker the next free row, first making room in the table and the grid. The entry is
// complete before the listener is registered, so a quote arriving during registration already
// finds its row. Contract details are written once, here.
void TickerGrid::addTickerRow(const std::shared_ptr<korvane::Ticker>& ticker) {
    const int32_t h = ticker->handle();
    // A negative handle cannot index the table, so such a ticker gets no row.
    if (h < 0) return;
    if (h >= tickerTableSize()) {
        size_t size = table_.size();
        // Whole steps until the handle fits: handle 65 with 30 entries grows the table to 60, then
        // 90.
        while (static_cast<int32_t>(size) <= h)
            size += kTableStep;
        table_.resize(size);
    }
    {
        Entry& entry = table_[static_cast<size_t>(h)];
        // A second Running for a ticker already shown changes nothing.
        if (entry.ticker == ticker) return;
        // The handle's earlier ticker left the collection without its Stopped reaching the control: its
        // row is stale.
        if (entry.ticker) {
            const int32_t r = entry.row;
            removeTickerRow(h);
            shadeRows(r);
        }
    }
    // Keeps spare rows below the last ticker. With 25 rows, the ticker that takes row 21 makes the
    // grid 50 rows, since 21 > 20.
    if (nextRow_ > Grid.Rows() - 5) {
        Grid.Rows(Grid.Rows() + kRowStep);
        selected_.resize(selected_.size() + kRowStep, 0);
    }
    Entry& entry = table_[static_cast<size_t>(h)];
    entry.ticker = ticker;
    entry.row = nextRow_++;
    entry.listener = std::make_shared<RowListener>(*this, *ticker);
    const int32_t row = entry.row;
    const std::shared_ptr<RowListener> listener = entry.listener;
    ticker->addQuoteListener(listener);
    ticker->addPriceChangeListener(listener);
    // The way back from row to handle, which removal, shading and selection rely on.
    Grid.RowData(row, h);

    const auto contract = ticker->Contract();
    // Without a contract the row stays and shows quotes only.
    if (!contract) return;
    Grid.TextMatrix(row, ColDescription, contract->Description());
    Grid.TextMatrix(row, ColExpiry, generalDateText(contract->ExpiryDate()).toStdString());
    if (const auto& spec = contract->specifier()) {
        Grid.TextMatrix(row, ColCurrency, spec->currencyCode());
        Grid.TextMatrix(row, ColExchange, spec->exchange());
        Grid.TextMatrix(row, ColRight, korvane::OptionRightToString(spec->right()));
        Grid.TextMatrix(row, ColSecType, korvane::SecTypeToString(spec->sectype()));
        Grid.TextMatrix(row, ColStrike, platform::Format(platform::Variant(spec->strike())));
        Grid.TextMatrix(row, ColSymbol, spec->symbol());
        Grid.TextMatrix(row, ColName, spec->localSymbol());
    }
}

// Detaches before unregistering, so a call that still arrives finds no grid. Does nothing for an
// entry without a listener, so it may be called again for the same entry.
void TickerGrid::stopListening(Entry& entry) {
    if (!entry.listener) return;
    entry.listener->detach();
    if (entry.ticker) {
        entry.ticker->removeQuoteListener(entry.listener.get());
        entry.ticker->removePriceChangeListener(entry.listener.get());
    }
    entry.listener.reset();
}

// The handle must belong to a shown ticker. Takes the row out of the grid, then closes the gap in
// selected_ and in the table's row numbers. With rows 1 to 4 in use and row 2 removed, the flags
// of 3 and 4 move to 2 and 3, flag 4 is cleared, nextRow_ falls from 5 to 4, and the entries
// behind rows 2 and 3 get their new numbers. Shading is left to the caller, who can then do it
// once for many removals.
void TickerGrid::removeTickerRow(int32_t handle) {
    Entry& entry = table_[static_cast<size_t>(handle)];
    const int32_t r = entry.row;
    Grid.RemoveItem(r);
    stopListening(entry);
    entry.ticker.reset();
    entry.row = 0;

    selected_[static_cast<size_t>(r)] = 0;
    for (int32_t i = r + 1; i <= nextRow_ - 1; ++i)
        selected_[static_cast<size_t>(i - 1)] = selected_[static_cast<size_t>(i)];
    selected_[static_cast<size_t>(nextRow_ - 1)] = 0;
    --nextRow_;
    // RowData moved up with its row, so it names the entries to renumber.
    for (int32_t i = r; i <= nextRow_ - 1; ++i)
        table_[static_cast<size_t>(Grid.RowData(i))].row = i;
}

void TickerGrid::stopTickerInRow(int32_t row) {
    // A copy of the pointer, not a reference: removeTickerRow empties the entry, and the ticker is
    // still needed after it.
    const std::shared_ptr<korvane::Ticker> t = table_[static_cast<size_t>(Grid.RowData(row))].ticker;
    if (!t) return;
    t->removeQuoteListener(table_[static_cast<size_t>(Grid.RowData(row))].listener.get());
    t->removePriceChangeListener(table_[static_cast<size_t>(Grid.RowData(row))].listener.get());
    removeTickerRow(t->handle());
    // Stopped last, when its row is gone. A Stopped state that comes back through stateChanged
    // then finds the entry empty and does not remove a second row.
    t->StopTicker();
}

void TickerGrid::StopSelectedTickers() {
    int32_t lowest = 0;
    {
        DrawingSuspended suspended(Grid);
        // From the bottom up, because a removal renumbers only the rows below it; the rows still
        // to be visited keep their numbers and flags.
        for (int32_t r = nextRow_ - 1; r >= 1; --r) {
            if (selected_[static_cast<size_t>(r)] != 1) continue;
            stopTickerInRow(r);
            // Ends as the topmost row removed, where the shading has to start.
            lowest = r;
        }
    }
    // Outside the block, so drawing has its earlier setting back before the shading suspends it
    // again.
    shadeRows(lowest > 0 ? lowest : 1);
}

void TickerGrid::StopAllTickers() {
    {
        DrawingSuspended suspended(Grid);
        for (int32_t r = nextRow_ - 1; r >= 1; --r)
            stopTickerInRow(r);
    }
    shadeRows(1);
}

std::shared_ptr<SelectedTickers> TickerGrid::SelectedTickers() const {
    // The constructor is private and open to TickerGrid as a friend, which std::make_shared is
    // not. The class name is qualified because this method's name hides it.
    std::shared_ptr<korvaneui::SelectedTickers> result(new korvaneui::SelectedTickers());
    for (int32_t r = 1; r <= nextRow_ - 1; ++r)
        if (selected_[static_cast<size_t>(r)] == 1) result->add(table_[static_cast<size_t>(Grid.RowData(r))].ticker);
    return result;
}

void TickerGrid::finish() {
    try {
        // Comes first because it works through the rows and their entries, which the steps below
        // discard.
        StopAllTickers();
        stateConnection_.disconnect();
        tickers_.reset();
        for (Entry& entry : table_)
            stopListening(entry);
        table_.assign(kTableStep, Entry{});
    } catch (...) { // NOLINT(bugprone-empty-catch): finish ends silently at its first error
    }
}

// Repaints from start to the last grid row, empty rows included, as the alternation depends on the
// row number. start must be at least 1 to leave the header alone.
void TickerGrid::shadeRows(int32_t start) {
    DrawingSuspended suspended(Grid);
    const int32_t lastCol = Grid.Cols() - 1;
    for (int32_t i = start; i < Grid.Rows(); ++i) {
        const OleColor shade = i % 2 == 0 ? ShadeEven : ShadeOdd;
        for (int32_t c = 1; c <= lastCol; ++c)
            Grid.CellBackColor(i, c, shade);
        // An empty row has no handle in its RowData to look up, so it gets the shade only.
        if (i >= nextRow_) continue;
        const auto& ticker = table_[static_cast<size_t>(Grid.RowData(i))].ticker;
        // Unlike a price-change update, a change of exactly 0 shows red here.
        const OleColor g = ticker && ticker->Change() > 0 ? ColorUp : ColorDown;
        Grid.CellBackColor(i, ColChange, g);
        Grid.CellBackColor(i, ColChangePercent, g);
        Grid.CellForeColor(i, ColChangePercent, ColorChangeText);
    }
}

// Flips the row's look and does not set it: callers must call it exactly once whenever the row's
// flag in selected_ changes, or look and flag part.
void TickerGrid::paintRowSelection(int32_t row) {
    if (row < 0) return;
    for (int32_t c = 1; c < Grid.Cols(); ++c)
        Grid.CellFontBold(row, c, !Grid.cell(row, c).fontBold);
    // The remaining columns change only in weight, so the up and down colours of the quote cells
    // stay visible.
    for (const int32_t c : {ColName, ColCurrency, ColDescription, ColExchange, ColSecType, ColSymbol})
        invertCellColours(row, c);
}

// Swaps each system colour with its highlight partner and complements plain ones: a back colour of
// 0xEEEEEE becomes 0x111111 and comes back the next time. Other system colours are kept.
void TickerGrid::invertCellColours(int32_t row, int32_t col) {
    using uicommon::SystemColorHighlight;
    using uicommon::SystemColorHighlightText;
    using uicommon::SystemColorWindowBackground;
    using uicommon::SystemColorWindowText;
    const uicommon::GridCell& cell = Grid.cell(row, col);

    // A cell colour of 0 means none of its own, so the grid's default is what gets inverted.
    OleColor fore = cell.foreColor != 0 ? cell.foreColor : Grid.ForeColor();
    if (fore == SystemColorWindowText)
        fore = SystemColorHighlightText;
    else if (fore == SystemColorHighlightText)
        fore = SystemColorWindowText;
    else if (isPlainColour(fore))
        fore = fore == kWhite ? 1 : fore ^ kWhite;

    OleColor back = cell.backColor != 0 ? cell.backColor : Grid.BackColor();
    if (back == SystemColorWindowBackground)
        back = SystemColorHighlight;
    else if (back == SystemColorHighlight)
        back = SystemColorWindowBackground;
    else if (isPlainColour(back))
        back = back == kWhite ? 1 : back ^ kWhite;

    Grid.CellForeColor(row, col, fore);
    Grid.CellBackColor(row, col, back);
}

void TickerGrid::clearSelection() {
    // skip
    DrawingSuspended suspended(Grid);
    for (int32_t i = 0; i <= nextRow_ - 1; ++i) {
        if (selected_[static_cast<size_t>(i)] == 0) continue;
        paintRowSelection(i);
        selected_[static_cast<size_t>(i)] = 0;
    }
}

// Tells the kind of click from the span the grid selected. A span from column 1 to the last column
// is a row header, or the corner if it also runs from row 1 to the last row; anything else is an
// ordinary cell and clears the selection.
void TickerGrid::gridClicked() {
    const int32_t row = Grid.Row();
    const int32_t lastCol = Grid.Cols() - 1;
    if (Grid.Col() == 1 && Grid.ColSel() == lastCol) {
        if (row == 1 && Grid.RowSel() == Grid.Rows() - 1) {
            // Cleared first because painting is a toggle: a row already selected would otherwise
            // be painted back to normal.
            clearSelection();
            DrawingSuspended suspended(Grid);
            for (int32_t i = 1; i <= nextRow_ - 1; ++i) {
                selected_[static_cast<size_t>(i)] = 1;
                paintRowSelection(i);
            }
        } else if (!ctrlDown_) {
            clearSelection();
            // A header of an empty row clears the selection and selects nothing.
            if (row < nextRow_) {
                selected_[static_cast<size_t>(row)] = 1;
                paintRowSelection(row);
            }
        } else if (row < nextRow_) {
            // With Ctrl the other rows keep their state and only this one flips.
            selected_[static_cast<size_t>(row)] = selected_[static_cast<size_t>(row)] == 0 ? 1 : 0;
            paintRowSelection(row);
        }
    } else {
        clearSelection();
    }
    Click();
}

std::shared_ptr<korvane::QuoteListener> TickerGrid::rowQuoteListener(int32_t row) const {
    if (row < 1 || row >= nextRow_) return nullptr;
    return table_[static_cast<size_t>(Grid.RowData(row))].listener;
}

std::shared_ptr<korvane::PriceChangeListener> TickerGrid::rowPriceChangeListener(int32_t row) const {
    if (row < 1 || row >= nextRow_) return nullptr;
    return table_[static_cast<size_t>(Grid.RowData(row))].listener;
}

// Finds the row from the handle in constant time. Comparing the pointer matters because a handle
// can pass to another ticker; a mismatch gives 0, and the event is dropped.
int32_t TickerGrid::rowOf(const korvane::Ticker* ticker) const {
    const int32_t h = ticker->handle();
    if (h < 0 || h >= tickerTableSize()) return 0;
    const Entry& entry = table_[static_cast<size_t>(h)];
    return entry.ticker.get() == ticker ? entry.row : 0;
}

// Any other change value leaves the colour of the last move in place.
void TickerGrid::showChangeColour(int32_t row, int32_t col, korvane::ValueChanges change) {
    if (change == korvane::ValueChangeUp)
        Grid.CellForeColor(row, col, ColorUp);
    else if (change == korvane::ValueChangeDown)
        Grid.CellForeColor(row, col, ColorDown);
}

void TickerGrid::showPrice(int32_t row, int32_t col, const korvane::QuoteEvent& ev) {
    Grid.TextMatrix(row, col, ev.priceString.str());
    showChangeColour(row, col, ev.priceChange);
}

void TickerGrid::showSize(int32_t row, int32_t col, int32_t size, korvane::ValueChanges change) {
    showNumber(row, col, size);
    showChangeColour(row, col, change);
}

void TickerGrid::showNumber(int32_t row, int32_t col, int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so the conversion always fits. No
    // terminator is written; the length comes from the returned end.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    Grid.TextMatrix(row, col, std::string_view(text, static_cast<size_t>(end - text)));
}

void TickerGrid::showChange(int32_t row, const korvane::PriceChangeEvent& ev) {
    Grid.TextMatrix(row, ColChange, ev.ChangeString);
    // A change of exactly 0 counts as up. The percentage is judged by its own value below, not by
    // this one.
    Grid.CellBackColor(row, ColChange, ev.Change >= 0 ? ColorUp : ColorDown);
    Grid.CellForeColor(row, ColChange, ColorChangeText);
    // As the pattern "0.0" formats it, without a string made for it.
    char percent[platform::maxFixedText];
    // writeFixed returns the end of the text it wrote, which gives the length without a
    // terminator.
    Grid.TextMatrix(
        row, ColChangePercent,
        std::string_view(percent, static_cast<size_t>(platform::writeFixed(percent, ev.ChangePercent, 1) - percent)));
    Grid.CellBackColor(row, ColChangePercent, ev.ChangePercent >= 0 ? ColorUp : ColorDown);
    Grid.CellForeColor(row, ColChangePercent, ColorChangeText);
}

} // namespace korvaneui
