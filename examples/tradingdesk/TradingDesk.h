// A small trading desk: every trading control in one window. The ticker grid of the desk's workspace
// along the top; below it the chart of the selected ticker beside its depth ladder and the order ticket;
// below them the workspace's orders summary (positions, order plexes and their orders) beside its
// executions; at the foot the replay's speed and progress and the selected ticker's position. By default the desk
// replays a tick file through the replay controller, with the simulated broker taking the ticket's orders
// (the ladder then says that depth is not available during a replay); given a workstation's address and a
// client id it runs live on the broker provider, prices, depth, history and orders through the workstation.
// Qt's event loop, one thread.
#pragma once
#include "api/replay/Tapemill.h"
#include "platform/Event.h"
#include "ui/trading/DOMDisplay.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace korvane {
class KorvaneAPI;
class PositionManager;
class Ticker;
class WorkSpace;
} // namespace korvane

namespace korvaneui {
class DOMDisplayWidget;
class ExecutionsSummaryWidget;
class KorvaneChartWidget;
class OrderTicketWidget;
class OrdersSummaryWidget;
class TickerGridWidget;
} // namespace korvaneui

namespace desk {

struct DeskOptions {
    std::string tickfile; // replayed when no workstation is named
    std::string host;     // the workstation's; none for a replay
    uint16_t port = 0;
    int32_t clientId = 0;
    // The contract shown live: local symbol, symbol, exchange, type and currency, separated by colons.
    std::string contract = "ESM7:ES:GLOBEX:FUT:USD";
    int32_t speed = 100; // the replay's first speed, times real time; 0 as fast as it goes

    bool live() const { return !host.empty(); }
    // From the command line: [TICKFILE] [--speed N], or --workstation HOST:PORT --client-id N
    // [--contract L:S:E:T:C]. None, with the reason in error, for anything else.
    static std::optional<DeskOptions> parse(const std::vector<std::string>& args, const std::string& sample,
                                            std::string& error);
};

// The replay speeds offered, as the window lists them: times real time, 0 the fastest.
struct ReplaySpeed {
    const char* text;
    int32_t speed;
};
const std::vector<ReplaySpeed>& replaySpeeds();

class TradingDesk : public QWidget {
public:
    static constexpr const char* DepthDuringReplay = "Market depth is not available during a replay";
    // The one-minute bars of history a live chart starts from.
    static constexpr int32_t LiveHistoryBars = 120;

    explicit TradingDesk(DeskOptions options, QWidget* parent = nullptr);
    ~TradingDesk() override;
    TradingDesk(const TradingDesk&) = delete;
    TradingDesk& operator=(const TradingDesk&) = delete;

    // Registers the providers and starts the replay or the live ticker.
    void start();
    // The ticker the chart, the ladder and the ticket show.
    void select(const std::shared_ptr<korvane::Ticker>& ticker);
    const std::shared_ptr<korvane::Ticker>& selected() const { return selected_; }
    // Times real time; 0 as fast as it goes.
    void replaySpeed(int32_t speed);

    const DeskOptions& options() const { return options_; }
    const std::shared_ptr<korvane::KorvaneAPI>& root() const { return root_; }
    const std::shared_ptr<korvane::WorkSpace>& workspace() const { return workspace_; }
    const std::shared_ptr<korvane::Tapemill>& tapemill() const { return mill_; }
    korvaneui::TickerGridWidget& grid() { return *grid_; }
    korvaneui::DOMDisplay& ladder() { return ladder_; }
    korvaneui::DOMDisplayWidget& ladderView() { return *ladderView_; }
    korvaneui::OrderTicketWidget& ticket() { return *ticket_; }
    korvaneui::KorvaneChartWidget& chart() { return *chart_; }
    korvaneui::OrdersSummaryWidget& orders() { return *orders_; }
    korvaneui::ExecutionsSummaryWidget& executions() { return *executions_; }
    QComboBox& speedList() { return *speeds_; }
    QLabel& depthNote() { return *depthNote_; }
    QLabel& status() { return *status_; }
    QLabel& position() { return *position_; }
    bool replayCompleted() const { return replayCompleted_; }

    // The replay has ended.
    platform::Event<> ReplayCompleted;
    // Whatever the library reported as an error, as shown at the foot of the window.
    platform::Event<const std::string&> Failed;

private:
    void buildWindow();
    int executionsWidth() const;
    void startReplay();
    void startLive();
    void showPosition();
    void fail(const std::string& text);

    DeskOptions options_;
    std::shared_ptr<korvane::KorvaneAPI> root_;
    std::shared_ptr<korvane::WorkSpace> workspace_;
    std::shared_ptr<korvane::Tapemill> mill_;
    std::shared_ptr<korvane::Ticker> selected_;
    std::shared_ptr<korvane::Ticker> liveTicker_;
    std::shared_ptr<korvane::PositionManager> positionManager_;
    korvaneui::DOMDisplay ladder_;
    korvaneui::TickerGridWidget* grid_ = nullptr;
    korvaneui::DOMDisplayWidget* ladderView_ = nullptr;
    korvaneui::OrderTicketWidget* ticket_ = nullptr;
    korvaneui::KorvaneChartWidget* chart_ = nullptr;
    korvaneui::OrdersSummaryWidget* orders_ = nullptr;
    korvaneui::ExecutionsSummaryWidget* executions_ = nullptr;
    QComboBox* speeds_ = nullptr;
    QPushButton* studies_ = nullptr;
    QLabel* depthNote_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* position_ = nullptr;
    QTimer* positionTimer_ = nullptr;
    bool replayCompleted_ = false;
    std::vector<platform::Connection> connections_;
};

} // namespace desk
