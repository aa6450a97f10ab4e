/*
 * Makes a first pass over a tick file to learn its contract, session and last trade time, then
 * reports on a replay as it runs. The first pass opens the file through a provider's reader, waits
 * for the header if it hasn't come yet, and pulls ticks one call at a time until the reader
 * reports the end. The report is fed by signals: tick events and study values only raise counters,
 * while completed bars also print a table row at quarter hours. Those rows use the bar study and
 * strategy handed over by follow, so it has to run before the first bar completes.
 */
#include "examples/report.h"

#include "api/common/QuoteListener.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/timeframes/Timeframe.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "studies/framework/Bar.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyValueListener.h"
#include "velmora/ErrorEvent.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace example {

namespace {

// Counted from midnight, not from the first bar: 09:45 is minute 585, a multiple of 15, and gets a
// row, while 09:46 gets none.
constexpr int kPrintEveryMinutes = 15;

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
    // Each trade overwrites the one before, so once the file has been read through this holds the
    // time of the last.
    void Trade(platform::Date timestamp, double, int32_t) override { time = timestamp; }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override {}
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {}
    void Volume(platform::Date, int32_t) override {}

    // Zero means no trade has been seen; readTickfile turns such a file down.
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
        // Any event code not let through above counts as the end of the file.
        failed = true;
        if (settled) settled();
    }
    // The size is kept because it bounds the number of reads in readTickfile.
    void Ready(const korvanesp::TickfileSpecifier&, int32_t sizeBytes) override {
        ready = true;
        bytes = sizeBytes;
        if (settled) settled();
    }
    void TickfileReplayComplete() override { complete = true; }
    void ReplayProgress(platform::Date, int32_t, float) override {}

    bool ready = false, failed = false, complete = false;
    int32_t bytes = 0;
    // May be empty, so both callers test it first.
    std::function<void()> settled;
};

// One instance listens to several study values, so the count is of notifications, not of bars or
// of distinct values.
struct ValueCount : indicore::StudyValueListener {
    void notify(indicore::StudyValueEvent&) override { ++values; }
    int64_t values = 0;
};

// A value that is not a number prints as a dash, which keeps the table's columns in place.
std::string num(double v, const char* pattern) {
    return std::isnan(v) ? std::string("-") : platform::FormatNumber(v, pattern);
}

} // namespace

// Returns nothing, after printing why, when no provider can read, the file doesn't open, it has no
// contract, or its end or a trade is never reached.
std::optional<Tickfile> readTickfile(korvane::KorvaneAPI& root, platform::QtLoop& loop, const std::string& path) {
    auto files = root.ServiceProviders()->tickfileProvider(platform::libraryKey, korvanesp::TickfileCanRead, "");
    if (!files) {
        std::puts("no tick-file provider can read");
        return std::nullopt;
    }
    int errors = 0;
    platform::Connection onError = root.Error.connect([&](const velmora::ErrorEvent&) { ++errors; });
    auto header = std::make_shared<HeaderConsumer>();
    auto last = std::make_shared<LastTrade>();
    auto reader = files->CreateTickfileReader(last, header, "");
    korvanesp::TickfileSpecifier spec;
    spec.filename = path;
    // Only a wait that is running is ended: a quit made outside it would end the replay's loop later.
    bool waiting = false;
    // Captures locals by reference, so it must not be called after this function returns.
    header->settled = [&] {
        if (waiting) loop.quit();
    };
    reader->ReplayTickfile(spec);
    // The answer may already have come inside ReplayTickfile. Its quit was held back then, so
    // waiting now would sit out the full five seconds.
    if (!header->ready && !header->failed && !errors) {
        waiting = true;
        loop.runFor(5000);
        waiting = false;
    }
    // Cleared while the locals it refers to still exist, since the reader was given the header too
    // and may report again.
    header->settled = nullptr;
    auto contract = header->ready && !errors ? reader->Contract() : nullptr;
    if (!contract) {
        std::printf(header->ready ? "the tick file %s names no contract\n" : "the tick file %s did not open\n",
                    path.c_str());
        return std::nullopt;
    }
    Tickfile file;
    file.description = contract->Description();
    file.sessionStart = contract->SessionStartTime();
    file.sessionEnd = contract->SessionEndTime();
    file.tickSize = contract->MinimumTick();
    file.multiplier = contract->Multiplier();
    file.firstTick = reader->FirstTickFileTime();
    file.bytes = header->bytes;
    // Each call reads at most one line, so a reader that stops early cannot keep this loop going.
    reader->Contract(contract);
    // A line takes at least one byte, so a file of 100 bytes gets at most 101 calls, the extra one
    // leaving room to find the end. The 64-bit counter can't overflow even at the largest 32-bit
    // size.
    for (int64_t line = 0; !header->complete && line <= file.bytes; ++line)
        reader->FireNextTick();
    file.lastTrade = last->time;
    // Closed before the result is judged, so that both outcomes leave the file closed.
    reader->CloseInputFile();
    if (!header->complete || file.lastTrade == 0) {
        std::printf("the tick file %s could not be read to its end\n", path.c_str());
        return std::nullopt;
    }
    std::printf("%s: %s, %d bytes of ticks from %s to %s, session %s to %s\n", path.c_str(), file.description.c_str(),
                file.bytes, platform::FormatDate(file.firstTick, "yyyy-mm-dd hh:nn:ss").c_str(),
                platform::FormatDate(file.lastTrade, "hh:nn:ss").c_str(),
                platform::FormatDate(file.sessionStart, "hh:nn").c_str(),
                platform::FormatDate(file.sessionEnd, "hh:nn").c_str());
    return file;
}

// The heading is printed on construction, so the report must exist before the first row is due.
Report::Report() : values_(std::make_shared<ValueCount>()) {
    std::printf("time       open      high       low     close  volume     SMA(%d)    SD(%d)\n", kPeriods, kPeriods);
}

Report::~Report() = default;

// The handlers keep pointers to this object's counters, so it must neither move nor go away while
// they are connected. The four less frequent kinds share one counter with the market depth events.
void Report::countTicks(korvane::Ticker& t) {
    for (auto [event, n] : {std::pair{&t.trade, &trades_},
                            {&t.volumeEvent, &volumes_},
                            {&t.bid, &bids_},
                            {&t.ask, &asks_},
                            {&t.high, &others_},
                            {&t.low, &others_},
                            {&t.openInterest, &others_},
                            {&t.previousClose, &others_}})
        connections_.push_back(event->connect([n = n](const korvane::QuoteEvent&) { ++*n; }));
    connections_.push_back(t.DOMSetCell.connect([this](const korvane::MarketDepthEvent&) { ++others_; }));
    connections_.push_back(t.DOMReset.connect([this](const korvane::MarketDepthEvent&) { ++others_; }));
}

// Only the strategy's address is kept: it must outlive every later barCompleted call.
void Report::follow(const korvane::Timeframe& bars, const FadeStrategy& strategy) {
    barStudy_ = std::dynamic_pointer_cast<indicore::Study>(bars.tradeStudy());
    strategy_ = &strategy;
    for (const char* name : {"Open", "High", "Low", "Close", "Volume"})
        barStudy_->addStudyValueListener(values_, name, 0);
    strategy.movingAverage()->addStudyValueListener(values_, "MA", 0);
    strategy.standardDeviation()->addStudyValueListener(values_, "Standard Deviation", 0);
}

void Report::barCompleted(const indicore::Bar& bar) {
    ++bars_;
    const platform::Date start = bar.datetime();
    // Rounded because a time is a fraction of a day: 10:00 may come out as 599.9999, which cut to
    // 599 would miss its row.
    const int minute = static_cast<int>(std::lround((start - std::floor(start)) * 1440));
    if (minute % kPrintEveryMinutes != 0) return;
    // The bar study's volume of its newest bar, which the completed bar still is.
    const platform::Variant volume = barStudy_->getStudyValue("Volume", 0).value;
    std::printf("%s %9s %9s %9s %9s %7s %10s %8s\n", platform::FormatDate(start, "hh:nn").c_str(),
                num(bar.openValue(), "0.00").c_str(), num(bar.highValue(), "0.00").c_str(),
                num(bar.lowValue(), "0.00").c_str(), num(bar.closeValue(), "0.00").c_str(),
                num(volume.isEmpty() ? NAN : platform::CDbl(volume), "0").c_str(),
                num(strategy_->movingAverageValue(), "0.000").c_str(),
                num(strategy_->standardDeviationValue(), "0.000").c_str());
}

void Report::printCounts() {
    const double seconds = elapsed_.ElapsedTimeMicroseconds() / 1e6;
    const int64_t ticks = trades_ + volumes_ + bids_ + asks_ + others_;
    // The constructor makes values_ a ValueCount, which the cast relies on. 90000 ticks in 300000
    // microseconds give 0.300 s and 300000 ticks per second; with no time elapsed the rate prints
    // as 0.
    std::printf("%lld ticks read (%lld trades, %lld volumes, %lld bids, %lld asks, %lld other), %d bars, %lld "
                "values, in %.3f s: %.0f ticks per second\n",
                static_cast<long long>(ticks), static_cast<long long>(trades_), static_cast<long long>(volumes_),
                static_cast<long long>(bids_), static_cast<long long>(asks_), static_cast<long long>(others_), bars_,
                static_cast<long long>(static_cast<const ValueCount&>(*values_).values), seconds,
                seconds > 0 ? static_cast<double>(ticks) / seconds : 0.0);
}

// Asks for more bars than one averaging period: were kPeriods 20, then 20 bars would fail and 21
// pass.
bool Report::replayed() const {
    return trades_ > 0 && bars_ > kPeriods;
}

} // namespace example
