/*
 * Shows position managers, order plexes and their orders as rows of a grid, with profit figures
 * kept current and unfilled orders edited in place. Workspace collections report plexes and
 * tickers; each gets a listener that carries its number, which indexes a table holding its row.
 * The first event for a number makes its rows, and later events rewrite single cells. Each taken
 * grid row carries a key that leads back to the table, so clicks find their plex. Inserting a row
 * moves the rows below, so the stored row numbers, the selection and the editor must shift with
 * it.
 */
#include "ui/trading/OrdersSummary.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/Order.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/PositionManager.h"
#include "api/orders/ProfitListener.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/ScopeGuard.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/TextFit.h"
#include "ui/trading/LocaleDates.h"
#include "velmora/ChangeListener.h"
#include "velmora/CollectionChangeListener.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace korvaneui {

using uicommon::GridAlignCenterCenter;
using uicommon::GridAlignLeftCenter;
using uicommon::GridAlignRightCenter;
using uicommon::OleColor;

namespace {

// Each table starts with one slot more than its step and grows by whole steps until the index
// fits: plex 51 takes the table from 51 to 101 slots, plex 120 takes it on to 151.
constexpr int32_t kPlexTableStart = 51;
constexpr int32_t kPlexTableStep = 50;
constexpr int32_t kPositionTableStart = 21;
constexpr int32_t kPositionTableStep = 20;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyEnter = 13;

// The values index an entry's offsets as well as the arrays of orders and mode names in
// addOrderPlexRow. That loop runs from RoleEntry to RoleTarget, so the closeout, which gets its
// row later, has to stay last.
enum Role : int32_t { RoleEntry = 0, RoleStop = 1, RoleTarget = 2, RoleCloseout = 3 };

// A row key is a base plus the plex's or position's number, and the plex keys lie below the
// position keys. A plex number must therefore stay under PositionKeyBase - PlexKeyBase, or its
// rows would be taken for a position's.
bool namesPlex(int32_t key) {
    return key >= OrdersSummary::PlexKeyBase && key < OrdersSummary::PositionKeyBase;
}

bool namesPosition(int32_t key) {
    return key >= OrdersSummary::PositionKeyBase;
}

// 0 stands for "no colour set" in a cell and a system colour is an index rather than RGB bits, so
// neither can be inverted bit by bit.
bool isPlainColour(OleColor c) {
    return c != 0 && (c & uicommon::SystemColorBit) == 0;
}

// A colour as the highlight turns it: the window's text and background colours swap with the highlight's,
// an RGB colour is inverted (black, which the grid reads as "none", becomes 1), other system colours stay.
OleColor invertColour(OleColor c, OleColor plain, OleColor highlighted) {
    // The two swaps come before the test for a plain colour because both partners are system
    // colours, which that test would hand back unchanged.
    if (c == plain) return highlighted;
    if (c == highlighted) return plain;
    if (!isPlainColour(c)) return c;
    const OleColor inverted = c ^ OrdersSummary::ColorWhite;
    return inverted == 0 ? 1 : inverted;
}

// A missing contract or specifier gives a shared empty string, so callers can sort and show the
// result without a null test of their own. currencyOf works the same way.
const std::string& localSymbolOf(const std::shared_ptr<korvane::Contract>& contract) {
    static const std::string none;
    return contract && contract->specifier() ? contract->specifier()->localSymbol() : none;
}

const std::string& currencyOf(const std::shared_ptr<korvane::Contract>& contract) {
    static const std::string none;
    return contract && contract->specifier() ? contract->specifier()->currencyCode() : none;
}

std::string dateText(platform::Date value) {
    return generalDateText(value).toStdString();
}

// writeWhole returns the end of what it wrote, so the braces build the string from a begin and an
// end pointer and no terminating zero is needed.
std::string numberText(int64_t value) {
    char text[platform::maxGeneralText];
    return {text, platform::writeWhole(text, value)};
}

// An amount held in ten-thousandths as the pattern "0.00" shows it: rounded half away from zero to
// hundredths.
int64_t hundredths(platform::Currency amount) {
    const int64_t scaled = amount.scaled();
    // Rounding works on the magnitude so that both signs round away from zero: 125050 (12.505)
    // gives 1251 and -125050 gives -1251. Amounts under half a hundredth, such as -49, become a
    // plain 0 and so show no minus.
    const int64_t magnitude = scaled < 0 ? -scaled : scaled;
    const int64_t rounded = (magnitude + 50) / 100;
    return scaled < 0 ? -rounded : rounded;
}

// Writes hundredths as "-12.50": no grouping, a minus only when a digit is not 0. Returns the end.
char* writeMoney(char* out, int64_t value) {
    if (value < 0) *out++ = '-';
    // Adding 1 before the negation keeps the lowest int64_t from overflowing. For -1250 the
    // magnitude is 1250, written as 12, then the digits 5 and 0: "-12.50". For -5 the result is
    // "-0.05".
    const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    out = platform::writeWhole(out, static_cast<int64_t>(magnitude / 100));
    *out++ = '.';
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
}

// Drawing suspended for a bulk change and put back as it was, also when the change fails half way.
class DrawingSuspended {
public:
    // The former setting is remembered rather than assumed to be on, so a suspension inside
    // another one does not switch drawing back on too early.
    explicit DrawingSuspended(uicommon::GridModel& grid) : grid_(grid), before_(grid.Redraw()) { grid_.Redraw(false); }
    ~DrawingSuspended() { grid_.Redraw(before_); }
    DrawingSuspended(const DrawingSuspended&) = delete;
    DrawingSuspended& operator=(const DrawingSuspended&) = delete;

private:
    uicommon::GridModel& grid_;
    bool before_;
};

} // namespace

// What one plex calls: it knows the plex's number, so a profit finds its row without a look-up by source.
// Detached when the control stops following the plex, so that nothing reaches a finished control.
class OrdersSummary::PlexListener final : public velmora::ChangeListener, public korvane::ProfitListener {
public:
    PlexListener(OrdersSummary& control, int32_t index, const std::shared_ptr<korvane::OrderPlex>& plex)
        : control_(&control), index_(index), plex_(plex) {}
    // After this both callbacks return without touching the control, even if the plex still holds
    // the listener. followPlex also uses it when another plex takes over the same number.
    void detach() { control_ = nullptr; }

    void Change(const velmora::ChangeEvent& ev) override {
        uicommon::guarded("KorvaneUI.OrdersSummary::Change", [&] {
            if (!control_) return;
            // The plex is held weakly, so the listener does not keep it alive. The lock pins it
            // for the length of the call; a plex already gone is ignored.
            const auto plex = plex_.lock();
            if (plex) control_->plexChanged(index_, plex, ev.changeType);
        });
    }
    void profitAmount(const korvane::ProfitEvent& ev) override {
        uicommon::guarded("KorvaneUI.OrdersSummary::profitAmount", [&] {
            // No plex is locked here, as profits come often. plexProfit asks the listener for its
            // plex only when the rows do not exist yet.
            if (control_) control_->plexProfit(index_, nullptr, ev.profitType, ev.profitAmount);
        });
    }
    std::shared_ptr<korvane::OrderPlex> plex() const { return plex_.lock(); }

private:
    OrdersSummary* control_;
    int32_t index_;
    std::weak_ptr<korvane::OrderPlex> plex_;
};

// The counterpart for a position manager: it carries the manager's number and is detached in the
// same way. Both callbacks pass a null source, and the control gets the manager from this listener
// when it needs one.
class OrdersSummary::PositionListener final : public velmora::ChangeListener, public korvane::ProfitListener {
public:
    PositionListener(OrdersSummary& control, int32_t index, const std::shared_ptr<korvane::PositionManager>& manager)
        : control_(&control), index_(index), manager_(manager) {}
    void detach() { control_ = nullptr; }

    void Change(const velmora::ChangeEvent& ev) override {
        uicommon::guarded("KorvaneUI.OrdersSummary::Change", [&] {
            if (control_) control_->positionChanged(index_, nullptr, ev.changeType);
        });
    }
    void profitAmount(const korvane::ProfitEvent& ev) override {
        uicommon::guarded("KorvaneUI.OrdersSummary::profitAmount", [&] {
            if (control_) control_->positionProfit(index_, nullptr, ev.profitType, ev.profitAmount);
        });
    }
    std::shared_ptr<korvane::PositionManager> manager() const { return manager_.lock(); }

private:
    OrdersSummary* control_;
    int32_t index_;
    std::weak_ptr<korvane::PositionManager> manager_;
};

// The one registration with every monitored workspace's tickers and plexes.
class OrdersSummary::CollectionListener final : public velmora::CollectionChangeListener {
public:
    explicit CollectionListener(OrdersSummary& control) : control_(&control) {}
    void detach() { control_ = nullptr; }

    void Change(const velmora::CollectionChangeEvent& ev) override {
        uicommon::guarded("KorvaneUI.OrdersSummary::CollectionChange", [&] {
            if (!control_) return;
            // One listener serves two kinds of collection, so the type of the item decides what
            // happened. An item of another type, or a change other than adding and removing, is
            // passed over.
            if (auto plex = std::dynamic_pointer_cast<korvane::OrderPlex>(ev.affectedItem)) {
                if (ev.changeType == velmora::CollectionItemAdded)
                    control_->followPlex(plex);
                else if (ev.changeType == velmora::CollectionItemRemoved)
                    control_->unfollowPlex(plex);
            } else if (auto ticker = std::dynamic_pointer_cast<korvane::Ticker>(ev.affectedItem)) {
                // A removed ticker's position row stays and goes on being updated.
                if (ev.changeType == velmora::CollectionItemAdded) {
                    // A ticker without a position manager gets no row and is not looked at again
                    // until it is reported as added once more.
                    if (auto manager = ticker->PositionManager()) control_->followPosition(manager);
                }
            }
        });
    }

private:
    OrdersSummary* control_;
};

OrdersSummary::OrdersSummary(const uicommon::TextMeasurer& measurer)
    : collectionListener_(std::make_shared<CollectionListener>(*this)) {
    // The grid must have its columns and fixed rows before a row can be inserted, and both tables
    // their first slots before a listener can report to them.
    setupGrid(measurer);
    plexes_.resize(kPlexTableStart);
    positions_.resize(kPositionTableStart);
    EditText.Visible(false);
    gridConnections_.push_back(Grid.Click.connect([this] { gridClicked(); }));
    // The user moving the current cell off the edited cell sends the edit first.
    gridConnections_.push_back(Grid.LeaveCell.connect([this] { commitEdit(); }));
}

OrdersSummary::~OrdersSummary() {
    // The library may outlive the control: its listeners keep no way back to it.
    collectionListener_->detach();
    for (OrderPlexTableEntry& e : plexes_)
        if (e.listener) e.listener->detach();
    for (PositionTableEntry& e : positions_)
        if (e.listener) e.listener->detach();
}

void OrdersSummary::setupGrid(const uicommon::TextMeasurer& measurer) {
    static constexpr std::string_view letters = "ABCDEFGH IJKLMNOP QRST UVWX YZ";
    static constexpr std::string_view digits = ".0123456789";
    // Widths in the header table are counts of characters; these averages turn them into grid
    // units. The samples have 30 and 11 characters, so if the letters measured 3600, one letter
    // would count as 120 and a width of 15 as 1800.
    letterWidth_ = static_cast<float>(measurer.textWidth(letters)) / static_cast<float>(letters.size());
    digitWidth_ = static_cast<float>(measurer.textWidth(digits)) / static_cast<float>(digits.size());

    Grid.AllowUserResizing(3);
    Grid.FixedCols(0);
    Grid.Cols(0);
    Grid.Rows(InitialRows);
    Grid.FixedRows(FirstDataRow);

    // One header row for each kind of data row: 0 for positions, 1 for plexes, 2 for orders. A
    // column can mean something different in each, as column 4 holds the profit of a position or
    // plex but the average price of an order.
    struct HeaderCell {
        int32_t row, col;
        const char* text;
        int32_t width;
        bool digits;
        int32_t alignment;
    };
    static constexpr HeaderCell headers[] = {
        {0, 1, "", 3, false, GridAlignCenterCenter},
        {0, 0, "Symbol", 15, false, GridAlignLeftCenter},
        {0, 7, "Curr", 5, false, GridAlignLeftCenter},
        {0, 6, "Drawdown", 8, true, GridAlignRightCenter},
        {0, 2, "Exchange", 9, false, GridAlignLeftCenter},
        {0, 5, "Max", 8, true, GridAlignRightCenter},
        {0, 4, "Profit", 8, true, GridAlignRightCenter},
        {0, 3, "Size", 5, true, GridAlignRightCenter},
        {1, 2, "Creation Time", 17, true, GridAlignRightCenter},
        {1, 7, "Curr", 3, false, GridAlignLeftCenter},
        {1, 6, "Drawdown", 8, true, GridAlignRightCenter},
        {1, 5, "Max", 8, true, GridAlignRightCenter},
        {1, 4, "Profit", 8, true, GridAlignRightCenter},
        {1, 3, "Size", 5, true, GridAlignRightCenter},
        {2, 6, "Action", 5, false, GridAlignLeftCenter},
        {2, 10, "Trigger", 9, true, GridAlignRightCenter},
        {2, 4, "Avg", 9, true, GridAlignRightCenter},
        {2, 13, "Id", 10, false, GridAlignLeftCenter},
        {2, 12, "Fill", 9, true, GridAlignRightCenter},
        {2, 11, "Last fill time", 17, true, GridAlignRightCenter},
        {2, 8, "Order type", 7, false, GridAlignLeftCenter},
        {2, 9, "Price", 9, true, GridAlignRightCenter},
        {2, 7, "Rem Qty", 7, true, GridAlignRightCenter},
        {2, 3, "Size", 5, true, GridAlignRightCenter},
        {2, 5, "Status", 15, false, GridAlignLeftCenter},
        {2, 2, "Mode", 9, false, GridAlignLeftCenter},
        {2, 14, "Vendor id", 10, false, GridAlignLeftCenter},
    };
    // The order of the table can matter. A column passed over when a later one is added keeps the
    // width the grid gave it, and its own header can then only widen it.
    for (const HeaderCell& h : headers) {
        setHeaderCell(h.row, h.col, h.text, h.width, h.digits, h.alignment);
        // Never narrower than the header needs in this font.
        if (*h.text)
            Grid.ColWidth(h.col, std::max(Grid.ColWidth(h.col),
                                          uicommon::fitWidth(measurer, uicommon::FieldKind::Label, h.text)));
    }
    // The times show whole in the user's date form, however long it is: a late date with an afternoon time.
    const std::string longestTime = dateText(platform::Date(46384.0 + 86399.0 / 86400.0 - 1.0 / 24.0));
    for (const int32_t c : {ColMode, ColFillTime})
        Grid.ColWidth(
            c, std::max(Grid.ColWidth(c), uicommon::fitWidth(measurer, uicommon::FieldKind::Label, longestTime)));
    Grid.MergeCells(1);
    Grid.MergeCol(ColSymbol, true);
    Grid.SelectionMode(1);
    Grid.HighLight(1);
    Grid.FocusRect(0);
    EditText.Text("");
}

void OrdersSummary::setHeaderCell(int32_t row, int32_t col, const char* text, int32_t width, bool digits,
                                  int32_t alignment) {
    // Columns are added on demand. The new last column starts at width 0, so that the widest of
    // its headers sets its width, whichever comes first.
    if (Grid.Cols() < col + 1) {
        Grid.Cols(col + 1);
        Grid.ColWidth(col, 0);
    }
    // Halves to even, under the default rounding mode.
    const auto twips = static_cast<int32_t>(
        std::lrint(static_cast<double>(static_cast<float>(width) * (digits ? digitWidth_ : letterWidth_))));
    // Several headers can share a column, and a later, narrower one must not shrink it. The
    // alignment, in contrast, is that of the last header set.
    if (Grid.ColWidth(col) < twips) Grid.ColWidth(col, twips);
    Grid.ColAlignment(col, alignment);
    Grid.TextMatrix(row, col, text);
}

void OrdersSummary::Resize(int32_t width, int32_t height) {
    Grid.Move(0, 0, width, height);
    // The editor is placed by the grid's own position and cell sizes, so it has to follow when the
    // grid moves.
    if (EditText.Visible()) placeEditor();
}

// --- following ----------------------------------------------------------------------------------------

void OrdersSummary::monitorWorkspace(const std::shared_ptr<korvane::WorkSpace>& pWorkspace) {
    // A null workspace raises an error before anything is registered. A good one is kept in
    // workspaces_, because finish needs it to take the registrations back.
    if (!pWorkspace)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "KorvaneUI.OrdersSummary::monitorWorkspace");
    pWorkspace->Tickers()->addCollectionChangeListener(collectionListener_);
    pWorkspace->OrderPlexes()->addCollectionChangeListener(collectionListener_);
    workspaces_.push_back(pWorkspace);
}

// Gives the slot for a plex number, growing the table when needed; a negative number raises an
// error. Growth moves the entries, so a reference from here must not be used after a call that may
// ask for another number.
OrdersSummary::OrderPlexTableEntry& OrdersSummary::plexEntry(int32_t index) {
    if (index < 0) platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, "KorvaneUI.OrdersSummary");
    if (index >= plexTableSize()) {
        size_t size = plexes_.size();
        while (static_cast<int32_t>(size) <= index)
            size += kPlexTableStep;
        plexes_.resize(size);
    }
    // The row shifts and finish walk only up to this highest number, so an entry that bypassed
    // this method could be left with a stale row.
    highestPlex_ = std::max(highestPlex_, index);
    return plexes_[static_cast<size_t>(index)];
}

// Works as plexEntry does, with its own start and step: position 21 takes the table from 21 to 41
// slots, position 45 on to 61. The same caution about kept references applies.
OrdersSummary::PositionTableEntry& OrdersSummary::positionEntry(int32_t index) {
    if (index < 0) platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, "KorvaneUI.OrdersSummary");
    if (index >= positionTableSize()) {
        size_t size = positions_.size();
        while (static_cast<int32_t>(size) <= index)
            size += kPositionTableStep;
        positions_.resize(size);
    }
    highestPosition_ = std::max(highestPosition_, index);
    return positions_[static_cast<size_t>(index)];
}

void OrdersSummary::followPlex(const std::shared_ptr<korvane::OrderPlex>& plex) {
    const int32_t index = plex->indexApplication();
    OrderPlexTableEntry& entry = plexEntry(index);
    // Already followed: a second report of the same plex changes nothing.
    if (entry.listener && entry.listener->plex() == plex) return;
    // The number now belongs to another plex. Without the detach, the old listener would go on
    // writing the former plex's figures into this entry's rows.
    if (entry.listener) entry.listener->detach();
    entry.listener = std::make_shared<PlexListener>(*this, index, plex);
    // Set before the registration, because the plex calls back during it. If that call ended in
    // stopHearingChanges, setting the flag afterwards would wrongly turn it on again.
    entry.hearsChanges = true;
    // A local copy goes to both registrations, since the callback from the first one works on the
    // same table and the reference to the entry should not be relied on across it.
    const std::shared_ptr<PlexListener> listener = entry.listener;
    // Tells OrderPlexCreated at once, which makes the plex's rows.
    plex->addChangeListener(listener);
    plex->addProfitListener(listener);
}

// Ends the registrations but leaves the rows, the entry's plex and its listener, so the plex stays
// on show with its last figures.
void OrdersSummary::unfollowPlex(const std::shared_ptr<korvane::OrderPlex>& plex) {
    const int32_t index = plex->indexApplication();
    // Checked by hand instead of through plexEntry, which would grow the table or raise an error
    // for a plex that was never followed.
    if (index < 0 || index >= plexTableSize()) return;
    OrderPlexTableEntry& entry = plexes_[static_cast<size_t>(index)];
    // The number alone is not enough: the entry may have passed to another plex, whose
    // registrations must stay.
    if (!entry.listener || entry.listener->plex() != plex) return;
    plex->removeChangeListener(entry.listener);
    plex->removeProfitListener(entry.listener);
    entry.hearsChanges = false;
}

// Registers for one position manager, whose row is made later, by its first change or profit.
// Tickers that share a manager, or a ticker reported twice, lead to one registration only.
void OrdersSummary::followPosition(const std::shared_ptr<korvane::PositionManager>& manager) {
    const int32_t index = manager->indexApplication();
    PositionTableEntry& entry = positionEntry(index);
    if (entry.listener && entry.listener->manager() == manager) return;
    if (entry.listener) entry.listener->detach();
    entry.listener = std::make_shared<PositionListener>(*this, index, manager);
    // The listener holds the manager weakly, so this reference is what keeps it alive on the
    // control's side until finish.
    entry.manager = manager;
    const std::shared_ptr<PositionListener> listener = entry.listener;
    manager->addChangeListener(listener);
    manager->addProfitListener(listener);
}

// Drops only the change registration, so profits still arrive through the same listener. The flag
// makes a second call do nothing.
void OrdersSummary::stopHearingChanges(OrderPlexTableEntry& entry) {
    if (!entry.hearsChanges) return;
    entry.hearsChanges = false;
    if (entry.plex) entry.plex->removeChangeListener(entry.listener);
}

// Unregisters everything and leaves the grid as it was, with its rows and last figures. The guard
// is made first so that it runs on each way out and clears what an error part way left behind.
void OrdersSummary::finish() {
    const auto detachAll = platform::ScopeGuard([this] {
        // Whatever an error left registered can reach the control no more.
        collectionListener_->detach();
        // Replaced only here, at the very end, because the removals below must name the listener
        // that was registered. The fresh one lets monitorWorkspace be called again.
        collectionListener_ = std::make_shared<CollectionListener>(*this);
        for (OrderPlexTableEntry& e : plexes_) {
            if (e.listener) e.listener->detach();
            e.listener.reset();
            e.plex.reset();
            e.hearsChanges = false;
        }
        for (PositionTableEntry& e : positions_) {
            if (e.listener) e.listener->detach();
            e.listener.reset();
            e.manager.reset();
        }
        workspaces_.clear();
    });
    try {
        for (int32_t i = 0; i <= highestPlex_; ++i) {
            OrderPlexTableEntry& e = plexes_[static_cast<size_t>(i)];
            if (!e.listener) continue;
            if (const auto plex = e.listener->plex()) {
                plex->removeChangeListener(e.listener);
                plex->removeProfitListener(e.listener);
            }
            e.listener->detach();
            e.listener.reset();
            e.plex.reset();
            e.hearsChanges = false;
        }
        // Skips an entry that has no listener, so a manager reached through several tickers, and
        // then again by the last pass, is unregistered once.
        const auto release = [](PositionTableEntry& e) {
            if (!e.listener) return;
            if (const auto manager = e.listener->manager()) {
                manager->removeChangeListener(e.listener);
                manager->removeProfitListener(e.listener);
            }
            e.listener->detach();
            e.listener.reset();
        };
        while (!workspaces_.empty()) {
            // A copy of the pointer keeps the workspace alive through the removals. It leaves the
            // list only after both of its collections have let go of the listener.
            const std::shared_ptr<korvane::WorkSpace> w = workspaces_.back();
            w->Tickers()->removeCollectionChangeListener(collectionListener_.get());
            for (const auto& ticker : *w->Tickers()) {
                const auto manager = ticker->PositionManager();
                if (!manager) continue;
                const int32_t index = manager->indexApplication();
                if (index >= 0 && index < positionTableSize()) release(positions_[static_cast<size_t>(index)]);
            }
            w->OrderPlexes()->removeCollectionChangeListener(collectionListener_);
            workspaces_.pop_back();
        }
        // The position managers of tickers that have left their collections since: registered all the same.
        for (PositionTableEntry& e : positions_)
            release(e);
    } catch (...) { // NOLINT(bugprone-empty-catch): finish ends silently at its first error
    }
}

// --- rows ---------------------------------------------------------------------------------------------

int32_t OrdersSummary::insertSymbolRow(std::string_view symbol, bool positionRow, int32_t row) {
    int32_t r = row;
    bool inserted = false;
    // With an exact place nothing is compared, so orders keep the sequence entry, stop, target,
    // closeout instead of being sorted.
    if (r >= 0) {
        Grid.AddItem("", r);
        inserted = true;
    } else {
        ++rowSearches_;
        r = -1;
        // A row not yet taken has no text and no key: a taken row keeps its key whatever its symbol.
        const auto isFree = [this](int32_t i) { return Grid.TextMatrix(i, ColSymbol).empty() && Grid.RowData(i) == 0; };
        for (int32_t i = FirstDataRow; i < Grid.Rows(); ++i) {
            // std::string compares bytes as unsigned characters: "Z" before "a".
            const int c = Grid.TextMatrix(i, ColSymbol).compare(symbol);
            // The search stops at the first free row or the first row that must come after the new
            // one. A position goes before rows of an equal symbol and a plex behind them. With
            // rows ES, ES, NQ, a position in NQ lands on the third row, and so does a plex in ES,
            // pushing NQ down.
            if (isFree(i) || (positionRow ? c >= 0 : c > 0)) {
                r = i;
                break;
            }
        }
        if (r < 0) {
            Grid.AddItem("");
            // No free row and no later symbol: the new row is appended, and nothing lies below it
            // to be shifted.
            r = Grid.Rows() - 1;
        } else if (!isFree(r)) {
            // A free row is simply taken over and moves nothing. Only when a taken row has to make
            // way is one inserted and the shift below needed.
            Grid.AddItem("", r);
            inserted = true;
        }
    }
    Grid.TextMatrix(r, ColSymbol, symbol);
    // Each stored row number at or below the new row moves down by one. Entries with no row hold
    // 0, which lies above the data rows, and -1 marks no selection, so neither is touched. Leaving
    // out one of these would make later updates write into a neighbour's cells.
    if (inserted && r != Grid.Rows() - 1) {
        for (int32_t i = 0; i <= highestPlex_; ++i) {
            OrderPlexTableEntry& e = plexes_[static_cast<size_t>(i)];
            if (e.row >= r) ++e.row;
        }
        for (int32_t i = 0; i <= highestPosition_; ++i) {
            PositionTableEntry& e = positions_[static_cast<size_t>(i)];
            if (e.row >= r) ++e.row;
        }
        if (selectedRow_ >= r) ++selectedRow_;
        if (editRow_ >= r) {
            ++editRow_;
            if (EditText.Visible()) placeEditor();
        }
    }
    return r;
}

// Makes the position's row the first time and afterwards only returns the number. Row 0 belongs to
// the headers, so it can serve as "no row yet".
int32_t OrdersSummary::findOrAddPosition(const std::shared_ptr<korvane::PositionManager>& manager) {
    const int32_t index = manager->indexApplication();
    PositionTableEntry& entry = positionEntry(index);
    if (entry.row != 0) return index;
    const auto ticker = manager->Ticker();
    const auto contract = ticker ? ticker->Contract() : nullptr;
    const std::string symbol = localSymbolOf(contract);
    const int32_t row = insertSymbolRow(symbol, true, -1);
    PositionTableEntry& e = positions_[static_cast<size_t>(index)];
    e.row = row;
    e.expanded = true;
    // From here on the row counts as taken, even if the contract is missing and its symbol is
    // empty.
    Grid.RowData(row, PositionKeyBase + index);
    {
        DrawingSuspended suspended(Grid);
        // The whole row from the node column on is coloured and set in bold, so that a position
        // stands out as the heading of the plexes below it.
        for (int32_t c = ColNode; c < Grid.Cols(); ++c) {
            Grid.CellBackColor(row, c, ColorGrey);
            Grid.CellForeColor(row, c, ColorWhite);
            Grid.CellFontBold(row, c, true);
        }
    }
    // The mode column has no meaning of its own for a position and shows the exchange instead, as
    // its header says.
    if (contract && contract->specifier()) Grid.TextMatrix(row, ColMode, contract->specifier()->exchange());
    Grid.TextMatrix(row, ColCurrency, currencyOf(contract));
    Grid.TextMatrix(row, ColSize, numberText(manager->positionSize()));
    Grid.CellPicture(row, ColNode, uicommon::GridPictureContract);
    Grid.CellPictureAlignment(row, ColNode, GridAlignCenterCenter);
    return index;
}

// Makes the rows of a plex with its first event, whichever kind that is. The position comes first,
// so that the heading row exists before the plex is placed behind it.
int32_t OrdersSummary::findOrAddOrderPlex(int32_t index, const std::shared_ptr<korvane::OrderPlex>& plex) {
    OrderPlexTableEntry& entry = plexEntry(index);
    // A plex already shown: its position row was made with it.
    if (entry.plex) return index;
    if (const auto ticker = std::dynamic_pointer_cast<korvane::Ticker>(plex->Ticker()))
        if (const auto manager = ticker->PositionManager()) findOrAddPosition(manager);
    OrderPlexTableEntry& e = plexes_[static_cast<size_t>(index)];
    e.expanded = true;
    // -1 means that the order has no row. It cannot be 0, since lastRowOf, the toggling and the
    // display add the offset to the plex's own row.
    std::fill(std::begin(e.offsets), std::end(e.offsets), -1);
    // Clearing the figures makes the next profit write its cell even when it equals the last
    // amount shown for this number.
    e.figures = Figures{};
    // Set before the rows are made, as a set plex is what marks the entry as shown. It also keeps
    // the plex alive while its rows refer to it.
    e.plex = plex;
    addOrderPlexRow(index, e);
    return index;
}

// Writes the plex's own row and then one row directly below it for each order it has.
void OrdersSummary::addOrderPlexRow(int32_t index, OrderPlexTableEntry& entryRef) {
    const std::shared_ptr<korvane::OrderPlex> plex = entryRef.plex;
    const auto contract = plex->Contract();
    const std::string symbol = localSymbolOf(contract);
    const int32_t row = insertSymbolRow(symbol, false, -1);
    {
        OrderPlexTableEntry& e = plexes_[static_cast<size_t>(index)];
        // Stored before the order rows go in, because their places are counted from it.
        e.row = row;
    }
    Grid.RowData(row, PlexKeyBase + index);
    Grid.CellPicture(row, ColNode, uicommon::GridPictureContract);
    Grid.CellPictureAlignment(row, ColNode, GridAlignCenterCenter);
    for (const int32_t c : {ColProfit, ColMaxProfit, ColDrawdown}) {
        Grid.CellBackColor(row, c, ColorGrey);
        Grid.CellForeColor(row, c, ColorWhite);
    }
    Grid.TextMatrix(row, ColMode, dateText(plex->creationTime()));
    Grid.TextMatrix(row, ColCurrency, currencyOf(contract));

    const std::shared_ptr<korvane::Order> orders[3] = {plex->entryOrder(), plex->stoporder(), plex->targetOrder()};
    static constexpr const char* modes[3] = {"Entry", "Stop", "Target"};
    int32_t offset = 0;
    for (int32_t role = RoleEntry; role <= RoleTarget; ++role) {
        if (!orders[role]) continue;
        // Offsets are given without gaps: with an entry and a target but no stop they are 1, -1
        // and 2. gridClicked and applyEdit pass the same offset to the plex as the order's number,
        // so rows must follow the plex's own numbering.
        plexes_[static_cast<size_t>(index)].offsets[role] = ++offset;
        addOrderRow(plexes_[static_cast<size_t>(index)].row + offset, symbol, *orders[role], index, modes[role]);
    }
}

void OrdersSummary::addOrderRow(int32_t row, std::string_view symbol, const korvane::Order& order, int32_t index,
                                const char* mode) {
    // Order rows repeat the symbol and the key of their plex. The symbol lets walkPosition see
    // where a position's group ends, and the key lets a click on an order find its plex.
    const int32_t r = insertSymbolRow(symbol, false, row);
    Grid.RowData(r, PlexKeyBase + index);
    Grid.TextMatrix(r, ColMode, mode);
    displayOrder(r, order);
}

// Rewrites all of an order's cells at each change instead of working out which one differs.
// Several go into columns named for the profit figures: average price, status and action stand
// under the third header row.
void OrdersSummary::displayOrder(int32_t row, const korvane::Order& order) {
    const auto ticker = std::dynamic_pointer_cast<korvane::Ticker>(order.Ticker());
    const auto price = [&](double value) {
        if (ticker) return ticker->formatPrice(value, true);
        return value == 0 ? std::string() : numberText(static_cast<int64_t>(value));
    };
    Grid.TextMatrix(row, ColSize, numberText(order.quantityFilled()));
    Grid.TextMatrix(row, ColProfit, price(order.averagePrice()));
    Grid.TextMatrix(row, ColMaxProfit, korvane::OrderStatusToString(order.status()));
    Grid.TextMatrix(row, ColDrawdown, korvane::OrderActionToString(order.action()));
    Grid.TextMatrix(row, ColQuantityRemaining, numberText(order.quantityRemaining()));
    Grid.TextMatrix(row, ColOrderType, korvane::OrderTypeToString(order.orderType()));
    Grid.TextMatrix(row, ColPrice, price(order.limitPrice()));
    Grid.TextMatrix(row, ColTrigger, price(order.triggerPrice()));
    // A fill time of 0 means not filled yet and leaves the cell blank, where dateText would show a
    // date.
    Grid.TextMatrix(row, ColFillTime, order.fillTime() == 0 ? std::string() : dateText(order.fillTime()));
    Grid.TextMatrix(row, ColFillPrice, price(order.lastFillPrice()));
    Grid.TextMatrix(row, ColId, order.id());
    Grid.TextMatrix(row, ColBrokerId, order.brokerId());
}

// Makes sure that the rows exist, then updates what the event names. A creation event needs no
// case of its own, since the first line has done its work.
void OrdersSummary::plexChanged(int32_t index, const std::shared_ptr<korvane::OrderPlex>& plex, int32_t changeType) {
    findOrAddOrderPlex(index, plex);
    OrderPlexTableEntry& e = plexes_[static_cast<size_t>(index)];
    const auto show = [&](int32_t role, const std::shared_ptr<korvane::Order>& order) {
        const int32_t offset = plexes_[static_cast<size_t>(index)].offsets[role];
        // A change to an order without a row is dropped. This is the case for a closeout that
        // changes before its creation has been reported.
        if (offset < 0 || !order) return;
        displayOrder(plexes_[static_cast<size_t>(index)].row + offset, *order);
    };
    switch (changeType) {
    case korvane::OrderPlexCompleted:
    case korvane::OrderPlexSelfCancelled:
        // The plex tells of its closed state after this, which the control may no longer hear: a selected
        // plex is let go here.
        plexStateChanged(e);
        // Once: the profit figures go on, the order rows stay as they are.
        if (plex->size() == 0) stopHearingChanges(e);
        break;
    case korvane::OrderPlexEntryOrderChanged:
        show(RoleEntry, plex->entryOrder());
        break;
    case korvane::OrderPlexStopOrderChanged:
        show(RoleStop, plex->stoporder());
        break;
    case korvane::OrderPlexTargetOrderChanged:
        show(RoleTarget, plex->targetOrder());
        break;
    case korvane::OrderPlexCloseoutOrderChanged:
        show(RoleCloseout, plex->closeoutOrder());
        break;
    case korvane::OrderPlexCloseoutOrderCreated: {
        const auto closeout = plex->closeoutOrder();
        // A repeated report must not add a second row: an offset of 0 or more shows that the
        // closeout already has one.
        if (!closeout || e.offsets[RoleCloseout] >= 0) break;
        int32_t offset = 1;
        // Looks for the last row in use from the bottom up, as offsets grow from entry to stop to
        // target. With the entry at 1, the stop at 2 and no target, the closeout gets 3; with no
        // order rows it gets 1.
        for (const int32_t role : {RoleTarget, RoleStop, RoleEntry})
            if (e.offsets[role] >= 0) {
                offset = e.offsets[role] + 1;
                break;
            }
        e.offsets[RoleCloseout] = offset;
        addOrderRow(e.row + offset, localSymbolOf(plex->Contract()), *closeout, index, "Closeout");
        break;
    }
    case korvane::OrderPlexSizeChanged:
        Grid.TextMatrix(e.row, ColSize, numberText(plex->size()));
        break;
    case korvane::OrderPlexStateChanged:
        // The creation time is written again on submission, since the text set when the rows were
        // made may no longer hold.
        if (plex->State() == korvane::OrderPlexStateSubmitted)
            Grid.TextMatrix(e.row, ColMode, dateText(plex->creationTime()));
        plexStateChanged(e);
        break;
    default:
        break;
    }
}

// The index needs no range check: it comes from a listener made with its entry, and the table does
// not shrink. A null source is replaced by the listener's plex, and if that has gone the amount is
// dropped.
void OrdersSummary::plexProfit(int32_t index, const std::shared_ptr<korvane::OrderPlex>& source, int32_t profitType,
                               platform::Currency amount) {
    // The steady path: one table access, then the one cell of the figure when what it shows changes.
    OrderPlexTableEntry* e = &plexes_[static_cast<size_t>(index)];
    if (!e->plex) {
        const auto plex = source ? source : e->listener ? e->listener->plex() : nullptr;
        if (!plex) return;
        findOrAddOrderPlex(index, plex);
        e = &plexes_[static_cast<size_t>(index)];
    }
    switch (profitType) {
    case korvane::ProfitTypeProfit:
        displayProfitAmount(e->figures, 0, amount, e->row, ColProfit);
        break;
    case korvane::ProfitTypeMaxProfit:
        displayProfitAmount(e->figures, 1, amount, e->row, ColMaxProfit);
        break;
    case korvane::ProfitTypeDrawdown:
        // Drawdown arrives as a positive amount and is shown as a loss: 12.5 becomes "-12.50" in
        // the loss colour, while 0 stays "0.00" in the profit colour.
        displayProfitAmount(e->figures, 2, -amount, e->row, ColDrawdown);
        break;
    default:
        break;
    }
}

// Makes the position's row at its first event of any kind. After that only a change of size writes
// something, since profits come through positionProfit.
void OrdersSummary::positionChanged(int32_t index, const std::shared_ptr<korvane::PositionManager>& source,
                                    int32_t changeType) {
    const PositionTableEntry& e = positions_[static_cast<size_t>(index)];
    const auto manager = source ? source : e.listener ? e.listener->manager() : nullptr;
    if (!manager) return;
    findOrAddPosition(manager);
    if (changeType == korvane::PositionSizeChanged)
        Grid.TextMatrix(positions_[static_cast<size_t>(index)].row, ColSize, numberText(manager->positionSize()));
}

void OrdersSummary::positionProfit(int32_t index, const std::shared_ptr<korvane::PositionManager>& source,
                                   int32_t profitType, platform::Currency amount) {
    PositionTableEntry* e = &positions_[static_cast<size_t>(index)];
    // A missing row, not a missing manager, tells that nothing is shown yet, because
    // followPosition sets the manager before the row exists.
    if (e->row == 0) {
        const auto manager = source ? source : e->listener ? e->listener->manager() : nullptr;
        if (!manager) return;
        findOrAddPosition(manager);
        // Fetched again because findOrAddPosition goes through positionEntry, which may move the
        // table.
        e = &positions_[static_cast<size_t>(index)];
    }
    // A position shows the session's figures in the columns where a plex shows its own. Other
    // profit types are ignored.
    switch (profitType) {
    case korvane::ProfitTypeSessionProfit:
        displayProfitAmount(e->figures, 0, amount, e->row, ColProfit);
        break;
    case korvane::ProfitTypeSessionMaxProfit:
        displayProfitAmount(e->figures, 1, amount, e->row, ColMaxProfit);
        break;
    case korvane::ProfitTypeSessionDrawdown:
        displayProfitAmount(e->figures, 2, -amount, e->row, ColDrawdown);
        break;
    default:
        break;
    }
}

void OrdersSummary::displayProfitAmount(Figures& figures, int32_t which, platform::Currency amount, int32_t row,
                                        int32_t col) {
    // Compared as shown, in hundredths, so that a change too small to see costs no drawing: 1.2501
    // and 1.2549 both give 125 and the second leaves the cell alone.
    const int64_t shown = hundredths(amount);
    const auto w = static_cast<size_t>(which);
    // The written flag is needed because a figure that was never shown also holds 0, and a first
    // amount of 0 must still appear.
    if (figures.written[w] && figures.shown[w] == shown) return;
    figures.written[w] = true;
    figures.shown[w] = shown;
    // The longest result has a sign, 17 digits, the point and 2 more digits, 21 characters in all,
    // so the buffer is large enough.
    char text[32];
    char* end = writeMoney(text, shown);
    OleColor colour = shown >= 0 ? ColorProfit : ColorLoss;
    // In the highlighted row as the highlight shows it, so that taking the highlight off gives the money colour.
    if (row == selectedRow_)
        colour = invertColour(colour, uicommon::SystemColorWindowText, uicommon::SystemColorHighlightText);
    Grid.CellTextAndForeColor(row, col, std::string_view(text, static_cast<size_t>(end - text)), colour);
}

// --- nodes --------------------------------------------------------------------------------------------

int32_t OrdersSummary::lastRowOf(const OrderPlexTableEntry& entry) const {
    int32_t last = 0;
    for (const int32_t offset : entry.offsets)
        last = std::max(last, offset);
    return entry.row + last;
}

void OrdersSummary::toggleNode(int32_t row) {
    const int32_t key = Grid.RowData(row);
    if (namesPosition(key)) {
        const int32_t index = key - PositionKeyBase;
        if (index >= positionTableSize()) return;
        if (positions_[static_cast<size_t>(index)].expanded)
            collapsePosition(index);
        else
            expandPosition(index);
    } else if (namesPlex(key)) {
        const int32_t index = key - PlexKeyBase;
        // Order rows carry the plex's key too, so the row is compared: only a click on the plex's
        // own row folds it.
        if (index >= plexTableSize() || plexes_[static_cast<size_t>(index)].row != row) return;
        if (plexes_[static_cast<size_t>(index)].expanded)
            collapseOrderPlex(index, true);
        else
            expandOrderPlex(index, true);
    }
}

// Hides the order rows by giving them height 0; they stay in the grid, so no stored row number
// changes. With direct set the user folded this plex itself, and its own state and picture change
// as well. Returns the last row of the plex for walkPosition.
int32_t OrdersSummary::collapseOrderPlex(int32_t index, bool direct) {
    OrderPlexTableEntry& e = plexes_[static_cast<size_t>(index)];
    for (const int32_t offset : e.offsets)
        if (offset > 0) Grid.RowHeight(e.row + offset, 0);
    if (direct) {
        e.expanded = false;
        Grid.CellPicture(e.row, ColNode, uicommon::GridPictureExpand);
    }
    return lastRowOf(e);
}

int32_t OrdersSummary::expandOrderPlex(int32_t index, bool direct) {
    OrderPlexTableEntry& e = plexes_[static_cast<size_t>(index)];
    // Opened along with its position, a plex the user had folded keeps its orders hidden, which is
    // why the walk leaves the expanded flag alone.
    if (direct || e.expanded)
        for (const int32_t offset : e.offsets)
            if (offset > 0) Grid.RowHeight(e.row + offset, -1);
    if (direct) {
        e.expanded = true;
        Grid.CellPicture(e.row, ColNode, uicommon::GridPictureContract);
    }
    return lastRowOf(e);
}

// Shows or hides the plexes below a position, which are the rows right after it with the same
// symbol and a plex key. The first row that fails either test ends the group.
void OrdersSummary::walkPosition(int32_t index, bool expand) {
    PositionTableEntry& p = positions_[static_cast<size_t>(index)];
    p.expanded = expand;
    Grid.CellPicture(p.row, ColNode, expand ? uicommon::GridPictureContract : uicommon::GridPictureExpand);
    DrawingSuspended suspended(Grid);
    const std::string symbol = Grid.TextMatrix(p.row, ColSymbol);
    int32_t r = p.row + 1;
    while (r < Grid.Rows() && Grid.TextMatrix(r, ColSymbol) == symbol && namesPlex(Grid.RowData(r))) {
        const int32_t plex = Grid.RowData(r) - PlexKeyBase;
        if (plex >= plexTableSize()) break;
        Grid.RowHeight(r, expand ? -1 : 0);
        const int32_t last = expand ? expandOrderPlex(plex, false) : collapseOrderPlex(plex, false);
        // Jumps over the orders of the plex just handled: with the plex in row 6 and its last
        // order in row 9, the next row looked at is 10. The maximum makes sure that the walk moves
        // forward.
        r = std::max(last, r) + 1;
    }
}

void OrdersSummary::collapsePosition(int32_t index) {
    walkPosition(index, false);
}

void OrdersSummary::expandPosition(int32_t index) {
    walkPosition(index, true);
}

// --- selection and editing ----------------------------------------------------------------------------

bool OrdersSummary::isSelectable(int32_t row) const {
    if (row < FirstDataRow || row >= Grid.Rows()) return false;
    const int32_t key = Grid.RowData(row);
    if (!namesPlex(key)) return false;
    const int32_t index = key - PlexKeyBase;
    if (index >= plexTableSize()) return false;
    const OrderPlexTableEntry& e = plexes_[static_cast<size_t>(index)];
    if (!e.plex) return false;
    const auto state = e.plex->State();
    return state == korvane::OrderPlexStateCreated || state == korvane::OrderPlexStateSubmitted;
}

bool OrdersSummary::isSelectedItemModifiable() const {
    // Order numbers start at 1; 0 means that the plex's own row is selected, which is no order to
    // modify.
    if (!selectedItem_ || selectedOrderIndex_ < 1) return false;
    return selectedItem_->Order(selectedOrderIndex_)->isModifiable();
}

// Decides by column whether the cell can be edited. The answer depends on the single attribute, so
// an order can allow a new price while its quantity is fixed.
bool OrdersSummary::isEditable(int32_t col, const OrderPlexTableEntry& entry, int32_t orderIndex,
                               const korvane::Order& order) const {
    switch (col) {
    case ColQuantityRemaining:
        // The closeout's quantity is the plex's to set: it has no pending change of its own.
        return order.isAttributeModifiable(korvane::OrderAttQuantity) && orderIndex != entry.offsets[RoleCloseout];
    case ColPrice:
        return order.isAttributeModifiable(korvane::OrderAttLimitPrice);
    case ColTrigger:
        return order.isAttributeModifiable(korvane::OrderAttTriggerPrice);
    default:
        return false;
    }
}

// Serves both to put the highlight on and to take it off, so calls must come in pairs for a row. A
// row of -1, meaning no selection, does nothing.
void OrdersSummary::invertRowColours(int32_t row) {
    if (row < 0 || row >= Grid.Rows()) return;
    DrawingSuspended suspended(Grid);
    for (int32_t c = ColMode; c < Grid.Cols(); ++c) {
        const uicommon::GridCell& cell = Grid.cell(row, c);
        // A cell without a colour of its own shows the grid's. That colour has to be filled in
        // first, because invertColour leaves 0 as it is and the cell would not look highlighted.
        const OleColor fore = cell.foreColor != 0 ? cell.foreColor : Grid.ForeColor();
        const OleColor back = cell.backColor != 0 ? cell.backColor : Grid.BackColor();
        Grid.CellForeColor(row, c,
                           invertColour(fore, uicommon::SystemColorWindowText, uicommon::SystemColorHighlightText));
        Grid.CellBackColor(row, c,
                           invertColour(back, uicommon::SystemColorWindowBackground, uicommon::SystemColorHighlight));
    }
}

// Turns a click into folding, selection or editing. The signals go out last, so that their
// handlers see the finished state.
void OrdersSummary::gridClicked() {
    const int32_t r = Grid.Row();
    const int32_t c = Grid.Col();
    // A click on the symbol leaves selection and highlight as they are, and only the click itself
    // is passed on.
    if (c == ColSymbol) {
        Click();
        return;
    }
    if (c == ColNode) {
        toggleNode(r);
        Click();
        SelectionChanged();
        return;
    }
    // The old row must be put back before the new one is turned. When the same row is clicked
    // again, this order restores it and highlights it once more.
    invertRowColours(selectedRow_);
    selectedRow_ = -1;
    // Nothing highlighted is nothing selected: no command acts on a plex the user deselected.
    selectedItem_.reset();
    selectedOrderIndex_ = 0;
    if (isSelectable(r)) {
        const OrderPlexTableEntry& e = plexes_[static_cast<size_t>(Grid.RowData(r) - PlexKeyBase)];
        selectedRow_ = r;
        selectedItem_ = e.plex;
        invertRowColours(r);
        // The distance from the plex's row is the order's number: 0 for the plex itself, 2 for the
        // second order below it.
        selectedOrderIndex_ = r - e.row;
        if (selectedOrderIndex_ > 0) {
            const auto order = selectedItem_->Order(selectedOrderIndex_);
            if (order->isModifiable() && isEditable(c, e, selectedOrderIndex_, *order)) openEditor(r, c);
        }
    }
    Click();
    SelectionChanged();
}

void OrdersSummary::openEditor(int32_t row, int32_t col) {
    editRow_ = row;
    editCol_ = col;
    // The edit keeps its own reference to the plex, because the selection may already have changed
    // or been cleared by the time the text is applied.
    editPlex_ = selectedItem_;
    Grid.Row(row);
    Grid.Col(col);
    placeEditor();
    EditText.Text(Grid.TextMatrix(row, col));
    EditText.Visible(true);
    // The view selects the whole text as it takes the focus.
    EditText.SetFocus();
}

// Works out where the edited cell lies in the view and puts the editor inside it, leaving
// EditorInset free on each side. A cell outside the grid leaves the editor where it is.
void OrdersSummary::placeEditor() {
    if (editRow_ < 0 || editCol_ < 0 || editRow_ >= Grid.Rows() || editCol_ >= Grid.Cols()) return;
    int32_t left = -scrollLeft_;
    for (int32_t c = 0; c < editCol_; ++c)
        left += Grid.ColWidth(c);
    int32_t top = 0;
    for (int32_t r = 0; r < Grid.FixedRows(); ++r)
        top += Grid.RowHeight(r);
    // Adds the rows between the first visible one and the edited one. With fixed rows of 720 in
    // all, rows of 240, top row 5 and edit row 7, top is 1200. Folded rows have height 0 and add
    // nothing.
    for (int32_t r = std::min(topRow_, editRow_); r < editRow_; ++r)
        top += Grid.RowHeight(r);
    // Runs only when the edited row has scrolled above the view: with top row 5 and edit row 3 it
    // takes 480 off, giving 240 in the same example.
    for (int32_t r = editRow_; r < topRow_; ++r)
        top -= Grid.RowHeight(r);
    EditText.Move(Grid.Left() + left + EditorInset, Grid.Top() + top + EditorInset,
                  Grid.ColWidth(editCol_) - 2 * EditorInset, Grid.RowHeight(editRow_) - 2 * EditorInset);
}

void OrdersSummary::viewScrolled(int32_t topRow, int32_t leftTwips) {
    topRow_ = topRow;
    scrollLeft_ = leftTwips;
    if (EditText.Visible()) placeEditor();
}

// Hiding the editor is what ends the edit, since commitEdit and editorKey do nothing while it is
// hidden. The text is cleared only when the edit is abandoned.
void OrdersSummary::closeEditor(bool empty) {
    if (empty) EditText.Text("");
    EditText.Visible(false);
    editPlex_.reset();
}

void OrdersSummary::editorKey(int32_t keyAscii) {
    if (!EditText.Visible()) return;
    if (keyAscii == kKeyEscape) {
        // Closed before the focus moves, so that a commit set off by the move finds no open editor
        // and the abandoned text is not sent.
        closeEditor(true);
        FocusGrid();
    } else if (keyAscii == kKeyEnter) {
        FocusGrid();
        // If moving the focus has already committed the edit, the editor is hidden by now and this
        // call returns at once; the change is not sent twice.
        commitEdit();
    }
}

void OrdersSummary::commitEdit() {
    if (!EditText.Visible()) return;
    // Copied first, as the edit is applied from this text whatever happens to the editor
    // meanwhile.
    const std::string text = EditText.Text();
    // The editor closes whatever the plex makes of the change.
    const auto close = platform::ScopeGuard([this] { closeEditor(false); });
    uicommon::guarded("KorvaneUI.OrdersSummary::commitEdit", [&] { applyEdit(text); });
}

// Turns the typed text into a change of the edited order. Text that cannot be read or is out of
// range returns before the plex is touched, and the cell keeps its old value.
void OrdersSummary::applyEdit(const std::string& text) {
    const std::shared_ptr<korvane::OrderPlex> plex = editPlex_;
    if (!plex) return;
    const int32_t index = plex->indexApplication();
    // The plex's rows by its number: still there after finish, which leaves an open editor as it is.
    if (index < 0 || index >= plexTableSize()) return;
    const OrderPlexTableEntry& e = plexes_[static_cast<size_t>(index)];
    // Both rows shift together when rows are inserted above them, so the difference remains the
    // order's number while the editor is open. Below 1 it is no order row.
    const int32_t orderIndex = editRow_ - e.row;
    if (orderIndex < 1) return;
    if (editCol_ == ColPrice || editCol_ == ColTrigger) {
        double price = 0;
        const auto contract = plex->Contract();
        if (!contract || !contract->parsePrice(text, price)) return;
        if (editCol_ == ColPrice)
            plex->newOrderPrice(orderIndex, price);
        else
            plex->newOrderTriggerPrice(orderIndex, price);
    } else if (editCol_ == ColQuantityRemaining) {
        double value = 0;
        if (!platform::tryReadDecimal(text, value) || !std::isfinite(value)) return;
        // The figure typed is the remaining quantity, rounded halves to even; what is filled stays.
        const double remaining = std::nearbyint(value);
        // Checked after rounding and while still a double, so the later conversion cannot
        // overflow. 0.5 rounds to 0 and is refused, 2.5 rounds to 2.
        if (remaining < 1 || remaining > std::numeric_limits<int32_t>::max()) return;
        const auto order = plex->Order(orderIndex);
        // The plex is given the total quantity: with 3 filled, typing 5 asks for 8. The sum is
        // tested against the limit again, since it can exceed it although the typed figure did
        // not.
        const double quantity = remaining + order->quantityFilled();
        if (quantity > std::numeric_limits<int32_t>::max()) return;
        const auto q = static_cast<int32_t>(quantity);
        // Each role has its own call for a new quantity, so the order's number is matched against
        // the offsets. The closeout matches none of them and is left alone.
        if (orderIndex == e.offsets[RoleEntry])
            plex->newQuantity(q);
        else if (orderIndex == e.offsets[RoleStop])
            plex->newStopQuantity(q);
        else if (orderIndex == e.offsets[RoleTarget])
            plex->newTargetQuantity(q);
        else
            return;
    } else {
        return;
    }
    // The calls above only leave the change pending in the plex. It is sent here, and not at all
    // if the new value left the plex without a pending change.
    if (plex->isDirty()) plex->update();
}

// Lets go of the selection once the selected plex leaves the created and submitted states, the
// same two that isSelectable accepts. It may be called twice for one ending; the second time
// nothing is selected and no signal goes out.
void OrdersSummary::plexStateChanged(const OrderPlexTableEntry& entry) {
    const auto state = entry.plex->State();
    if (state == korvane::OrderPlexStateCreated || state == korvane::OrderPlexStateSubmitted) return;
    if (!selectedItem_ || entry.plex != selectedItem_) return;
    // Must come before selectedRow_ is reset, or the row would stay highlighted with no record of
    // it.
    invertRowColours(selectedRow_);
    selectedRow_ = -1;
    selectedItem_.reset();
    SelectionChanged();
}

// --- for the view and the tests -----------------------------------------------------------------------

int32_t OrdersSummary::plexRow(int32_t index) const {
    if (index < 0 || index >= plexTableSize()) return 0;
    return plexes_[static_cast<size_t>(index)].row;
}

int32_t OrdersSummary::positionRow(int32_t index) const {
    if (index < 0 || index >= positionTableSize()) return 0;
    return positions_[static_cast<size_t>(index)].row;
}

bool OrdersSummary::plexExpanded(int32_t index) const {
    return index >= 0 && index < plexTableSize() && plexes_[static_cast<size_t>(index)].expanded;
}

bool OrdersSummary::positionExpanded(int32_t index) const {
    return index >= 0 && index < positionTableSize() && positions_[static_cast<size_t>(index)].expanded;
}

// Takes a Role value, not the order's number in the plex. 0 means that the plex has no row for
// that role.
int32_t OrdersSummary::orderRow(int32_t index, int32_t role) const {
    if (index < 0 || index >= plexTableSize() || role < 0 || role > RoleCloseout) return 0;
    const OrderPlexTableEntry& e = plexes_[static_cast<size_t>(index)];
    const int32_t offset = e.offsets[role];
    return offset < 0 ? 0 : e.row + offset;
}

// Gives the listener that is registered with the plex, so an amount passed to it takes the same
// path as one from the plex itself. Null when the number is not followed, as after finish.
std::shared_ptr<korvane::ProfitListener> OrdersSummary::plexProfitListener(int32_t index) const {
    if (index < 0 || index >= plexTableSize()) return nullptr;
    return plexes_[static_cast<size_t>(index)].listener;
}

std::shared_ptr<korvane::ProfitListener> OrdersSummary::positionProfitListener(int32_t index) const {
    if (index < 0 || index >= positionTableSize()) return nullptr;
    return positions_[static_cast<size_t>(index)].listener;
}

} // namespace korvaneui
