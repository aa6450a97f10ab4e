// The ticker grid: one row for every ticker of a monitored workspace that starts running while the control
// watches it, with its live quote, its change against the previous close and its contract's details. Rows
// are selected through their row headers (Ctrl adds or removes one row, the corner selects every row); the
// host reads the selection and stops the selected tickers or all of them. A row goes when its ticker stops
// and the rows below close up.
//
// A model without Qt: it draws into its GridModel, which TickerGridWidget shows. The tick path (a quote or a
// price change for a shown ticker) writes only the cells it changes and allocates nothing once a cell's
// text has grown to its usual length. User-interface thread only.
#pragma once
#include "api/common/QuoteListener.h"
#include "api/ticker/PriceChangeListener.h"
#include "platform/Event.h"
#include "platform/Variant.h"
#include "ui/common/GridModel.h"
#include "ui/common/TextMeasurer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {
struct StateChangeEvent;
}

namespace korvane {
class Ticker;
class Tickers;
class WorkSpace;
} // namespace korvane

namespace korvaneui {

class TickerGrid;

// The tickers of the selected rows when the host asked, top row first; later changes of the selection do
// not alter it. Made only by TickerGrid.
class SelectedTickers {
public:
    int32_t count() const { return static_cast<int32_t>(tickers_.size()); }
    // The ticker at a position counted from 1; 9 "Subscript out of range" beyond them.
    const std::shared_ptr<korvane::Ticker>& item(const platform::Variant& index) const;

    std::vector<std::shared_ptr<korvane::Ticker>>::const_iterator begin() const { return tickers_.begin(); }
    std::vector<std::shared_ptr<korvane::Ticker>>::const_iterator end() const { return tickers_.end(); }

private:
    friend class TickerGrid;
    SelectedTickers() = default;
    void add(std::shared_ptr<korvane::Ticker> ticker) { tickers_.push_back(std::move(ticker)); }

    std::vector<std::shared_ptr<korvane::Ticker>> tickers_;
};

class TickerGrid {
public:
    // Colours of the change cells and the row shades.
    static constexpr uicommon::OleColor ColorUp = 0x0B7E43;
    static constexpr uicommon::OleColor ColorDown = 0x4444EB;
    static constexpr uicommon::OleColor ColorChangeText = 0xFFFFFF;
    static constexpr uicommon::OleColor ShadeEven = 0xEEEEEE;
    static constexpr uicommon::OleColor ShadeOdd = 0xF8F8F8;

    enum Column : int32_t {
        ColName = 1,
        ColCurrency,
        ColBidSize,
        ColBid,
        ColAsk,
        ColAskSize,
        ColLast,
        ColLastSize,
        ColVolume,
        ColChange,
        ColChangePercent,
        ColHigh,
        ColLow,
        ColClose,
        ColOpenInterest,
        ColDescription,
        ColSymbol,
        ColSecType,
        ColExpiry,
        ColExchange,
        ColRight,
        ColStrike,
        ColumnCount
    };

    // The measurer gives the average character widths of the control's font, measured once here; a column
    // is never narrower than its header needs.
    explicit TickerGrid(const uicommon::TextMeasurer& measurer);
    ~TickerGrid();
    TickerGrid(const TickerGrid&) = delete;
    TickerGrid& operator=(const TickerGrid&) = delete;

    // The grid the control draws on; it fills the control.
    uicommon::GridModel Grid;

    // A new snapshot of the selected rows' tickers, top row first.
    std::shared_ptr<korvaneui::SelectedTickers> SelectedTickers() const;
    // Stops every ticker shown and stops monitoring; the first error ends it silently.
    void finish();
    // Rows come for the workspace's tickers that start running from now on. 0x80040403 while a workspace
    // is monitored.
    void monitorWorkspace(const std::shared_ptr<korvane::WorkSpace>& pWorkspace);
    // Stop the tickers shown, or those of the selected rows, from the bottom row up; an error of a
    // ticker's stop reaches the caller.
    void StopAllTickers();
    void StopSelectedTickers();

    // The control's size changed: the grid takes all of it (twips).
    void Resize(int32_t width, int32_t height);

    // After every click on the grid, once the selection has been updated.
    platform::Event<> Click;

    // What the view and the tests read.
    float letterWidth() const { return letterWidth_; }
    float digitWidth() const { return digitWidth_; }
    int32_t nextRow() const { return nextRow_; }
    bool isRowSelected(int32_t row) const {
        return row >= 0 && row < static_cast<int32_t>(selected_.size()) && selected_[static_cast<size_t>(row)] != 0;
    }
    int32_t tickerTableSize() const { return static_cast<int32_t>(table_.size()); }
    bool isMonitoring() const { return tickers_ != nullptr; }
    // The quote and price-change listener that the ticker of a row calls (none for a row without a
    // ticker), for a benchmark that drives the tick path without the ticker around it.
    std::shared_ptr<korvane::QuoteListener> rowQuoteListener(int32_t row) const;
    std::shared_ptr<korvane::PriceChangeListener> rowPriceChangeListener(int32_t row) const;

private:
    class RowListener;
    struct Entry {
        std::shared_ptr<korvane::Ticker> ticker;
        int32_t row = 0;
        std::shared_ptr<RowListener> listener;
    };

    void setupColumns(const uicommon::TextMeasurer& measurer);
    void setColumnHeader(const uicommon::TextMeasurer& measurer, int32_t col, const char* text, int32_t width,
                         bool digits, int32_t alignment);
    void stateChanged(const velmora::StateChangeEvent& ev);
    void addTickerRow(const std::shared_ptr<korvane::Ticker>& ticker);
    void removeTickerRow(int32_t handle);
    void stopListening(Entry& entry);
    void stopTickerInRow(int32_t row);
    void shadeRows(int32_t start);
    void paintRowSelection(int32_t row);
    void invertCellColours(int32_t row, int32_t col);
    void clearSelection();
    void gridClicked();

    // The tick path, from a shown ticker's listener.
    int32_t rowOf(const korvane::Ticker* ticker) const;
    void showPrice(int32_t row, int32_t col, const korvane::QuoteEvent& ev);
    void showSize(int32_t row, int32_t col, int32_t size, korvane::ValueChanges change);
    void showNumber(int32_t row, int32_t col, int32_t value);
    void showChange(int32_t row, const korvane::PriceChangeEvent& ev);
    void showChangeColour(int32_t row, int32_t col, korvane::ValueChanges change);

    std::shared_ptr<korvane::Tickers> tickers_;
    platform::Connection stateConnection_;
    std::vector<Entry> table_;
    int32_t nextRow_ = 1;
    std::vector<int32_t> selected_;
    bool ctrlDown_ = false;
    float letterWidth_ = 0;
    float digitWidth_ = 0;
    std::vector<platform::Connection> gridConnections_;
};

} // namespace korvaneui
