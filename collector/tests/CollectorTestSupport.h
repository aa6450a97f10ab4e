// What the engine's tests share: an information base of their own (SQLite in a temporary folder) with the
// instruments they follow, a recorder of every event the engine raises, and the records of the tick files
// it writes.
#pragma once
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/ticker/Ticker.h"
#include "api/timeframes/Timeframe.h"
#include "collector/Tapecatch.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dbaccess/Connection.h"
#include "platform/Date.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Variant.h"
#include "testing/TestDatabase.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kvtapecatch::test {

struct Instrument {
    std::string shortName, symbol, category, month, exchange;
    double tickSize = 0.25;
};

// An information base in a temporary folder, made the shared connection's, with its instruments.
class InformationBase {
public:
    explicit InformationBase(const std::vector<Instrument>& instruments) : db_(testsupport::Backend::SQLite) {
        scaffa::setConfigFolder(db_.folder() + "/config");
        scaffa::config().setting("connectionstring", db_.connectionString());
        ledgerly::resetSharedConnection(platform::libraryKey);
        std::vector<std::string> exchanges;
        for (const auto& i : instruments) {
            if (std::find(exchanges.begin(), exchanges.end(), i.exchange) == exchanges.end()) {
                auto e = ledgerly::createExchangeFactory()->makeNew();
                e->name(i.exchange);
                e->ApplyEdit();
                exchanges.push_back(i.exchange);
            }
            auto n = ledgerly::createInstrumentFactory()->makeNew();
            n->name(i.shortName);
            n->shortName(i.shortName);
            n->symbol(i.symbol);
            n->category(i.category);
            n->month(i.month);
            n->exchange(i.exchange);
            n->currencyCode("USD");
            n->TickSize(i.tickSize);
            n->TickValue(platform::Currency::fromScaled(125000));
            n->priceMultiplier(1);
            n->sessionStartTime(platform::TimeSerial(8, 30, 0));
            n->sessionEndTime(platform::TimeSerial(15, 15, 0));
            n->defaultTradeQuantity(1);
            n->ApplyEdit();
        }
    }
    ~InformationBase() {
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
    }
    const testsupport::TestDatabase& db() const { return db_; }
    // How many trade bars of that length are stored.
    int64_t barCount(int minutes) const {
        auto conn = dbaccess::openConnection(db_.connectionString());
        return conn
            ->execute("SELECT COUNT(*) FROM bardata WHERE BarType = 0 AND BarLengthMinutes = $1",
                      {dbaccess::Value(int64_t(minutes))})
            .rows.at(0)
            .at(0)
            .asInteger();
    }
    // How many minutes of ticks are stored.
    int64_t tickRows() const {
        auto conn = dbaccess::openConnection(db_.connectionString());
        return conn->execute("SELECT COUNT(*) FROM tickdata").rows.at(0).at(0).asInteger();
    }
    // The stored bars of one length, as "minutes open high low close".
    std::vector<std::string> bars(int minutes) const {
        auto conn = dbaccess::openConnection(db_.connectionString());
        auto rs = conn->execute("SELECT openprice, highprice, lowprice, closeprice FROM bardata WHERE BarType = 0 "
                                "AND BarLengthMinutes = $1 ORDER BY DateTime",
                                {dbaccess::Value(int64_t(minutes))});
        std::vector<std::string> out;
        for (const auto& r : rs.rows)
            out.push_back(platform::CStr(r[0].asReal()) + " " + platform::CStr(r[1].asReal()) + " " +
                          platform::CStr(r[2].asReal()) + " " + platform::CStr(r[3].asReal()));
        return out;
    }

private:
    testsupport::TestDatabase db_;
};

// What the data signals of the listeners it is given say, as "on ESM7" and "off ESM7".
class SignalLog : public DataSignalListener {
public:
    void signalOn(const DataSignalEvent& ev) override {
        signals.push_back("on " + ev.source->contract()->specifier()->localSymbol());
    }
    void signalOff(const DataSignalEvent& ev) override {
        signals.push_back("off " + ev.source->contract()->specifier()->localSymbol());
    }
    std::vector<std::string> signals;
};

// Every event of the engine as one line of text.
class EngineEvents {
public:
    explicit EngineEvents(Tapecatch& engine) {
        auto note = [this](std::string s) { lines.push_back(std::move(s)); };
        c.push_back(engine.connected.connect([note] { note("connected"); }));
        c.push_back(engine.connectFailed.connect([note](const std::string& d) { note("connectFailed " + d); }));
        c.push_back(engine.ConnectionClosed.connect([note] { note("ConnectionClosed"); }));
        c.push_back(engine.Reconnecting.connect([note] { note("Reconnecting"); }));
        c.push_back(engine.connectionToTWSClosed.connect(
            [note](bool r) { note(std::string("connectionToTWSClosed ") + (r ? "True" : "False")); }));
        c.push_back(engine.errorMessage.connect(
            [note](int32_t code, const std::string& m) { note("errorMessage " + std::to_string(code) + " " + m); }));
        c.push_back(engine.NotifyMessage.connect(
            [this](int32_t code, const std::string& m) { notifications.push_back(std::to_string(code) + " " + m); }));
        c.push_back(
            engine.ServiceProviderError.connect([this](int32_t code, const std::string& n, const std::string& m) {
                providerErrors.push_back(std::to_string(code) + " " + n + " " + m);
            }));
        c.push_back(
            engine.Info.connect([this](const korvane::InfoEvent& ev) { logs.push_back(platform::CStr(ev.data)); }));
        c.push_back(
            engine.TickerAdded.connect([note](const std::shared_ptr<korvane::Ticker>&) { note("TickerAdded"); }));
        c.push_back(engine.TimeframeAdded.connect([note](const std::shared_ptr<korvane::Timeframe>& tf) {
            note("TimeframeAdded " + std::to_string(tf->barLength()) + "-" +
                 velmora::timePeriodUnitsToString(static_cast<velmora::TimePeriodUnits>(tf->barUnit())) + " " +
                 tf->Contract()->specifier()->localSymbol());
        }));
        c.push_back(engine.TickerListenerAdded.connect([this, note](const std::shared_ptr<TickerListener>& l) {
            note("TickerListenerAdded " + l->contract()->specifier()->localSymbol());
            listeners.push_back(l);
        }));
        c.push_back(engine.WritesStored.connect([this, note] {
            stored = true;
            note("WritesStored");
        }));
    }
    // A log of the signals of every listener announced so far.
    std::shared_ptr<SignalLog> watchSignals() const {
        auto log = std::make_shared<SignalLog>();
        for (const auto& l : listeners)
            l->addDataSignalListener(log);
        return log;
    }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // The lines that begin with the prefix, in order.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    std::vector<std::string> lines, notifications, providerErrors, logs;
    std::vector<std::shared_ptr<TickerListener>> listeners;
    bool stored = false;

private:
    std::vector<platform::Connection> c;
};

// The tick files under a folder, by the name of the folder they are in (the local symbol).
inline std::vector<std::filesystem::path> tickfilesIn(const std::string& folder, const std::string& symbol) {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path dir = std::filesystem::path(folder) / symbol;
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The records of a Korvane V4 file after its two heading lines, each as "type price[ size]".
inline std::vector<std::string> tickRecords(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (n++ < 2) continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ','))
            f.push_back(field);
        if (f.size() < 4) continue;
        std::string r = f[2];
        for (size_t i = 3; i < f.size(); ++i)
            r += " " + f[i];
        out.push_back(r);
    }
    return out;
}

} // namespace kvtapecatch::test
