// The orders summary: every order plex of the monitored workspaces as a tree in one grid, a position row for
// each ticker's position manager, under it a row for each of that ticker's plexes and under each plex a row
// for each of its orders (entry, stop, target, closeout). Position and plex rows show profit, maximum profit
// and drawdown as the library pushes them; order rows show the order's mode, quantities, prices, status and
// fills. Symbol groups stand in the byte order of their local symbols; nodes expand and collapse from
// column 1. The user selects a plex or one of its orders (the host reads the selection to act on it) and
// edits an order's remaining quantity, limit price or trigger price by typing over its cell.
//
// A model without Qt: it draws into its GridModel and its editor's TextFieldModel, which OrdersSummaryWidget
// shows. Everything comes from the library's listener calls; the control polls nothing and raises no errors.
// A profit figure finds its row by its plex's or position manager's number through one table access (no
// row is searched) and writes its one cell only when the shown figure changes, without allocating once the
// cell's text has its usual length. User-interface thread only.
#pragma once
#include "platform/Currency.h"
#include "platform/Event.h"
#include "ui/common/FieldModel.h"
#include "ui/common/GridModel.h"
#include "ui/common/TextMeasurer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {
class Order;
class OrderPlex;
class PositionManager;
class ProfitListener;
class WorkSpace;
} // namespace korvane

namespace korvaneui {

class OrdersSummary {
public:
    // The colours of the money figures and of the position and plex rows.
    static constexpr uicommon::OleColor ColorProfit = 753219; // RGB 67, 126, 11
    static constexpr uicommon::OleColor ColorLoss = 4474091;  // RGB 235, 68, 68
    static constexpr uicommon::OleColor ColorGrey = 12632256; // RGB 192, 192, 192
    static constexpr uicommon::OleColor ColorWhite = 16777215;

    // The row keys in the grid's row data: 0 for a header or a row not yet taken.
    static constexpr int32_t PlexKeyBase = 256;
    static constexpr int32_t PositionKeyBase = 16777216;

    static constexpr int32_t FirstDataRow = 3;
    static constexpr int32_t InitialRows = 20;
    static constexpr int32_t ColumnCount = 15;
    // The editor's inset from each edge of the cell it covers, in twips.
    static constexpr int32_t EditorInset = 8;
    // The default size of the control, in twips.
    static constexpr int32_t DefaultWidth = 12810;
    static constexpr int32_t DefaultHeight = 4245;

    enum Column : int32_t {
        ColSymbol = 0,
        ColNode = 1,
        ColMode = 2, // exchange on a position row, creation time on a plex row
        ColSize = 3,
        ColProfit = 4,    // average fill price on an order row
        ColMaxProfit = 5, // status on an order row
        ColDrawdown = 6,  // action on an order row
        ColCurrency = 7,  // remaining quantity on an order row
        ColOrderType = 8,
        ColPrice = 9,
        ColTrigger = 10,
        ColFillTime = 11,
        ColFillPrice = 12,
        ColId = 13,
        ColBrokerId = 14,
        ColQuantityRemaining = ColCurrency,
    };

    // The measurer gives the widths of the control's font, measured once here.
    explicit OrdersSummary(const uicommon::TextMeasurer& measurer);
    ~OrdersSummary();
    OrdersSummary(const OrdersSummary&) = delete;
    OrdersSummary& operator=(const OrdersSummary&) = delete;

    // The grid the tree is drawn in (it fills the control) and the in-cell editor, hidden but while a cell
    // is edited.
    uicommon::GridModel Grid;
    uicommon::TextFieldModel EditText;

    // Whether the selected order row's order may be modified: false with nothing selected or a plex row.
    bool isSelectedItemModifiable() const;
    const std::shared_ptr<korvane::OrderPlex>& selectedItem() const { return selectedItem_; }
    // The selected row's offset below its plex row: 0 for the plex row, else the order's index in the plex.
    int32_t selectedOrderIndex() const { return selectedOrderIndex_; }
    // Stops all listening: the plexes, then each workspace's collections and position managers, last
    // workspace first. The rows, the selection and an open editor stay; nothing reaches the control any
    // more. The first error ends it silently.
    void finish();
    // Follows the tickers and plexes the workspace gains from now on (those already there are not shown).
    void monitorWorkspace(const std::shared_ptr<korvane::WorkSpace>& pWorkspace);

    // The control's size changed: the grid takes all of it (twips).
    void Resize(int32_t width, int32_t height);

    // After every click on the grid; SelectionChanged follows it for a click in column 1 or beyond, and
    // comes alone when the selected plex leaves the states in which it can be selected.
    platform::Event<> Click;
    platform::Event<> SelectionChanged;
    // The grid is asked to take the focus (the editor closed).
    platform::Event<> FocusGrid;

    // What the view reports: a key typed in the editor (27 Escape, 13 Enter: both swallowed), and the
    // grid scrolled to show `topRow` first with `leftTwips` of its width scrolled out on the left.
    void editorKey(int32_t keyAscii);
    void viewScrolled(int32_t topRow, int32_t leftTwips);

    // What the view and the tests read.
    float letterWidth() const { return letterWidth_; }
    float digitWidth() const { return digitWidth_; }
    int32_t selectedRow() const { return selectedRow_; }
    int32_t editRow() const { return editRow_; }
    int32_t editCol() const { return editCol_; }
    int32_t plexTableSize() const { return static_cast<int32_t>(plexes_.size()); }
    int32_t positionTableSize() const { return static_cast<int32_t>(positions_.size()); }
    // The grid row of a plex or a position manager by its application index; 0 when it has none.
    int32_t plexRow(int32_t index) const;
    int32_t positionRow(int32_t index) const;
    // Whether the plex's or position's node is expanded.
    bool plexExpanded(int32_t index) const;
    bool positionExpanded(int32_t index) const;
    // Whether the plex still tells the control of its changes (a plex that completes flat stops).
    bool hearsPlexChanges(int32_t index) const {
        return index >= 0 && index < plexTableSize() && plexes_[static_cast<size_t>(index)].hearsChanges;
    }
    // The row of one of the plex's orders (0 entry, 1 stop, 2 target, 3 closeout); 0 when it has none.
    int32_t orderRow(int32_t index, int32_t role) const;
    // How often a new row's place was searched for: never on the update paths.
    int64_t rowSearches() const { return rowSearches_; }
    // The profit listener that the plex or position manager of that application index calls (none before
    // it is followed), for a benchmark that drives the profit path without the library around it.
    std::shared_ptr<korvane::ProfitListener> plexProfitListener(int32_t index) const;
    std::shared_ptr<korvane::ProfitListener> positionProfitListener(int32_t index) const;

private:
    class PlexListener;
    class PositionListener;
    class CollectionListener;

    // The money figures a row shows, as shown, so that an unchanged figure writes nothing.
    struct Figures {
        int64_t shown[3] = {0, 0, 0}; // in hundredths
        bool written[3] = {false, false, false};
    };
    struct OrderPlexTableEntry {
        std::shared_ptr<korvane::OrderPlex> plex;
        std::shared_ptr<PlexListener> listener;
        bool expanded = false;
        bool hearsChanges = false;
        int32_t row = 0;
        int32_t offsets[4] = {-1, -1, -1, -1}; // entry, stop, target, closeout
        Figures figures;
    };
    struct PositionTableEntry {
        std::weak_ptr<korvane::PositionManager> manager;
        std::shared_ptr<PositionListener> listener;
        bool expanded = false;
        int32_t row = 0;
        Figures figures;
    };

    void setupGrid(const uicommon::TextMeasurer& measurer);
    void setHeaderCell(int32_t row, int32_t col, const char* text, int32_t width, bool digits, int32_t alignment);

    // The library's calls, through the listeners.
    void plexChanged(int32_t index, const std::shared_ptr<korvane::OrderPlex>& plex, int32_t changeType);
    void plexProfit(int32_t index, const std::shared_ptr<korvane::OrderPlex>& plex, int32_t profitType,
                    platform::Currency amount);
    void positionChanged(int32_t index, const std::shared_ptr<korvane::PositionManager>& manager, int32_t changeType);
    void positionProfit(int32_t index, const std::shared_ptr<korvane::PositionManager>& manager, int32_t profitType,
                        platform::Currency amount);
    void followPlex(const std::shared_ptr<korvane::OrderPlex>& plex);
    void unfollowPlex(const std::shared_ptr<korvane::OrderPlex>& plex);
    void followPosition(const std::shared_ptr<korvane::PositionManager>& manager);

    int32_t insertSymbolRow(std::string_view symbol, bool positionRow, int32_t row);
    OrderPlexTableEntry& plexEntry(int32_t index);
    PositionTableEntry& positionEntry(int32_t index);
    int32_t findOrAddOrderPlex(int32_t index, const std::shared_ptr<korvane::OrderPlex>& plex);
    void addOrderPlexRow(int32_t index, OrderPlexTableEntry& entry);
    void addOrderRow(int32_t row, std::string_view symbol, const korvane::Order& order, int32_t index,
                     const char* mode);
    void displayOrder(int32_t row, const korvane::Order& order);
    int32_t findOrAddPosition(const std::shared_ptr<korvane::PositionManager>& manager);
    void displayProfitAmount(Figures& figures, int32_t which, platform::Currency amount, int32_t row, int32_t col);
    void stopHearingChanges(OrderPlexTableEntry& entry);

    void toggleNode(int32_t row);
    int32_t lastRowOf(const OrderPlexTableEntry& entry) const;
    int32_t collapseOrderPlex(int32_t index, bool direct);
    int32_t expandOrderPlex(int32_t index, bool direct);
    void collapsePosition(int32_t index);
    void expandPosition(int32_t index);
    void walkPosition(int32_t index, bool expand);

    // Selection and editing.
    void gridClicked();
    bool isSelectable(int32_t row) const;
    bool isEditable(int32_t col, const OrderPlexTableEntry& entry, int32_t orderIndex,
                    const korvane::Order& order) const;
    void invertRowColours(int32_t row);
    void openEditor(int32_t row, int32_t col);
    void placeEditor();
    void closeEditor(bool empty);
    void commitEdit();
    void applyEdit(const std::string& text);
    void plexStateChanged(const OrderPlexTableEntry& entry);

    std::vector<OrderPlexTableEntry> plexes_;
    std::vector<PositionTableEntry> positions_;
    int32_t highestPlex_ = -1;
    int32_t highestPosition_ = -1;
    std::vector<std::shared_ptr<korvane::WorkSpace>> workspaces_;
    std::shared_ptr<CollectionListener> collectionListener_;

    int32_t selectedRow_ = -1;
    std::shared_ptr<korvane::OrderPlex> selectedItem_;
    int32_t selectedOrderIndex_ = 0;
    // The cell being edited and the plex it belongs to, while the editor is visible.
    int32_t editRow_ = -1;
    int32_t editCol_ = -1;
    std::shared_ptr<korvane::OrderPlex> editPlex_;
    int32_t topRow_ = FirstDataRow;
    int32_t scrollLeft_ = 0;

    float letterWidth_ = 0;
    float digitWidth_ = 0;
    int64_t rowSearches_ = 0;
    std::vector<platform::Connection> gridConnections_;
};

} // namespace korvaneui
