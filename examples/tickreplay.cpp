// The main job's recorded morning: the sample tick file replayed by the trading library's replay controller
// into a ticker, with one-minute bars and the common studies on them, on the real event loop.
//
// The tick-file provider is registered with the library's root; a workspace's tickers make the replay
// controller, which takes a ticker, obtains a reader from the registry and settles the file's contract
// through the library's contract look-up before it replays the file as fast as possible. When the ticker
// runs, a one-minute timeframe is added to it, and a 20-period simple moving average and standard deviation
// are built on the closes of the timeframe's bars in the ticker's study manager. Every 15 minutes a
// completed bar is printed.
//
// A small strategy trades the replayed morning on the library's own simulated broker: on each completed
// bar, when flat and the close lies more than two standard deviations from the moving average, it enters
// one contract at market against the move, with a stop and a target a fixed number of ticks from the
// price it pays, through the replay ticker's default order context; it is flat before the file ends. The
// simulated exchange fills the orders against the ticker's recorded quotes and trades, and the ticker's
// position manager books the fills. Each fill is printed as it is booked; at the end come the trades, the
// position and the profit.
//
// Exits 0 only when the whole file was replayed without error and the figures add up: every fill booked,
// the position flat, and the position manager's profit equal to the profit counted here from the fills.
#include "api/contracts/Contract.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/NotificationEvent.h"
#include "api/core/QuoteListener.h"
#include "api/core/ServiceProviders.h"
#include "api/core/Ticker.h"
#include "api/core/Tickers.h"
#include "api/core/TickfileSpecifier.h"
#include "api/core/WorkSpace.h"
#include "api/core/WorkSpaces.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/PositionManager.h"
#include "api/replay/Tapemill.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "parameters/Parameters.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "runtime/ElapsedTimer.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractInfoServiceConsumer.h"
#include "spinterfaces/IContractInfoServiceProvider.h"
#include "spinterfaces/IContracts.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Globals.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyValueListener.h"
#include "velmora/CollectionChangeListener.h"
#include "velmora/ErrorEvent.h"
#include "velmora/StateChangeListener.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifndef TICKREPLAY_SAMPLE
#define TICKREPLAY_SAMPLE "data/tickfiles/KXM7-20070413-083000.tck"
#endif

namespace {

using platform::Variant;

constexpr int kPeriods = 20;
constexpr int kPrintEveryMinutes = 15;

// The strategy's settings.
constexpr int32_t kQuantity = 1;
constexpr double kBandWidthSDs = 2.0; // how far from the moving average a close must lie to be faded
constexpr int kStopTicks = 12;
constexpr int kTargetTicks = 12;
constexpr int kLastEntryMinutes = 15; // no new trade in the file's last quarter hour...
constexpr int kFlatMinutes = 5;       // ...and flat five minutes before its last tick

constexpr double kMinute = 1.0 / 1440;

// The replay controller settles a file's contract through the library's contract look-up, even when the
// file stores its contract. This program has no contract database, so it registers this provider, which
// answers every look-up with the contract read from the file's own header.
class FileContractProvider : public korvanesp::ICommonServiceProvider, public korvanesp::IContractInfoServiceProvider {
public:
    explicit FileContractProvider(std::string contractXml) : contractXml_(std::move(contractXml)) {}

    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    korvanesp::ServiceProviderDetails Details() const override { return {}; }
    void LogLevel(korvanesp::LogLevels) override {}
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& consumer, int32_t handle) override {
        common_ = consumer;
        handle_ = handle;
        consumer->RegisterServiceProvider(handle, korvanesp::SPRoleContractData);
    }
    void Terminate() override {
        common_.reset();
        contracts_.reset();
    }

    void ContractInfoServiceConsumer(const std::shared_ptr<korvanesp::IContractInfoServiceConsumer>& value) override {
        contracts_ = value;
    }
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        auto contract = common_->NewContract();
        contract->FromXML(contractXml_);
        list->AddContract(contract);
        contracts_->LoadComplete(handle_, list);
    }
    void StoreContractDetails(const std::shared_ptr<korvanesp::IContract>&) override {}
    bool Supports(int32_t) override { return false; }

private:
    std::string contractXml_;
    std::string name_ = "Contract from the tick file";
    std::shared_ptr<korvanesp::ICommonServiceConsumer> common_;
    std::shared_ptr<korvanesp::IContractInfoServiceConsumer> contracts_;
    int32_t handle_ = 0;
};

// The first look at the file wants its header (the provider's reader reports it ready with the contract)
// and the time of its last trade, so that the strategy can be flat before the recording ends.
class LastTrade : public korvanesp::IStreamingDataConsumer {
public:
    void Ask(platform::Date, double, int32_t) override {}
    void Bid(platform::Date, double, int32_t) override {}
    void High(platform::Date, double) override {}
    void Low(platform::Date, double) override {}
    void OpenInterest(platform::Date, int32_t) override {}
    void PreviousClose(platform::Date, double) override {}
    void ResetMarketDepth(platform::Date, bool) override {}
    void Trade(platform::Date timestamp, double, int32_t) override { time = timestamp; }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override {}
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {}
    void Volume(platform::Date, int32_t) override {}

    platform::Date time = 0;
};

// A reader answers the opening of its file with Ready or with an event that ends the file, during the
// opening or later; `settled` is called on either.
class HeaderConsumer : public korvanesp::ITickfileInputServiceConsumer {
public:
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t) override {
        std::printf("reader event %d: %s\n", eventCode, eventMessage.c_str());
        // Connected, and a connection being retried or re-established, leave the file open to Ready.
        if (eventCode == korvanesp::TickfileEventConnected || eventCode == korvanesp::TickfileEventRetryingConnection ||
            eventCode == korvanesp::TickfileEventConnectionLostReconnecting)
            return;
        failed = true;
        if (settled) settled();
    }
    void Ready(const korvanesp::TickfileSpecifier&, int32_t sizeBytes) override {
        ready = true;
        bytes = sizeBytes;
        if (settled) settled();
    }
    void TickfileReplayComplete() override { complete = true; }
    void ReplayProgress(platform::Date, int32_t, float) override {}

    bool ready = false, failed = false, complete = false;
    int32_t bytes = 0;
    std::function<void()> settled;
};

struct TickCounts {
    int64_t trades = 0, volumes = 0, bids = 0, asks = 0, others = 0;
    int64_t total() const { return trades + volumes + bids + asks + others; }
};

struct CompletedBar {
    int32_t barNumber = 0;
    platform::Date start = 0;
    double open = NAN, high = NAN, low = NAN, close = NAN, volume = NAN, sma = NAN, sd = NAN;
};

// Collects the values of the bar being built; when a value of the next bar arrives the bar is complete:
// every quarter hour's bar is printed, and each completed bar is handed on.
class BarTable : public indicore::StudyValueListener {
public:
    void notify(indicore::StudyValueEvent& ev) override {
        ++values;
        if (ev.barNumber != row_.barNumber) {
            flush();
            // The bar the file ends in is never complete: only one followed by another is handed on.
            if (row_.barNumber != 0 && completed) completed(row_);
            row_ = Row{};
            row_.barNumber = ev.barNumber;
            row_.start = ev.barStartTime;
        }
        // A study with too few bars yet publishes an empty value: the table shows a dash.
        const double v = ev.value.isEmpty() || ev.value.isNull() ? NAN : platform::CDbl(ev.value);
        if (ev.valueName == "Open")
            row_.open = v;
        else if (ev.valueName == "High")
            row_.high = v;
        else if (ev.valueName == "Low")
            row_.low = v;
        else if (ev.valueName == "Close")
            row_.close = v;
        else if (ev.valueName == "Volume")
            row_.volume = v;
        else if (ev.valueName == "MA")
            row_.sma = v;
        else if (ev.valueName == "Standard Deviation")
            row_.sd = v;
    }
    void flush() {
        if (row_.barNumber == 0) return;
        ++bars;
        const int minute = static_cast<int>(std::lround((row_.start - std::floor(row_.start)) * 1440));
        if (minute % kPrintEveryMinutes != 0) return;
        auto num = [](double v, const char* pattern) {
            return std::isnan(v) ? std::string("-") : platform::FormatNumber(v, pattern);
        };
        std::printf("%s %9s %9s %9s %9s %7s %10s %8s\n", platform::FormatDate(row_.start, "hh:nn").c_str(),
                    num(row_.open, "0.00").c_str(), num(row_.high, "0.00").c_str(), num(row_.low, "0.00").c_str(),
                    num(row_.close, "0.00").c_str(), num(row_.volume, "0").c_str(), num(row_.sma, "0.000").c_str(),
                    num(row_.sd, "0.000").c_str());
    }
    int64_t values = 0;
    int bars = 0;
    std::function<void(const CompletedBar&)> completed;

private:
    using Row = CompletedBar;
    Row row_;
};

const char* sideText(korvane::OrderActions action) {
    return action == korvane::ActionBuy ? "buy" : "sell";
}

// Fades a close that strays from the moving average, one bracket at a time, and keeps its own account of
// the fills apart from the position manager's: each fill is printed once the manager has booked it, and
// the trades, the position and the profit are counted from the fills alone.
class FadeStrategy {
public:
    FadeStrategy(std::shared_ptr<korvane::Ticker> ticker, platform::Date lastTrade)
        : ticker_(std::move(ticker)), lastTrade_(lastTrade), pm_(ticker_->PositionManager()),
          context_(ticker_->defaultOrderContext()) {
        auto contract = ticker_->Contract();
        tickSize_ = contract->TickSize();
        multiplier_ = contract->multiplier();
        priceFormat_ = contract->priceFormatString();
        // A tick's worth, from the contract's own figures rather than from the position manager.
        tickValue_ = platform::Currency::fromDouble(multiplier_ * tickSize_);
        connections_.push_back(
            ticker_->Executions()->CollectionChanged.connect([this](const velmora::CollectionChangeEvent& ev) {
                if (ev.changeType != 1) return;
                if (auto e = std::dynamic_pointer_cast<korvane::Execution>(ev.affectedItem)) unbooked_.push_back(e);
            }));
        // The manager lists an execution before it books it: the position is right once it has changed.
        connections_.push_back(pm_->PositionChanged.connect([this] { booked(); }));
        connections_.push_back(ticker_->trade.connect([this](const korvane::QuoteEvent&) { beFlatByTheEnd(); }));
    }

    void barCompleted(const CompletedBar& bar) {
        if (tickSize_ <= 0 || multiplier_ <= 0) return; // no valid prices to place, nor a tick's worth
        if (flattening_ || std::isnan(bar.sma) || std::isnan(bar.sd) || bar.sd <= 0) return;
        const platform::Date end = bar.start + kMinute;
        if (end > lastTrade_ - kLastEntryMinutes * kMinute) return;
        if (pm_->positionSize() != 0 || context_->activeOrderPlexes()->Count() != 0 || !context_->isReady()) return;
        const double distance = (bar.close - bar.sma) / bar.sd;
        if (std::abs(distance) <= kBandWidthSDs) return;
        guarded([&] { enter(distance > 0 ? korvane::ActionSell : korvane::ActionBuy, bar, distance); });
    }

    // What went wrong inside the replay's own calls, for main to report and stop on.
    std::function<void(const std::string&)> failed;

    // The summary, and whether the figures add up.
    bool report() const {
        bool ok = true;
        auto fault = [&ok](const std::string& text) {
            std::printf("check failed: %s\n", text.c_str());
            ok = false;
        };
        std::printf("trades (%d):\n", static_cast<int>(trades_.size()));
        platform::Currency sumOfTrades;
        for (size_t i = 0; i < trades_.size(); ++i) {
            const Trade& t = trades_[i];
            if (t.entered == 0) {
                std::printf("%3d %-4s not filled\n", static_cast<int>(i + 1), sideText(t.side));
                continue;
            }
            const std::string entry =
                platform::FormatDate(t.entryTime, "hh:nn:ss") + " at " + price(t.entryTicks / t.entered);
            if (t.exited != t.entered) {
                std::printf("%3d %-4s %d  %s  still open\n", static_cast<int>(i + 1), sideText(t.side), t.entered,
                            entry.c_str());
                continue;
            }
            const int64_t ticks = (t.side == korvane::ActionBuy ? 1 : -1) * (t.exitTicks - t.entryTicks);
            const platform::Currency money = platform::Currency::fromInt(ticks) * tickValue_;
            sumOfTrades += money;
            std::printf("%3d %-4s %d  %s  %-6s %s at %s  %+4lld ticks %9s\n", static_cast<int>(i + 1), sideText(t.side),
                        t.entered, entry.c_str(), t.exitBy.c_str(),
                        platform::FormatDate(t.exitTime, "hh:nn:ss").c_str(), price(t.exitTicks / t.exited).c_str(),
                        static_cast<long long>(ticks), platform::FormatNumber(money.toDouble(), "0.00").c_str());
        }
        // The whole account from the fills: money paid and received, in ticks, and the contracts held.
        int64_t cashTicks = 0;
        int32_t position = 0;
        for (const Fill& f : fills_) {
            const int sign = f.side == korvane::ActionBuy ? 1 : -1;
            cashTicks -= sign * f.quantity * f.priceTicks;
            position += sign * f.quantity;
        }
        const platform::Currency counted = platform::Currency::fromInt(cashTicks) * tickValue_;
        const platform::Currency reported = pm_->profit();
        if (position == 0)
            std::printf("position flat; profit %s by the position manager, %s counted from the %d fills at %s a tick\n",
                        platform::FormatNumber(reported.toDouble(), "0.00").c_str(),
                        platform::FormatNumber(counted.toDouble(), "0.00").c_str(), static_cast<int>(fills_.size()),
                        platform::FormatNumber(tickValue_.toDouble(), "0.00").c_str());
        else
            std::printf("position %+d; profit %s by the position manager, with the open position at its mark\n",
                        pm_->positionSize(), platform::FormatNumber(reported.toDouble(), "0.00").c_str());

        if (tickSize_ <= 0 || multiplier_ <= 0) fault("the contract gives no tick size or multiplier");
        if (offGrid_ != 0) fault(std::to_string(offGrid_) + " fills off the contract's tick grid");
        if (!unbooked_.empty()) fault(std::to_string(unbooked_.size()) + " executions never booked");
        if (static_cast<int32_t>(fills_.size()) != ticker_->Executions()->Count())
            fault("the ticker lists " + std::to_string(ticker_->Executions()->Count()) + " executions");
        if (position != pm_->positionSize())
            fault("the fills leave a position of " + std::to_string(position) + ", the manager reports " +
                  std::to_string(pm_->positionSize()));
        // An open position is valued at the manager's last mark, which the fills cannot confirm: the
        // strategy closes it before the end, and the profits are compared only once it is flat.
        if (position != 0) {
            fault("the position is not flat at the end of the file");
        } else {
            if (counted != reported) fault("the profits differ");
            if (counted != sumOfTrades) fault("the trades add up to " + sumOfTrades.toString());
        }
        if (unattributed_ != 0) fault(std::to_string(unattributed_) + " fills of no trade");
        // A morning without a single fill would show nothing of the trading road, and check nothing.
        if (fills_.empty()) fault("no trade was made");
        return ok;
    }

private:
    struct Trade {
        korvane::OrderActions side = korvane::ActionNone;
        int32_t entered = 0, exited = 0;
        int64_t entryTicks = 0, exitTicks = 0; // price x quantity, in ticks
        platform::Date entryTime = 0, exitTime = 0;
        std::string exitBy;
    };
    struct Fill {
        korvane::OrderActions side;
        int32_t quantity;
        int64_t priceTicks;
    };
    struct Role {
        size_t trade;
        const char* name;
    };

    template <class F> void guarded(F&& action) {
        try {
            action();
        } catch (const platform::Error& e) {
            if (failed) failed(e.source() + ": " + e.description());
        } catch (const std::exception& e) {
            if (failed) failed(e.what());
        }
    }

    // Prices are counted in whole ticks, so that the sums are exact.
    int64_t ticks(double value) const { return static_cast<int64_t>(std::llround(value / tickSize_)); }
    bool onGrid(double value) const { return std::abs(value / tickSize_ - std::round(value / tickSize_)) < 1e-6; }
    std::string price(int64_t ticks) const {
        return platform::FormatNumber(static_cast<double>(ticks) * tickSize_, priceFormat_);
    }

    void enter(korvane::OrderActions side, const CompletedBar& bar, double distance) {
        const bool buy = side == korvane::ActionBuy;
        // A market order pays the offer or takes the bid: the bracket is set from that price (the close
        // when the market shows none), a whole number of ticks away, so its prices are valid ones.
        const double quote = buy ? ticker_->AskPrice() : ticker_->BidPrice();
        const int64_t close = ticks(bar.close);
        const int64_t from = quote > 0 ? ticks(quote) : close;
        const int64_t stop = from + (buy ? -kStopTicks : kStopTicks);
        const int64_t target = from + (buy ? kTargetTicks : -kTargetTicks);
        int32_t quantity = kQuantity;
        auto plex = buy ? context_->CreateBuyOrderPlex(quantity, korvane::EntryOrderTypeMarket, 0, 0, 0,
                                                       korvane::StopOrderTypeStop, stop * tickSize_, 0, 0,
                                                       korvane::TargetOrderTypeLimit, target * tickSize_, 0, 0)
                        : context_->CreateSellOrderPlex(quantity, korvane::EntryOrderTypeMarket, 0, 0, 0,
                                                        korvane::StopOrderTypeStop, stop * tickSize_, 0, 0,
                                                        korvane::TargetOrderTypeLimit, target * tickSize_, 0, 0);
        const size_t index = trades_.size();
        trades_.push_back(Trade{});
        trades_.back().side = side;
        roles_[plex->entryOrder()->id()] = {index, "entry"};
        roles_[plex->stoporder()->id()] = {index, "stop"};
        roles_[plex->targetOrder()->id()] = {index, "target"};
        std::printf("%s close %s, %.1f SD %s SMA %s: trade %d, %s %d at market (%s %s), stop %s, target %s\n",
                    platform::FormatDate(bar.start, "hh:nn").c_str(), price(close).c_str(), std::abs(distance),
                    distance > 0 ? "above" : "below", platform::FormatNumber(bar.sma, "0.00").c_str(),
                    static_cast<int>(index + 1), sideText(side), quantity, buy ? "ask" : "bid", price(from).c_str(),
                    price(stop).c_str(), price(target).c_str());
        if (!context_->executeOrderPlex(plex)) std::printf("trade %d refused\n", static_cast<int>(index + 1));
    }

    // The recording ends at its last trade: a few minutes before it the position manager closes whatever
    // is open (cancelling the bracket's working orders first), so that the morning ends flat.
    void beFlatByTheEnd() {
        if (flattening_ || ticker_->timestamp() < lastTrade_ - kFlatMinutes * kMinute) return;
        flattening_ = true;
        if (pm_->positionSize() == 0 && context_->activeOrderPlexes()->Count() == 0) return;
        std::printf("%s flat before the end of the file: the position manager closes the position\n",
                    platform::FormatDate(ticker_->timestamp(), "hh:nn:ss").c_str());
        guarded([&] { pm_->closePositions(); });
    }

    void booked() {
        if (unbooked_.empty()) return;
        const auto e = unbooked_.front();
        unbooked_.pop_front();
        const int32_t quantity = e->quantity();
        if (!onGrid(e->price())) ++offGrid_;
        const int64_t at = ticks(e->price());
        fills_.push_back(Fill{e->action(), quantity, at});
        // The position manager's own close-out orders are none of ours: they close the open trade.
        const auto role = roles_.find(e->orderKorvaneId());
        const char* name = role != roles_.end() ? role->second.name : "close";
        const size_t index = role != roles_.end() ? role->second.trade : trades_.empty() ? 0 : trades_.size() - 1;
        if (trades_.empty()) {
            ++unattributed_;
        } else {
            Trade& t = trades_[index];
            if (std::string_view(name) == "entry") {
                t.entered += quantity;
                t.entryTicks += quantity * at;
                t.entryTime = e->time();
            } else {
                t.exited += quantity;
                t.exitTicks += quantity * at;
                t.exitTime = e->time();
                t.exitBy = name;
            }
        }
        std::printf("  fill %s  %-4s %d at %s  %-6s of trade %d  position %+d\n",
                    platform::FormatDate(e->time(), "hh:nn:ss").c_str(), sideText(e->action()), quantity,
                    price(at).c_str(), name, static_cast<int>(index + 1), pm_->positionSize());
    }

    std::shared_ptr<korvane::Ticker> ticker_;
    platform::Date lastTrade_;
    std::shared_ptr<korvane::PositionManager> pm_;
    std::shared_ptr<korvane::OrderContext> context_;
    double tickSize_ = 0;
    int32_t multiplier_ = 0;
    std::string priceFormat_;
    platform::Currency tickValue_;
    bool flattening_ = false;
    std::vector<Trade> trades_;
    std::map<std::string, Role> roles_;
    std::deque<std::shared_ptr<korvane::Execution>> unbooked_;
    std::vector<Fill> fills_;
    int offGrid_ = 0, unattributed_ = 0;
    std::vector<platform::Connection> connections_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    const std::string path = argc > 1 ? argv[1] : TICKREPLAY_SAMPLE;

    auto root = korvane::createKorvaneAPI();
    int errors = 0;
    platform::Connection onError = root->Error.connect([&](const velmora::ErrorEvent& e) {
        ++errors;
        std::printf("error %d: %s\n", e.errorCode, e.errorMessage.c_str());
        loop.quit();
    });
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
    auto files = root->ServiceProviders()->tickfileProvider(platform::libraryKey, korvanesp::TickfileCanRead, "");
    if (!files) {
        std::puts("no tick-file provider can read");
        return 1;
    }

    // The file's header: its contract, for the look-up below and for the heading; and its last trade.
    std::string contractXml, description;
    platform::Date firstTick = 0, lastTrade = 0, sessionStart = 0, sessionEnd = 0;
    int32_t bytes = 0, multiplier = 0;
    double tickSize = 0;
    {
        auto header = std::make_shared<HeaderConsumer>();
        auto last = std::make_shared<LastTrade>();
        auto reader = files->CreateTickfileReader(last, header, "");
        korvanesp::TickfileSpecifier spec;
        spec.filename = path;
        // Only a wait that is running is ended: a quit made outside it would end the replay's loop below.
        bool waiting = false;
        header->settled = [&] {
            if (waiting) loop.quit();
        };
        reader->ReplayTickfile(spec);
        if (!header->ready && !header->failed && !errors) {
            waiting = true;
            loop.runFor(5000);
            waiting = false;
        }
        header->settled = nullptr;
        auto contract = header->ready && !errors ? reader->Contract() : nullptr;
        if (!contract) {
            std::printf(header->ready ? "the tick file %s names no contract\n" : "the tick file %s did not open\n",
                        path.c_str());
            return 1;
        }
        contractXml = contract->ToXML();
        description = contract->Description();
        sessionStart = contract->SessionStartTime();
        sessionEnd = contract->SessionEndTime();
        tickSize = contract->MinimumTick();
        multiplier = contract->Multiplier();
        firstTick = reader->FirstTickFileTime();
        bytes = header->bytes;
        // Each call reads at most one line, so a reader that stops early cannot keep this loop going.
        reader->Contract(contract);
        for (int64_t line = 0; !header->complete && line <= bytes; ++line)
            reader->FireNextTick();
        lastTrade = last->time;
        reader->CloseInputFile();
        if (!header->complete || lastTrade == 0) {
            std::printf("the tick file %s could not be read to its end\n", path.c_str());
            return 1;
        }
    }
    root->ServiceProviders()->add(std::make_shared<FileContractProvider>(contractXml), korvane::LogLevelNone,
                                  "Contract from the tick file");
    std::printf("%s: %s, %d bytes of ticks from %s to %s, session %s to %s\n", path.c_str(), description.c_str(), bytes,
                platform::FormatDate(firstTick, "yyyy-mm-dd hh:nn:ss").c_str(),
                platform::FormatDate(lastTrade, "hh:nn:ss").c_str(),
                platform::FormatDate(sessionStart, "hh:nn").c_str(), platform::FormatDate(sessionEnd, "hh:nn").c_str());

    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto workspace = root->WorkSpaces()->add("Recorded morning");
    auto mill = workspace->Tickers()->createTapemill();
    mill->replaySpeed(0);

    auto params = [](const char* name, const char* value) {
        auto p = knobbox::createParameters();
        p->setParameterValue(name, value);
        return p;
    };
    auto table = std::make_shared<BarTable>();
    TickCounts counts;
    std::shared_ptr<korvane::Timeframe> minutes;
    std::vector<platform::Connection> connections;
    std::weak_ptr<korvane::Ticker> replayed;
    std::unique_ptr<FadeStrategy> strategy;
    auto buildStudies = [&](korvane::Ticker& ticker) {
        minutes = ticker.Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0);
        // The timeframe takes live ticks only once its (here empty) history has loaded, a little later on
        // the loop: the replay waits for it, so the bars see the file from its first tick.
        mill->PauseReplay();
        connections.push_back(minutes->BarsLoaded.connect([&] { mill->StartReplay(); }));
        auto bars = std::dynamic_pointer_cast<indicore::Study>(minutes->tradeStudy());
        auto manager = ticker.studyManager();
        auto sma = manager->addStudy("Simple Moving Average", bars, {"Close"},
                                     params("Periods", std::to_string(kPeriods).c_str()));
        manager->startStudy(sma, 0);
        auto sd = manager->addStudy("Standard Deviation", bars, {"Close"},
                                    params("Periods", std::to_string(kPeriods).c_str()));
        manager->startStudy(sd, 0);
        for (const char* name : {"Open", "High", "Low", "Close", "Volume"})
            bars->addStudyValueListener(table, name, 0, {}, {});
        sma->addStudyValueListener(table, "MA", 0, {}, {});
        sd->addStudyValueListener(table, "Standard Deviation", 0, {}, {});
    };
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        replayed = t;
        auto count = [&](int64_t& n) { return [&n](const korvane::QuoteEvent&) { ++n; }; };
        connections.push_back(t->trade.connect(count(counts.trades)));
        connections.push_back(t->volumeEvent.connect(count(counts.volumes)));
        connections.push_back(t->bid.connect(count(counts.bids)));
        connections.push_back(t->ask.connect(count(counts.asks)));
        for (auto* other : {&t->high, &t->low, &t->openInterest, &t->previousClose})
            connections.push_back(other->connect(count(counts.others)));
        connections.push_back(t->DOMSetCell.connect([&](const korvane::MarketDepthEvent&) { ++counts.others; }));
        connections.push_back(t->DOMReset.connect([&](const korvane::MarketDepthEvent&) { ++counts.others; }));
        // The bars and studies need the ticker's settled contract and session: they are added once it runs.
        connections.push_back(t->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
            auto ticker = replayed.lock();
            if (ev.State != korvane::TickerStateRunning || minutes || !ticker) return;
            buildStudies(*ticker);
            strategy = std::make_unique<FadeStrategy>(ticker, lastTrade);
            strategy->failed = [&](const std::string& text) {
                ++errors;
                std::printf("strategy error: %s\n", text.c_str());
                loop.quit();
            };
            table->completed = [&](const CompletedBar& bar) { strategy->barCompleted(bar); };
        }));
    }));
    connections.push_back(mill->Notification.connect([&](const korvane::NotificationEvent& ev) {
        if (ev.eventCode == 909) return; // connected to the file: expected
        std::printf("replay notification %d: %s\n", ev.eventCode, platform::CStr(ev.eventMessage).c_str());
    }));
    int completed = 0;
    connections.push_back(mill->ReplayCompleted.connect([&] {
        ++completed;
        loop.quit();
    }));
    std::printf(
        "strategy: when flat, fade a close more than %.0f SD(%d) from the SMA(%d): %d at market, a stop %d ticks\n"
        "and a target %d ticks of %s (%s each) from the price paid; no entry in the file's last %d minutes, "
        "flat %d before its end\n",
        kBandWidthSDs, kPeriods, kPeriods, kQuantity, kStopTicks, kTargetTicks,
        platform::FormatNumber(tickSize, "0.00").c_str(), platform::FormatNumber(tickSize * multiplier, "0.00").c_str(),
        kLastEntryMinutes, kFlatMinutes);
    std::printf("time       open      high       low     close  volume     SMA(%d)    SD(%d)\n", kPeriods, kPeriods);

    chronel::ElapsedTimer elapsed;
    elapsed.StartTiming();
    korvane::TickfileSpecifier spec;
    spec.filename = path;
    mill->TickfileSpecifier(spec);
    loop.post([&] { mill->StartReplay(); });
    const bool finished = loop.runFor(60000);
    const double seconds = elapsed.ElapsedTimeMicroseconds() / 1e6;
    table->flush();

    const int64_t ticks = counts.total();
    std::printf("%lld ticks read (%lld trades, %lld volumes, %lld bids, %lld asks, %lld other), %d bars, %lld "
                "values, in %.3f s: %.0f ticks per second\n",
                static_cast<long long>(ticks), static_cast<long long>(counts.trades),
                static_cast<long long>(counts.volumes), static_cast<long long>(counts.bids),
                static_cast<long long>(counts.asks), static_cast<long long>(counts.others), table->bars,
                static_cast<long long>(table->values), seconds, seconds > 0 ? ticks / seconds : 0.0);
    const bool addsUp = strategy && strategy->report();
    const bool ok = finished && completed == 1 && errors == 0 && counts.trades > 0 && table->bars > kPeriods && addsUp;
    std::puts(ok ? "done" : "unexpected result");
    table->completed = nullptr;
    strategy.reset();
    connections.clear();
    minutes.reset();
    mill.reset();
    root->ServiceProviders()->RemoveAll();
    indicore::RemoveAllStudyLibraries();
    return ok ? 0 : 1;
}
