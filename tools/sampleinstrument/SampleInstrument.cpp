/*
 * Looks up the exchange and then the instrument by name and saves whichever is absent, the
 * exchange first because the instrument refers to it by name. A repeated call therefore adds
 * nothing.
 */
#include "tools/sampleinstrument/SampleInstrument.h"

#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "platform/Currency.h"
#include "platform/Date.h"

namespace sampleinstrument {

bool storeSampleInstrument() {
    auto exchanges = ledgerly::createExchangeFactory();
    if (!exchanges->load("GLOBEX")) {
        auto exchange = exchanges->makeNew();
        exchange->name("GLOBEX");
        exchange->ApplyEdit();
    }
    auto instruments = ledgerly::createInstrumentFactory();
    // False speaks of the instrument alone: the exchange may still have been added just above.
    if (instruments->loadByName("KX Jun 07")) return false;
    auto i = instruments->makeNew();
    i->name("KX Jun 07");
    i->shortName("KXM7");
    i->symbol("KX");
    i->category("FUT");
    i->month("200706");
    i->exchange("GLOBEX");
    i->currencyCode("USD");
    i->TickSize(0.25);
    // Scaled units are ten-thousandths, so 125000 is 12.50, and 12.50 / 0.25 gives the 50.
    i->TickValue(platform::Currency::fromScaled(125000)); // 12.50: 50 a point
    i->priceMultiplier(1);
    i->sessionStartTime(platform::TimeSerial(8, 30, 0));
    i->sessionEndTime(platform::TimeSerial(15, 15, 0));
    i->defaultTradeQuantity(1);
    i->ApplyEdit();
    return true;
}

} // namespace sampleinstrument
