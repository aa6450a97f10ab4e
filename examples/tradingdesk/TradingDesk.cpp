/*
 * Turns command-line arguments into options and runs one window of trading controls on a single
 * workspace, fed by a tick file replay or a live ticker. The constructor builds the controls and
 * connects the events; start() then registers the providers and sets the data going. A ticker that
 * starts running comes back through the workspace's state event to select(), which points the
 * chart, ticket and ladder at it. The position text is polled by a timer from the selected
 * ticker's position manager, and library errors go through fail() to the status line and the
 * Failed event.
 */
#include "TradingDesk.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "platform/Error.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "providers/tws/ContractInfoServiceProvider.h"
#include "providers/tws/HistDataServiceProvider.h"
#include "providers/tws/OrderSubmissionSrvcProvider.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "ui/trading/DOMDisplayWidget.h"
#include "ui/trading/ExecutionsSummary.h"
#include "ui/trading/ExecutionsSummaryWidget.h"
#include "ui/trading/KorvaneChartWidget.h"
#include "ui/trading/OrderTicket.h"
#include "ui/trading/OrderTicketWidget.h"
#include "ui/trading/OrdersSummary.h"
#include "ui/trading/OrdersSummaryWidget.h"
#include "ui/trading/TickerGrid.h"
#include "ui/trading/TickerGridWidget.h"
#include "velmora/ErrorEvent.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <utility>

namespace desk {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The whole text has to be the number: "12x" fails because parsing stops before the end, and empty
// text, a leading blank or plus sign, or a number too big for 64 bits fails as well. The value may
// have been written even when the result is false, as for a number out of range, so callers use it
// only on true.
bool wholeNumber(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

// Empty parts are kept, so "A::B" gives three; empty text gives none.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    // getline yields nothing after a final separator, so "A:B:" would come out as two parts; the
    // empty third is added here.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

} // namespace

// Reads the arguments from left to right, a later one replacing an earlier one of the same kind.
// The error text is set only when nothing is returned.
std::optional<DeskOptions> DeskOptions::parse(const std::vector<std::string>& args, const std::string& sample,
                                              std::string& error) {
    DeskOptions o;
    o.tickfile = sample;
    // Client id 0 is valid and also the default, so the number alone cannot tell whether one was
    // given.
    bool clientGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that comes last without its value matches none of the option branches and ends
        // up reported as an unknown argument.
        const bool hasValue = i + 1 < args.size();
        int64_t n = 0;
        if (a == "--workstation" && hasValue) {
            const std::string address = args[++i];
            // The last colon separates the port, so a host may contain colons itself: "::1:7000"
            // gives host "::1" and port 7000. A colon in first place is refused because an empty
            // host would mean a replay.
            const auto colon = address.rfind(':');
            if (colon == std::string::npos || colon == 0 || !wholeNumber(address.substr(colon + 1), 1, 65535, n)) {
                error = "the workstation's address is HOST:PORT, not \"" + address + "\"";
                return std::nullopt;
            }
            o.host = address.substr(0, colon);
            o.port = static_cast<uint16_t>(n);
        } else if (a == "--client-id" && hasValue) {
            // The index moves on to the value inside the test, so args[i] in the message below is
            // already the value and not the option's name.
            if (!wholeNumber(args[++i], 0, INT32_MAX, n)) {
                error = "the client id is a whole number from 0, not \"" + args[i] + "\"";
                return std::nullopt;
            }
            o.clientId = static_cast<int32_t>(n);
            clientGiven = true;
        } else if (a == "--contract" && hasValue) {
            o.contract = args[++i];
            // Only the number of parts is checked, and empty ones count. startLive() indexes parts
            // 0 to 4 on the strength of this test.
            if (split(o.contract, ':').size() != 5) {
                error = "the contract is LOCALSYMBOL:SYMBOL:EXCHANGE:TYPE:CURRENCY, not \"" + o.contract + "\"";
                return std::nullopt;
            }
        } else if (a == "--speed" && hasValue) {
            if (!wholeNumber(args[++i], 0, 100000, n)) {
                error = "the speed is a whole number from 0 (as fast as it goes), not \"" + args[i] + "\"";
                return std::nullopt;
            }
            o.speed = static_cast<int32_t>(n);
        } else if (!a.empty() && a[0] != '-') {
            // The last file named wins over earlier ones and over the sample. An empty argument
            // does not come here but is reported as unknown.
            o.tickfile = a;
        } else {
            error = "unknown argument \"" + a + "\"";
            return std::nullopt;
        }
    }
    // live() depends on the host alone, so this refuses a workstation without a client id as well
    // as a client id without a workstation.
    if (o.live() != clientGiven) {
        error = "a live desk needs both --workstation HOST:PORT and --client-id N";
        return std::nullopt;
    }
    return o;
}

const std::vector<ReplaySpeed>& replaySpeeds() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<ReplaySpeed> speeds{{"1x", 1},     {"2x", 2},       {"5x", 5},        {"10x", 10},
                                                 {"100x", 100}, {"1000x", 1000}, {"Full speed", 0}};
    return speeds;
}

// The order matters: the workspace must exist before buildWindow() hands it to the controls, and
// the controls must exist before the handlers that use them are connected. No data flows until
// start(), so an owner can connect to Failed and ReplayCompleted first.
TradingDesk::TradingDesk(DeskOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), root_(korvane::createKorvaneAPI()) {
    setObjectName(QStringLiteral("TradingDesk"));
    korvaneui::installStudyPickerWindow();
    workspace_ = root_->WorkSpaces()->add("Desk");
    buildWindow();
    connections_.push_back(root_->Error.connect([this](const velmora::ErrorEvent& e) {
        fail("error " + std::to_string(e.errorCode) + ": " + e.errorMessage);
    }));
    // Every ticker that runs is shown in the grid; the first is selected.
    connections_.push_back(workspace_->Tickers()->stateChange.connect([this](const velmora::StateChangeEvent& ev) {
        auto t = std::dynamic_pointer_cast<korvane::Ticker>(ev.source);
        if (!t) return;
        // Only the first running ticker is taken automatically; later ones appear in the grid
        // without displacing the selection.
        if (ev.State == korvane::TickerStateRunning && !selected_) select(t);
        // Brings the text up to date at the stop instead of waiting for the timer.
        if (ev.State == korvane::TickerStateStopped && t == selected_) showPosition();
    }));
    connections_.push_back(grid_->control().Click.connect([this] {
        const auto picked = grid_->control().SelectedTickers();
        // The first of the picked tickers is used. A click on the one already selected is ignored,
        // as select() would set up its chart again.
        if (picked->count() > 0 && *picked->begin() != selected_) select(*picked->begin());
    }));
}

TradingDesk::~TradingDesk() {
    // Goes first, so that nothing raised while the replay and the controls shut down reaches
    // handlers of a window that is being destroyed.
    connections_.clear();
    if (mill_) {
        try {
            // An exception leaving a destructor would end the program, so whatever this throws is
            // stopped here.
            mill_->stopReplay();
        } catch (...) { // NOLINT(bugprone-empty-catch): the window is going whatever the replay says
        }
    }
    // The window may close before any ticker was selected, so the chart is finished only if it has
    // a manager.
    if (chart_->control().chartManager()) chart_->control().finish();
    ticket_->control().finish();
    orders_->control().finish();
    executions_->control().finish();
    ladder_.finish();
    // Set only on a live desk. A ticker that has already stopped is not stopped a second time.
    if (liveTicker_ && liveTicker_->State() != korvane::TickerStateStopped) liveTicker_->StopTicker();
    korvaneui::KorvaneChartStudyPicker::instance().reset();
}

// The widgets are created with this window as parent, directly or through a splitter, so Qt
// deletes them with it and the member pointers own nothing.
void TradingDesk::buildWindow() {
    setWindowTitle(
        options_.live()
            ? QStringLiteral("Trading desk - live on %1:%2").arg(qs(options_.host)).arg(options_.port)
            : QStringLiteral("Trading desk - replay of %1").arg(QFileInfo(qs(options_.tickfile)).fileName()));
    grid_ = new korvaneui::TickerGridWidget(this);
    grid_->control().monitorWorkspace(workspace_);
    chart_ = new korvaneui::KorvaneChartWidget(this);
    chart_->control().twipsPerBar(90);
    ladderView_ = new korvaneui::DOMDisplayWidget(ladder_, this);
    ticket_ = new korvaneui::OrderTicketWidget(this);
    // Without a workstation the ticket is marked as placing simulated orders.
    ticket_->control().ordersAreSimulated(!options_.live());
    orders_ = new korvaneui::OrdersSummaryWidget(this);
    orders_->control().monitorWorkspace(workspace_);
    executions_ = new korvaneui::ExecutionsSummaryWidget(this);
    executions_->control().monitorWorkspace(workspace_);
    executions_->setMinimumWidth(executionsWidth());

    depthNote_ = new QLabel(this);
    depthNote_->setObjectName(QStringLiteral("DepthNote"));
    depthNote_->setTextFormat(Qt::PlainText);
    depthNote_->setWordWrap(true);
    depthNote_->setVisible(false);

    speeds_ = new QComboBox(this);
    speeds_->setObjectName(QStringLiteral("ReplaySpeed"));
    for (const ReplaySpeed& s : replaySpeeds())
        speeds_->addItem(QString::fromLatin1(s.text), s.speed);
    // findData gives -1 for a speed that is not in the list, such as 50; the first entry is chosen
    // then rather than an empty box.
    speeds_->setCurrentIndex(std::max(0, speeds_->findData(options_.speed)));
    speeds_->setEnabled(!options_.live());
    // activated fires only when the user picks an entry, so the setCurrentIndex call in
    // replaySpeed() does not come back here.
    QObject::connect(speeds_, &QComboBox::activated, this,
                     [this](int index) { replaySpeed(speeds_->itemData(index).toInt()); });
    studies_ = new QPushButton(QStringLiteral("Studies..."), this);
    studies_->setObjectName(QStringLiteral("StudiesButton"));
    // As wide as its caption needs in the window's font, with the button's margins and frame.
    const int captionWidth = studies_->fontMetrics().horizontalAdvance(studies_->text()) +
                             2 * (studies_->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, studies_) +
                                  studies_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, studies_));
    studies_->setMinimumWidth(std::max(studies_->sizeHint().width(), captionWidth + 4));
    speeds_->setMinimumWidth(speeds_->sizeHint().width());
    QObject::connect(studies_, &QPushButton::clicked, this, [this] { chart_->control().showStudyPickerForm(); });
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    // Error messages and file names are shown here; as plain text, any markup in them is displayed
    // rather than interpreted.
    status_->setTextFormat(Qt::PlainText);
    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("Position"));
    position_->setTextFormat(Qt::PlainText);
    // The position is read a few times a second, never on the tick path.
    positionTimer_ = new QTimer(this);
    positionTimer_->setInterval(250);
    QObject::connect(positionTimer_, &QTimer::timeout, this, [this] { showPosition(); });
    positionTimer_->start();

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(depthNote_);
    // The ladder takes all the spare height of the column, while the ticket below stays at the
    // height it asks for.
    sideLayout->addWidget(ladderView_, 1);
    sideLayout->addWidget(ticket_, 0);
    ladderView_->setMinimumHeight(160);
    // The ticket keeps its own minimum size as it fits its texts; the side column follows it.

    auto* middle = new QSplitter(Qt::Horizontal, this);
    middle->addWidget(chart_);
    middle->addWidget(side);
    // Extra width goes to the chart; the side column keeps its own.
    middle->setStretchFactor(0, 1);
    middle->setStretchFactor(1, 0);
    chart_->setMinimumSize(320, 240);

    auto* foot = new QHBoxLayout;
    auto* speedLabel = new QLabel(QStringLiteral("Replay speed:"), this);
    speedLabel->setBuddy(speeds_);
    foot->addWidget(speedLabel);
    foot->addWidget(speeds_);
    foot->addWidget(studies_);
    foot->addWidget(status_, 1);
    foot->addWidget(position_);

    auto* bottom = new QSplitter(Qt::Horizontal, this);
    bottom->addWidget(orders_);
    bottom->addWidget(executions_);
    bottom->setStretchFactor(0, 3);
    bottom->setStretchFactor(1, 2);

    auto* rows = new QSplitter(Qt::Vertical, this);
    rows->addWidget(grid_);
    rows->addWidget(middle);
    rows->addWidget(bottom);
    rows->setStretchFactor(0, 0);
    rows->setStretchFactor(1, 1);
    rows->setStretchFactor(2, 0);
    grid_->setMinimumHeight(90);
    orders_->setMinimumHeight(110);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rows, 1);
    layout->addLayout(foot);
    // Starting heights for grid, middle and bottom. When the window grows later, the stretch
    // factors give the extra to the middle row.
    rows->setSizes({120, 560, 190});
    resize(1400, 960);
}

// The executions list shares its width out among its columns: it is made wide enough for each heading, in
// the window's font, to have the room that its share gives it.
int TradingDesk::executionsWidth() const {
    const auto& list = executions_->control().ExecutionsList;
    const QFontMetrics fm(executions_->font());
    const int margin = 2 * executions_->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, executions_) +
                       executions_->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, executions_);
    double width = executions_->sizeHint().width();
    int32_t total = 0;
    // Columns are numbered from 1. The sum of their widths is what each share is measured against.
    for (int32_t c = 1; c <= list.ColumnCount(); ++c)
        total += list.column(c).width;
    // With no columns, or all of them at zero width, the loop is skipped and no share is divided
    // by zero.
    for (int32_t c = 1; c <= list.ColumnCount() && total > 0; ++c) {
        const double share = static_cast<double>(list.column(c).width) / total;
        const int needed = fm.horizontalAdvance(QString::fromStdString(list.column(c).header)) + margin;
        // The list must be wide enough for its tightest column: a heading that needs 50 pixels in
        // a column with 1/6 of the width asks for 300 in all. Columns of zero width have no share
        // and are passed over.
        if (share > 0) width = std::max(width, needed / share);
    }
    // Room for the frame and the vertical scroll bar beside the columns.
    return static_cast<int>(std::ceil(width)) + 2 * executions_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
           executions_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Meant to be called once, since each call would add the providers again.
void TradingDesk::start() {
    if (options_.live())
        startLive();
    else
        startReplay();
}

// The speed, the file and both handlers are set before StartReplay(), so that not even the
// earliest event is missed.
void TradingDesk::startReplay() {
    root_->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
    mill_ = workspace_->Tickers()->createTapemill();
    mill_->replaySpeed(options_.speed);
    mill_->useTickfileContracts(true);
    connections_.push_back(mill_->ReplayProgressEvent.connect([this](platform::Date, int32_t, float percent) {
        status_->setText(QStringLiteral("Replaying %1: %2%")
                             .arg(QFileInfo(qs(options_.tickfile)).fileName())
                             .arg(static_cast<double>(percent), 0, 'f', 0));
    }));
    connections_.push_back(mill_->ReplayCompleted.connect([this] {
        // Set before the event is raised, so a handler that asks replayCompleted() already gets
        // true.
        replayCompleted_ = true;
        status_->setText(QStringLiteral("Replay of %1 complete").arg(QFileInfo(qs(options_.tickfile)).fileName()));
        ReplayCompleted();
    }));
    korvane::TickfileSpecifier spec;
    spec.filename = options_.tickfile;
    mill_->TickfileSpecifier(spec);
    status_->setText(QStringLiteral("Replaying %1").arg(QFileInfo(qs(options_.tickfile)).fileName()));
    // Comes after the status text, so progress or an error reported during the call is not
    // overwritten by it.
    mill_->StartReplay();
}

void TradingDesk::startLive() {
    auto contracts = brokerlink::createContractInfoServiceProvider();
    auto history = brokerlink::createHistDataServiceProvider();
    auto orders = brokerlink::createOrderSubmissionSrvcProvider();
    auto prices = brokerlink::createRealtimeDataServiceProvider();
    // Generic because the four providers are separate types; each gets the same address and client
    // id.
    const auto connect = [this](auto& p) {
        p.server(options_.host);
        p.port(options_.port);
        p.clientID(options_.clientId);
    };
    connect(*contracts);
    connect(*history);
    connect(*orders);
    connect(*prices);
    root_->ServiceProviders()->add(contracts);
    root_->ServiceProviders()->add(history);
    root_->ServiceProviders()->add(orders);
    root_->ServiceProviders()->add(prices);
    // Has the five parts that parse() insisted on: local symbol, symbol, exchange, type and
    // currency.
    const auto part = split(options_.contract, ':');
    const auto type = korvane::SecTypeFromString(part[3]);
    liveTicker_ = workspace_->Tickers()->add(true);
    status_->setText(
        QStringLiteral("Live on %1:%2, client id %3").arg(qs(options_.host)).arg(options_.port).arg(options_.clientId));
    // The ticker is not selected here: that happens in the state handler once it reports that it
    // is running.
    liveTicker_->StartTicker(root_->newContractSpecifier(part[0], part[1], part[2], type, part[4]));
}

// Serves both the list and outside callers. The speed is also kept in the options, so one chosen
// before start() is taken up by startReplay(); before that, and on a live desk, there is no replay
// to pass it to.
void TradingDesk::replaySpeed(int32_t speed) {
    const int index = speeds_->findData(speed);
    if (index >= 0 && index != speeds_->currentIndex()) speeds_->setCurrentIndex(index);
    options_.speed = speed;
    if (mill_) mill_->replaySpeed(speed);
}

void TradingDesk::select(const std::shared_ptr<korvane::Ticker>& ticker) {
    selected_ = ticker;
    // Dropped at once, so that the previous ticker's position is not shown under the new one while
    // that has no manager yet.
    positionManager_.reset();
    if (!ticker) return;
    auto& chart = chart_->control();
    // Live, the chart starts from the workstation's history of the last bars; a replay has none.
    const int32_t history = ticker->replayingTickfile() ? 0 : LiveHistoryBars;
    chart.showChart(ticker, history, true, 10, 1, velmora::TimePeriodMinutes);
    // Follows showChart so that the picker is matched to the chart now on display.
    chart.syncStudyPickerForm();
    ticket_->control().ticker(ticker);
    // A replay records no depth: the ladder says so rather than wait for it.
    const bool replaying = ticker->replayingTickfile();
    depthNote_->setText(replaying ? QString::fromLatin1(DepthDuringReplay) : QString());
    depthNote_->setVisible(replaying);
    if (replaying)
        ladder_.finish();
    else
        ladder_.ticker(ticker);
    // Shows the new ticker's position now rather than up to 250 ms later.
    showPosition();
}

void TradingDesk::showPosition() {
    // The selected ticker's position manager, kept past the ticker's stop.
    if (selected_ && selected_->PositionManager()) positionManager_ = selected_->PositionManager();
    const auto& pm = positionManager_;
    // Nothing is selected, or the selected ticker has not had a position manager yet, so the text
    // is emptied.
    if (!pm) {
        position_->clear();
        return;
    }
    const QString text = QStringLiteral("Position %1   Profit %2")
                             .arg(pm->positionSize())
                             .arg(qs(platform::CStr(platform::Variant(pm->profit()))));
    // Called four times a second, so the label is touched only when the text has changed.
    if (position_->text() != text) position_->setText(text);
}

// The label is set before the event goes out, so a handler finds the message already on display.
// It stays only until the next status text, such as a replay's progress, replaces it.
void TradingDesk::fail(const std::string& text) {
    status_->setText(qs(text));
    Failed(text);
}

} // namespace desk
