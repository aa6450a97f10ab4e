// Instruments for the instrument, factory and local-symbol tests: an exchange to name, and a complete,
// valid future or stock made through the factory.
#pragma once
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dataobjects/trading/tests/EntityFixture.h"
#include "platform/Date.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ledgerlytest {

// Gives instrument tests a fixed clock, three stored exchanges and ready-made instruments that
// break no rule. A test takes an instrument from made(), spoils or changes one field, and asks
// broken() or breaks() what the entity now objects to. saved() goes one step further and stores
// it.
class InstrumentTest : public EntityTest {
public:
    void SetUp() override {
        EntityTest::SetUp();
        if (IsSkipped()) return;
        // The rules on the contract month compare its year with the loop's clock, so the clock is
        // fixed. Months such as 203106 would otherwise pass or fail with the day of the run.
        loop.setNow(platform::makeDate(2031, 5, 10, 12, 0, 0));
        for (const char* name : {"GLOBEX", "ECBOT", "O'Brien's"}) {
            auto e = ledgerly::createExchangeFactory()->makeNew();
            e->name(name);
            e->ApplyEdit();
            // The ids keep the order of the names above, and tests rely on it: exchangeIds[2] is
            // "O'Brien's".
            exchangeIds.push_back(e->id());
        }
    }

    // A valid instrument, not yet saved.
    std::shared_ptr<ledgerly::cInstrument> made(const std::string& symbol, const std::string& category,
                                                const std::string& month, const std::string& exchange = "GLOBEX") {
        auto i = factory->makeNew();
        // Without a month the category stands in: "ES" gives "ES 203106" as a future and "ES STK"
        // as a stock.
        i->name(symbol + " " + (month.empty() ? category : month));
        i->shortName(symbol + month);
        i->symbol(symbol);
        i->category(category);
        i->month(month);
        i->exchange(exchange);
        i->currencyCode("USD");
        i->TickSize(0.25);
        i->TickValue(platform::Currency::fromScaled(125000));
        i->priceMultiplier(1);
        i->sessionStartTime(platform::TimeSerial(8, 30, 0));
        i->sessionEndTime(platform::TimeSerial(15, 15, 0));
        i->defaultTradeQuantity(1);
        return i;
    }
    int32_t saved(const std::string& symbol, const std::string& category, const std::string& month,
                  const std::string& exchange = "GLOBEX") {
        auto i = made(symbol, category, month, exchange);
        i->ApplyEdit();
        return i->id();
    }

    // The rules the entity breaks now, in the order it broke them.
    std::vector<int32_t> broken(ledgerly::EntityBase& e) {
        // An entity shows its current rules to a display when one is set, so a fresh display
        // collects them. The null afterwards detaches it, which also means that a display the test
        // had set before is gone.
        auto seen = std::make_shared<testsupport::FakeValidationErrorDisplay>();
        e.validationErrorDisplay(seen);
        e.validationErrorDisplay(nullptr);
        std::vector<int32_t> numbers;
        for (const auto& entry : *seen->log)
            numbers.push_back(std::stoi(entry.substr(entry.find(' ') + 1)));
        return numbers;
    }
    bool breaks(ledgerly::EntityBase& e, int32_t rule) {
        const auto rules = broken(e);
        return std::find(rules.begin(), rules.end(), rule) != rules.end();
    }

    std::shared_ptr<ledgerly::cInstrumentFactory> factory = ledgerly::createInstrumentFactory();
    std::vector<int32_t> exchangeIds;
};

} // namespace ledgerlytest
