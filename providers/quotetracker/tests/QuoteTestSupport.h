// The world around the quote-program provider in its tests: a manual loop, the fake quote program on
// 127.0.0.1:16240, the registry's common consumer, a recorder of a connection's events, and contracts of
// the trading library whose symbol at the provider is their local symbol.
#pragma once
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/Event.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTAPI.h"
#include "spinterfaces/IContract.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeCommonConsumer.h"
#include "testing/fakes/FakeQuoteProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tickferry::test {

// Builds a contract through the library's own factories and internal setters, which take the
// library key, and puts one text in both symbol and local symbol. The cast then gives the
// interface that providers see; it would yield null if the library's contract did not implement
// it.
inline std::shared_ptr<korvanesp::IContract> contractFor(const std::string& symbol) {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, symbol);
    spec->localSymbol(platform::libraryKey, symbol);
    spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    contract->TickSize(platform::libraryKey, 0.25);
    return std::dynamic_pointer_cast<korvanesp::IContract>(contract);
}

// Records the ticks a subscription receives as "kind price size".
class TickSink : public L1QuoteReceiver {
public:
    void notifyTick(const Tick& t) override {
        // Indexed by the tick type's number, so the order must follow that enumeration: 3 gives
        // "last". A type above 8 would read past the nine names.
        static const char* names[] = {"None", "bid", "ask", "last", "volume", "prevClose", "high", "low", "oi"};
        texts.push_back(std::string(names[t.TickType]) + " " + platform::CStr(t.Price) + " " + std::to_string(t.size));
        // The whole tick is kept too, for checks on what the short text leaves out.
        ticks.push_back(t);
    }
    std::vector<std::string> texts;
    std::vector<Tick> ticks;
};

inline const std::string ff(1, '\xFF');

inline std::string hex(int32_t number) {
    char buf[16];
    // The cast to unsigned shows negative numbers by their bit pattern: -1 gives "FFFFFFFF", and
    // each result has eight digits or more as needed, never fewer.
    std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(number));
    return buf;
}

// A manual loop (2026-01-01) with the fake program listening, and a connection taken from the pool.
class QuoteFixture : public testsupport::ThreadStateTest {
public:
    // Requests without the keep flag, then sets the consumer and log level and attaches the
    // recorder. Recording starts only once the pool has returned the connection, so events raised
    // inside the request itself are not in the list.
    std::shared_ptr<QTAPI> obtain(int32_t retrySecs = 10, const std::string& password = "",
                                  const std::string& server = "127.0.0.1") {
        auto q = gGetQTAPI(platform::libraryKey, server, 16240, password, "QTIB", retrySecs, false);
        q->serviceConsumer(common);
        q->logLevel(1);
        listen(q);
        return q;
    }
    std::shared_ptr<QTAPI> connected(int32_t retrySecs = 10) {
        auto q = obtain(retrySecs);
        qt.settle();
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(q->connectionState(), ConnConnected);
        return q;
    }
    // Empties the shared list but leaves earlier handlers attached: after listening to two
    // connections both write to the same list, and listening twice to one connection records each
    // event twice.
    void listen(const std::shared_ptr<QTAPI>& q) {
        events.clear();
        connections.push_back(q->Connected.connect([this] { events.push_back("Connected"); }));
        connections.push_back(q->Connecting.connect([this] { events.push_back("Connecting"); }));
        connections.push_back(q->ConnectFailed.connect([this](const std::string& d, bool retrying) {
            events.push_back("ConnectFailed(" + d + ", " + (retrying ? "True" : "False") + ")");
        }));
        connections.push_back(q->ConnectionClosed.connect([this](bool reconnecting) {
            events.push_back(std::string("ConnectionClosed(") + (reconnecting ? "True" : "False") + ")");
        }));
    }
    // The logs without their value type.
    std::vector<std::string> logs() const {
        std::vector<std::string> out;
        for (const auto& l : common->logs)
            out.push_back(l.substr(2));
        return out;
    }
    // One text per fatal error: the number as eight hex digits, then the source and the handle,
    // parted by spaces.
    std::vector<std::string> fatals() const {
        std::vector<std::string> out;
        for (const auto& f : common->fatalErrors)
            out.push_back(hex(f.number) + " " + f.source + " " + std::to_string(f.handle));
        return out;
    }

    testsupport::ManualQuoteProgram qt{loop};
    std::shared_ptr<testsupport::FakeCommonConsumer> common = std::make_shared<testsupport::FakeCommonConsumer>();
    std::vector<std::string> events;
    // Declared last and so destroyed first, while the list that the handlers write to still
    // exists.
    std::vector<platform::Connection> connections;
};

} // namespace tickferry::test
