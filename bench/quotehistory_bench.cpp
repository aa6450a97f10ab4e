// The quote-program connection's history path: 100,000 "HO" frames (one-minute bars) arriving in pieces,
// decoded, filed in time order and read back, newest first and oldest first, beside a hand loop that reads
// the same records with their layout known and files them into a sorted vector. Bars per second. Then
// 100,000 "HT" frames of a tick replay turned into ticks, over a span of one offset to local time and over
// one across a change of daylight time, where each tick's time is converted on its own. Records per second.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTAPI.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ProviderRecords.h"
#include "spinterfaces/TickfileRecords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// One bar a minute makes 100,000 bars about 69.4 days, which from firstBar ends in the middle of
// June.
constexpr int64_t Bars = 100000;
// An HO frame here is 71 bytes, so a piece holds 57 whole frames and 49 bytes of the next. The
// decoder therefore has to carry a partial frame from one receive call to the next.
constexpr size_t Piece = 4096;

// Keeps only the number of fatal errors, which the benchmarks check after their loops. The factory
// methods return null and the other notifications are dropped.
struct Quiet : korvanesp::ICommonServiceConsumer {
    void FatalServiceProviderError(int32_t, const std::string&, const std::string&, int32_t) override { ++fatal; }
    std::shared_ptr<korvanesp::IContract> NewContract() override { return nullptr; }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override { return nullptr; }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
    void RegisterServiceProvider(int32_t, int32_t) override {}
    void ServiceProviderError(int32_t, const std::string&, int32_t) override {}
    int fatal = 0;
};

// A new one is made for each iteration, so a ready flag left by an earlier request cannot hide one
// that failed. A no-data answer leaves ready false, and the benchmark then reports an error.
struct Receiver : tickferry::HistoricalBarReceiver {
    void barsReady() override { ready = true; }
    void notifyNoData(const std::string&) override {}
    void lockAcquired(int32_t) override {}
    void waitingForLock(int32_t) override {}
    bool ready = false;
};

// Appends the low n bytes of v, lowest byte first: put(s, 0x1234, 2) adds 34 then 12. Bits above
// the n bytes are dropped.
void put(std::string& s, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes a field as a two-byte id and the eight bytes of the double, ten bytes in all. The hand
// loop steps over prices by that same ten.
void putDouble(std::string& s, int16_t id, double d) {
    put(s, static_cast<uint16_t>(id), 2);
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    put(s, bits, 8);
}

// The length counts the two type bytes and its own two bytes as well as the body, so a 67-byte
// body is sent with the length 71. It has to fit in two bytes, which limits the body to 65,531.
std::string frame(const std::string& type, const std::string& body) {
    std::string out = type;
    put(out, body.size() + 4, 2);
    return out + body;
}

// Spring to summer of 2006: no change of daylight time inside.
const platform::Date firstBar = platform::DateSerial(2006, 4, 10);

// Builds the whole reply in one string: an HO frame for each bar and an HE frame to end it. The
// order of fields in a body is fixed, because the hand loop finds them by position and does not
// look at their ids.
std::string stream(bool newestFirst) {
    std::string s;
    for (int64_t n = 0; n < Bars; ++n) {
        // A bar's contents depend on i alone, so both directions carry the same bars. Newest
        // first, n = 0 gives bar 99,999 and the last n gives bar 0.
        const int64_t i = newestFirst ? Bars - 1 - n : n;
        std::string body;
        put(body, 1, 2);
        body += "ES";
        body += '\0';
        put(body, 15, 2);
        body += platform::FormatDate(platform::Date(firstBar + double(i) / 1440), "ddmmyyyyhhnnss");
        // Prices climb by quarters from 1400 to 1499.75 and start again every 400 bars. Quarters
        // are exact in binary, so they survive the trip through the stream unchanged.
        const double p = 1400 + double(i % 400) * 0.25;
        putDouble(body, 7, p);
        putDouble(body, 12, p + 1);
        putDouble(body, 13, p - 1);
        putDouble(body, 31, p + 0.5);
        put(body, 6, 2);
        put(body, static_cast<uint32_t>(100 + i % 1000), 4);
        s += frame("HO", body);
    }
    std::string end;
    put(end, 1, 2);
    end += "ES";
    end += '\0';
    return s + frame("HE", end);
}

// The first call builds both streams, about 7.1 MB each, and they stay for the life of the
// process. The benchmarks call this before their loops, so building is not timed, and the returned
// reference stays valid.
const std::string& bytes(bool newestFirst) {
    static const std::string oldest = stream(false);
    static const std::string newest = stream(true);
    return newestFirst ? newest : oldest;
}

// Declares the ids that stream() writes. The types must agree with the bytes there: eight for a
// float, four for an int, fourteen characters for DateTime, and a zero-terminated text for the
// symbol, which has no Size.
const char* fieldsXml =
    "<FIELDS><FIELD ID=\"1\" Type=\"text\">Symbol</FIELD><FIELD ID=\"7\" Type=\"float\">Open</FIELD>"
    "<FIELD ID=\"12\" Type=\"float\">High</FIELD><FIELD ID=\"13\" Type=\"float\">Low</FIELD>"
    "<FIELD ID=\"31\" Type=\"float\">Close</FIELD><FIELD ID=\"6\" Type=\"int\">Volume</FIELD>"
    "<FIELD ID=\"15\" Type=\"text\" Size=\"14\">DateTime</FIELD></FIELDS>";

// Frames are handed straight to receive, so reading from a socket is not part of the time. The
// listening peer is there for the connection to open against and to take what it sends.
void BM_DecodeFileAndReadBack(benchmark::State& state) {
    const bool newestFirst = state.range(0) != 0;
    const std::string& data = bytes(newestFirst);
    platform::ManualLoop loop;
    auto peer = loop.listen("127.0.0.1", 16240);
    auto quiet = std::make_shared<Quiet>();
    auto qtapi = tickferry::makeQTAPI(platform::libraryKey);
    qtapi->server("127.0.0.1");
    qtapi->port(16240);
    qtapi->serviceConsumer(quiet);
    qtapi->connect();
    loop.doEvents();
    // The field definitions go ahead of the login answer, and both are in place before the first
    // history request. Without a logged-on state the benchmark is marked as failed.
    const std::string logon = frame("DE", fieldsXml) + frame("LO", "<LOGIN><STATUSCODE>0</STATUSCODE></LOGIN>");
    qtapi->receive(platform::libraryKey, logon.data(), logon.size());
    if (qtapi->connectionState() != tickferry::ConnConnected) state.SkipWithError("not logged on");
    auto spec = korvane::createContractSpecifier();
    spec->localSymbol(platform::libraryKey, "ES");
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    korvanesp::BarDataSpecifier request;
    request.contract = std::dynamic_pointer_cast<korvanesp::IContract>(contract);
    request.barLength = 1;
    request.barUnit = velmora::TimePeriodMinutes;
    // The span runs from a day before the first bar to 80 days after it, so the last bar, some
    // 69.4 days in, lies well inside.
    request.fromTime = firstBar - 1;
    request.toTime = firstBar + 80;
    double sum = 0;
    for (auto _ : state) {
        auto receiver = std::make_shared<Receiver>();
        int32_t lockId = 0;
        const int32_t handle = qtapi->requestHistoricalBarData(request, receiver, lockId);
        // The last piece is shorter than the rest, and min keeps it from running past the end of
        // the data.
        for (size_t from = 0; from < data.size(); from += Piece)
            qtapi->receive(platform::libraryKey, data.data() + from, std::min(Piece, data.size() - from));
        if (!receiver->ready) state.SkipWithError("bars not ready");
        platform::Date ts{0};
        int32_t len = 0, vol = 0, tv = 0, oi = 0;
        velmora::TimePeriodUnits units{};
        double o = 0, h = 0, l = 0, c = 0;
        // Reads until the call returns false. Adding the open and the time to sum gives the bars a
        // use, so the reading cannot be optimised away.
        while (qtapi->readHistoricalBar(handle, ts, len, units, o, h, l, c, vol, tv, oi))
            sum += o + ts;
        // Empties what the peer has collected, so that requests do not pile up from one iteration
        // to the next.
        peer->takeReceived();
    }
    state.SetItemsProcessed(state.iterations() * Bars);
    if (quiet->fatal != 0) state.SkipWithError("a frame failed");
    benchmark::DoNotOptimize(sum);
    qtapi->disconnect();
}
BENCHMARK(BM_DecodeFileAndReadBack)->Arg(0)->Arg(1)->ArgName("newestFirst")->Unit(benchmark::kMillisecond);

struct HandBar {
    double timestamp;
    double open, high, low, close;
    int32_t volume;
};

// The same bytes read with the layout known, the time parsed by hand, the bars filed into a vector put in
// time order (equal times kept in arrival order): the floor the connection is measured by.
void BM_HandLoopIntoSortedVector(benchmark::State& state) {
    const bool newestFirst = state.range(0) != 0;
    const std::string& data = bytes(newestFirst);
    double sum = 0;
    for (auto _ : state) {
        std::vector<HandBar> bars;
        bars.reserve(Bars);
        size_t pos = 0;
        // Four bytes are needed to read a frame's type and length, so the loop ends once fewer
        // remain.
        while (pos + 4 <= data.size()) {
            const char* f = data.data() + pos;
            // The bytes go through unsigned char because a plain char of 128 or more could be
            // negative and spoil the length. For an HO frame they are 71 and 0.
            const size_t len =
                static_cast<unsigned char>(f[2]) | (static_cast<size_t>(static_cast<unsigned char>(f[3])) << 8);
            if (f[0] == 'H' && f[1] == 'O') {
                // Skips the header and the symbol's id, then runs to the zero that ends the
                // symbol. With "ES" that zero is at pos + 8, and stepping over it and the DateTime
                // id puts p at pos + 11, the first digit of the date.
                size_t p = pos + 4 + 2;
                while (data[p] != '\0')
                    ++p;
                p += 1 + 2;
                const char* t = data.data() + p;
                // Reads n digits starting at offset at. For the text 10042006093000, num(4, 4)
                // goes 2, 20, 200, 2006, while num(2, 2) gives the month 4 and num(0, 2) the day
                // 10.
                auto num = [&](int at, int n) {
                    int v = 0;
                    for (int k = 0; k < n; ++k)
                        v = v * 10 + (t[at + k] - '0');
                    return v;
                };
                HandBar b{};
                b.timestamp = platform::DateSerial(num(4, 4), num(2, 2), num(0, 2)) +
                              platform::TimeSerial(num(8, 2), num(10, 2), num(12, 2));
                p += 14;
                // Must list the members in the order stream() writes them, since the ids are
                // skipped and not compared.
                double* values[] = {&b.open, &b.high, &b.low, &b.close};
                for (double* v : values) {
                    // memcpy is used because the value can start at any address, where reading
                    // through a double pointer would not be allowed. It takes the bytes as they
                    // lie, so the host must store the lowest byte first, as put() does.
                    std::memcpy(v, data.data() + p + 2, 8);
                    p += 10;
                }
                std::memcpy(&b.volume, data.data() + p + 2, 4);
                bars.push_back(b);
            }
            // The length includes the header, so this lands on the next frame. The closing HE
            // frame is passed over here without adding a bar.
            pos += len;
        }
        std::stable_sort(bars.begin(), bars.end(),
                         [](const HandBar& a, const HandBar& b) { return a.timestamp < b.timestamp; });
        for (const auto& b : bars)
            sum += b.open + b.timestamp;
    }
    state.SetItemsProcessed(state.iterations() * Bars);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HandLoopIntoSortedVector)->Arg(0)->Arg(1)->ArgName("newestFirst")->Unit(benchmark::kMillisecond);

// ---- ticks ----

constexpr int64_t TickRecords = 100000;

// Counts the ticks and sums their prices and times, so the converted values are used. A new one
// serves each replay, and ended shows that the closing call came.
struct TickReceiver : tickferry::HistoricalTickReceiver {
    void addTick(const tickferry::Tick& t) override {
        ++ticks;
        sum += t.Price + t.timestamp;
    }
    void noMoreTicks() override { ended = true; }
    void lockAcquired(int32_t) override {}
    void waitingForLock(int32_t) override {}
    int64_t ticks = 0;
    double sum = 0;
    bool ended = false;
};

// A record a second from `first` (Eastern): a bid, an ask or a trade with a rising volume in turn.
std::string tickStream(platform::Date first) {
    std::string s;
    for (int64_t i = 0; i < TickRecords; ++i) {
        std::string body;
        put(body, 1, 2);
        body += "ES";
        body += '\0';
        put(body, 15, 2);
        // A record a second makes 100,000 records last 27 hours 46 minutes 40 seconds. Starting at
        // noon on 28 October, the stream reaches 02:00 the next day after 50,400 records.
        body += platform::FormatDate(platform::Date(first + double(i) / 86400), "ddmmyyyyhhnnss");
        const double p = 1400 + double(i % 400) * 0.25;
        // The id runs 2, 3, 4 and round again, which tickFieldsXml declares as bid, ask and last.
        putDouble(body, static_cast<int16_t>(2 + i % 3), p);
        put(body, 6, 2);
        // The volume grows by one a record, so it rises by three from one trade to the next: 1002,
        // 1005, 1008.
        put(body, static_cast<uint32_t>(1000 + i), 4);
        s += frame("HT", body);
    }
    std::string end;
    put(end, 1, 2);
    end += "ES";
    end += '\0';
    return s + frame("HE", end);
}

// Declares only the ids tickStream() uses. Each record carries just one of the three prices.
const char* tickFieldsXml =
    "<FIELDS><FIELD ID=\"1\" Type=\"text\">Symbol</FIELD><FIELD ID=\"2\" Type=\"float\">Bid</FIELD>"
    "<FIELD ID=\"3\" Type=\"float\">Ask</FIELD><FIELD ID=\"4\" Type=\"float\">Last</FIELD>"
    "<FIELD ID=\"6\" Type=\"int\">Volume</FIELD>"
    "<FIELD ID=\"15\" Type=\"text\" Size=\"14\">DateTime</FIELD></FIELDS>";

// Under UTC. Arg 0: 2006-07-05 from 00:00 Eastern, one offset. Arg 1: 2006-10-28 from 12:00 Eastern, across
// the change of 10-29 02:00.
void BM_TickReplay(benchmark::State& state) {
    const bool acrossAChange = state.range(0) != 0;
    // Local time is made UTC so that the offset from Eastern does not depend on the machine: four
    // hours in summer time, five after the change. tzset makes the C library take up the new
    // value, and the setting applies to the whole process from here on.
    setenv("TZ", "UTC0", 1);
    tzset();
    const platform::Date first = acrossAChange ? platform::makeDate(2006, 10, 28, 12) : platform::makeDate(2006, 7, 5);
    const std::string data = tickStream(first);
    platform::ManualLoop loop;
    auto peer = loop.listen("127.0.0.1", 16240);
    auto quiet = std::make_shared<Quiet>();
    auto qtapi = tickferry::makeQTAPI(platform::libraryKey);
    qtapi->server("127.0.0.1");
    qtapi->port(16240);
    qtapi->serviceConsumer(quiet);
    qtapi->connect();
    loop.doEvents();
    const std::string logon = frame("DE", tickFieldsXml) + frame("LO", "<LOGIN><STATUSCODE>0</STATUSCODE></LOGIN>");
    qtapi->receive(platform::libraryKey, logon.data(), logon.size());
    if (qtapi->connectionState() != tickferry::ConnConnected) state.SkipWithError("not logged on");
    auto spec = korvane::createContractSpecifier();
    spec->localSymbol(platform::libraryKey, "ES");
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    korvanesp::TickfileSpecifier request;
    request.Contract = std::dynamic_pointer_cast<korvanesp::IContract>(contract);
    // The stream's times are Eastern while the request is in local time, so the start is
    // converted. Two days cover the stream's nearly 28 hours even with the extra hour at the
    // change.
    request.From = tickferry::gEasternToLocal(first);
    request.To = request.From + 2;
    int64_t ticks = 0;
    double sum = 0;
    for (auto _ : state) {
        auto receiver = std::make_shared<TickReceiver>();
        int32_t lockId = 0;
        qtapi->requestHistoricalTickData(request, receiver, lockId);
        for (size_t from = 0; from < data.size(); from += Piece)
            qtapi->receive(platform::libraryKey, data.data() + from, std::min(Piece, data.size() - from));
        if (!receiver->ended) state.SkipWithError("no end");
        // Assigned, not added, so the ticks counter shows the yield of a single replay, while the
        // items processed count the records sent over the whole run.
        ticks = receiver->ticks;
        sum += receiver->sum;
        peer->takeReceived();
    }
    state.SetItemsProcessed(state.iterations() * TickRecords);
    state.counters["ticks"] = static_cast<double>(ticks);
    if (quiet->fatal != 0) state.SkipWithError("a frame failed");
    benchmark::DoNotOptimize(sum);
    qtapi->disconnect();
}
BENCHMARK(BM_TickReplay)->Arg(0)->Arg(1)->ArgName("acrossAChange")->Unit(benchmark::kMillisecond);

} // namespace
