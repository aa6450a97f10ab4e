/*
 * Turns a recorded tick file into market data on a fake workstation. Records are parsed once into
 * ticks that keep price and size as text, so they go out exactly as the file wrote them. The
 * installed script answers contract-details requests as they arrive, while subscriptions are not
 * tracked separately but worked out from the workstation's message list at each send. A tick sent
 * before a client subscribes therefore reaches nobody and is not repeated later.
 */
#include "testing/fakes/SampleWorkstation.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Fields of a contract-details request: 9, version, symbol, type, expiry, strike, right, exchange,
// currency, local symbol.
constexpr size_t kSymbol = 2, kSecType = 3, kExpiry = 4, kExchange = 7, kCurrency = 8, kLocal = 9;

// Uses at(), which throws on a short message, so the caller checks the length first.
bool isSentinel(const Fields& m) {
    return m.at(kExchange) == "LIFFE" && m.at(kCurrency) == "GBP" && m.at(kLocal).empty();
}

} // namespace

std::vector<SampleTick> readSampleTicks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<SampleTick> out;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Counts the first two lines even when they are blank.
        if (n++ < 2) continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ','))
            f.push_back(field);
        // Blank lines and short records end here too, before stod could throw on them.
        if (f.size() < 4 || f[2].size() != 1 || std::string("BATVHLC").find(f[2][0]) == std::string::npos) continue;
        SampleTick t;
        t.type = f[2][0];
        t.timestamp = std::stod(f[0]);
        // The fourth field is the size for a volume record and the price for the others, whose
        // size is an optional fifth field.
        if (t.type == 'V') {
            t.size = f[3];
        } else {
            t.price = f[3];
            if (f.size() > 4) t.size = f[4];
        }
        out.push_back(std::move(t));
    }
    return out;
}

void answerAsSampleSource(FakeWorkstation& workstation) {
    workstation.onMessage = [](FakeWorkstation& w, const Fields& m) {
        // The local symbol has index 9, so a request needs at least ten fields; shorter ones get
        // no answer.
        if (m.empty() || m[0] != "9" || m.size() <= kLocal) return;
        if (isSentinel(m)) {
            w.send({"4", "2", "-1", "200", "No security definition has been found for the request"});
            return;
        }
        const std::string& symbol = m[kSymbol];
        const std::string local = m[kLocal].empty() ? symbol : m[kLocal];
        const std::string secType = m[kSecType].empty() ? "FUT" : m[kSecType];
        // Keeps year and month and sets day 15: "202403" and "20240328" both become "20240315".
        const std::string expiry = m[kExpiry].empty() ? "" : m[kExpiry].substr(0, 6) + "15";
        const std::string exchange = m[kExchange].empty() ? "GLOBEX" : m[kExchange];
        const std::string currency = m[kCurrency].empty() ? "USD" : m[kCurrency];
        w.send({"10", "2", symbol, secType, expiry, "0", "", exchange, currency, local, symbol, symbol, "1", "0.25",
                "50", "LMT,MKT,STP", exchange, "1"});
    };
}

std::vector<std::string> sampleSubscriptions(const FakeWorkstation& workstation) {
    std::vector<std::string> ids;
    // Replays the messages in order: subscribing 5 and 6, then cancelling 5, leaves just 6.
    for (const auto& m : workstation.messages) {
        if (m.size() < 3) continue;
        if (m[0] == "1") ids.push_back(m[2]);
        if (m[0] == "2") std::erase(ids, m[2]);
    }
    return ids;
}

size_t sendSampleTick(FakeWorkstation& workstation, const SampleTick& tick) {
    // The list is taken once, so the count returned matches the ids looped over.
    const auto ids = sampleSubscriptions(workstation);
    for (const auto& id : ids) {
        switch (tick.type) {
        case 'V':
            workstation.send({"2", "1", id, "8", tick.size});
            break;
        case 'B':
        case 'A':
        case 'T':
            workstation.send({"1", "3", id,
                              tick.type == 'B'   ? "1"
                              : tick.type == 'A' ? "2"
                                                 : "4",
                              tick.price, tick.size.empty() ? "0" : tick.size, "0"});
            break;
        case 'H':
        case 'L':
        case 'C':
            workstation.send({"1", "3", id,
                              tick.type == 'H'   ? "6"
                              : tick.type == 'L' ? "7"
                                                 : "9",
                              tick.price, "0", "0"});
            break;
        default:
            break;
        }
    }
    return ids.size();
}

} // namespace testsupport
