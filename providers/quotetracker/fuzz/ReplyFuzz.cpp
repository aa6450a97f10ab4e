// Fuzz target: bytes in any split into a logged-on connection with one level-1 subscription of ES, a bar
// request of ES and a tick request of NQ. The first byte chooses the piece size; every outcome must be a handled reply
// or a clean fatal report, never a read past a frame.
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "providers/quotetracker/QTAPI.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ProviderRecords.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Swallows the reports, so an input that ends in a fatal error is an ordinary outcome and the run
// goes on to return 0. The factory methods give null, which suffices as long as the connection
// asks this consumer for no objects.
struct Quiet : korvanesp::ICommonServiceConsumer {
    void FatalServiceProviderError(int32_t, const std::string&, const std::string&, int32_t) override {}
    std::shared_ptr<korvanesp::IContract> NewContract() override { return nullptr; }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override { return nullptr; }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
    void RegisterServiceProvider(int32_t, int32_t) override {}
    void ServiceProviderError(int32_t, const std::string&, int32_t) override {}
};

// Adds up the price, size and timestamp so that the numbers of each delivered tick are really
// read; the total itself is not checked.
struct Sink : tickferry::L1QuoteReceiver {
    void notifyTick(const tickferry::Tick& t) override { sum += t.Price + t.size + t.timestamp; }
    double sum = 0;
};

// Counts every callback alike. A count above zero therefore means only that something was
// reported, perhaps just a lock granted or no data, and not that bars are ready.
struct Bars : tickferry::HistoricalBarReceiver {
    void barsReady() override { ++calls; }
    void notifyNoData(const std::string&) override { ++calls; }
    void lockAcquired(int32_t) override { ++calls; }
    void waitingForLock(int32_t) override { ++calls; }
    int calls = 0;
};

// Reads the tick values as Sink does. The lock callbacks do nothing, since the target makes no
// decision on them.
struct Ticks : tickferry::HistoricalTickReceiver {
    void addTick(const tickferry::Tick& t) override { sum += t.Price + t.size + t.timestamp; }
    void noMoreTicks() override { ++ends; }
    void lockAcquired(int32_t) override {}
    void waitingForLock(int32_t) override {}
    double sum = 0;
    int ends = 0;
};

// Only ProviderID and the session times are asked of the contract.
struct Symbol : korvanesp::IContract {
    // ES serves the subscription and the bar request; the tick request passes NQ, so that it is
    // made for a symbol of its own.
    explicit Symbol(std::string symbol = "ES") : symbol_(std::move(symbol)) {}
    std::string symbol_;
    int32_t ContractID() const override { return 0; }
    void ContractID(int32_t) override {}
    int32_t DaysBeforeExpiryToSwitch() const override { return 0; }
    void DaysBeforeExpiryToSwitch(int32_t) override {}
    std::string Description() const override { return {}; }
    void Description(const std::string&) override {}
    platform::Date ExpiryDate() const override { return 0; }
    void ExpiryDate(platform::Date) override {}
    std::string Key() const override { return {}; }
    std::string MarketName() const override { return {}; }
    void MarketName(const std::string&) override {}
    double MinimumTick() const override { return 0; }
    void MinimumTick(double) override {}
    int32_t Multiplier() const override { return 1; }
    void Multiplier(int32_t) override {}
    int32_t NumberOfDecimals() const override { return 0; }
    std::string ProviderID(const std::string&) const override { return symbol_; }
    void ProviderIDs(const std::vector<korvanesp::ProviderIdentifier>&) override {}
    platform::Date SessionEndTime() const override { return 0; }
    void SessionEndTime(platform::Date) override {}
    platform::Date SessionStartTime() const override { return 0; }
    void SessionStartTime(platform::Date) override {}
    std::shared_ptr<korvanesp::IContractSpecifier> Specifier() const override { return nullptr; }
    void Specifier(const std::shared_ptr<korvanesp::IContractSpecifier>&) override {}
    std::string TradingClass() const override { return {}; }
    void TradingClass(const std::string&) override {}
    std::vector<std::string> ValidExchanges() const override { return {}; }
    void ValidExchanges(const std::vector<std::string>&) override {}
    std::shared_ptr<korvanesp::IContract> Clone() const override { return nullptr; }
    void FromXML(const std::string&) override {}
    std::string ToString() const override { return {}; }
    std::string ToXML() const override { return {}; }
};

// Builds one frame: two type letters, the length in two bytes with the low one first, then the
// body. The length counts the four header bytes too: a body of 300 bytes gives 304, 0x0130, sent
// as 30 01. Two bytes hold at most 65535, so the body may have up to 65531 bytes. The type must
// have at least two characters, because exactly two are read from it.
std::string frame(const char* type, const std::string& body) {
    std::string out(type, 2);
    out += static_cast<char>((body.size() + 4) & 0xFF);
    out += static_cast<char>(((body.size() + 4) >> 8) & 0xFF);
    return out + body;
}

} // namespace

// Each run builds its own loop, connection and receivers, so no state passes from one input to the
// next. A fixed opening brings the connection to the logged-on state with requests outstanding;
// only then do the input's bytes arrive, where replies to those requests can have an effect.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no piece size to read, and size - 1 further down would wrap
    // round.
    if (size == 0) return 0;
    platform::ManualLoop loop;
    auto peer = loop.listen("127.0.0.1", 16240);
    auto qtapi = tickferry::makeQTAPI(platform::libraryKey);
    qtapi->server("127.0.0.1");
    qtapi->port(16240);
    qtapi->serviceConsumer(std::make_shared<Quiet>());
    qtapi->connect();
    // Lets the connection attempt finish on the loop; the logon bytes below are handed over after
    // that.
    loop.doEvents();
    // Both replies go in as one buffer: the field descriptions first, then a logon with status 0.
    // The fields mix text, float, int and char, with and without a Size, and their ids are out of
    // numeric order, so that the input can reach the decoding of different layouts.
    const std::string logon =
        frame("DE", "<FIELDS><FIELD ID=\"1\" Type=\"text\">Symbol</FIELD><FIELD ID=\"2\" Type=\"float\">Bid</FIELD>"
                    "<FIELD ID=\"6\" Type=\"int\" Size=\"8\">Volume</FIELD><FIELD ID=\"9\" Type=\"int\">BidSize</FIELD>"
                    "<FIELD ID=\"14\" Type=\"char\" Size=\"3\">Flags</FIELD><FIELD ID=\"16\" Type=\"char\" "
                    "Size=\"1\">Tick</FIELD><FIELD ID=\"15\" Type=\"text\" Size=\"14\">DateTime</FIELD>"
                    "<FIELD ID=\"20\" Type=\"text\">Name</FIELD><FIELD ID=\"3\" Type=\"float\">Ask</FIELD>"
                    "<FIELD ID=\"4\" Type=\"float\">Last</FIELD><FIELD ID=\"7\" Type=\"float\">Open</FIELD>"
                    "<FIELD ID=\"12\" Type=\"float\">High</FIELD><FIELD ID=\"13\" Type=\"float\">Low</FIELD>"
                    "<FIELD ID=\"31\" Type=\"float\">Close</FIELD></FIELDS>") +
        frame("LO", "<LOGIN><STATUSCODE>0</STATUSCODE></LOGIN>");
    qtapi->receive(platform::libraryKey, logon.data(), logon.size());
    auto sink = std::make_shared<Sink>();
    auto bars = std::make_shared<Bars>();
    auto ticks = std::make_shared<Ticks>();
    int32_t barLock = 0, tickLock = 0;
    int32_t barHandle = -1;
    // Requests may be sent only once the logon is accepted. If it was not, the input is still fed
    // in, with barHandle left at -1.
    if (qtapi->connectionState() == tickferry::ConnConnected) {
        qtapi->subscribeToL1Quotes(std::make_shared<Symbol>(), sink);
        korvanesp::BarDataSpecifier b;
        b.contract = std::make_shared<Symbol>();
        b.barLength = 1;
        b.barUnit = velmora::TimePeriodMinutes;
        b.toTime = 38900.5;
        b.maxNumberOfBars = 5;
        barHandle = qtapi->requestHistoricalBarData(b, bars, barLock);
        korvanesp::TickfileSpecifier t;
        t.Contract = std::make_shared<Symbol>("NQ");
        // The span is a fraction of one day: from .5 to .6 is a tenth of it, noon to 14:24.
        t.From = 38900.5;
        t.To = 38900.6;
        qtapi->requestHistoricalTickData(t, ticks, tickLock);
    }
    // Gives 1 to 64, so a piece is never empty and the loop below moves on at each step: a first
    // byte of 0 gives 1, 63 gives 64, 64 gives 1 again and 200 gives 9. Small pieces split headers
    // and bodies over several calls.
    const size_t piece = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    // The payload has size - 1 bytes, and the last piece is cut to what is left. With size 11 and
    // pieces of 4, the calls start at 0, 4 and 8 and pass 4, 4 and 2 bytes. With size 1 nothing is
    // passed.
    for (size_t from = 0; from + 1 < size; from += piece)
        qtapi->receive(platform::libraryKey, bytes + from, std::min(piece, size - 1 - from));
    if (barHandle >= 0 && bars->calls > 0) { // read back whatever was filed
        platform::Date ts{0};
        int32_t len = 0, vol = 0, tv = 0, oi = 0;
        velmora::TimePeriodUnits units{};
        double o = 0, h = 0, l = 0, c = 0;
        // The limit of 100 ends the loop even if reading goes on succeeding; the request asked for
        // 5 bars.
        for (int i = 0; i < 100 && qtapi->readHistoricalBar(barHandle, ts, len, units, o, h, l, c, vol, tv, oi); ++i) {
        }
    }
    // An input that was fatal may already have ended the connection, so the state is asked again
    // first.
    if (qtapi->connectionState() == tickferry::ConnConnected) qtapi->disconnect();
    return 0;
}
