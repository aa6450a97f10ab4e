// The shared rules of the provider library's objects: the database's category and option-right texts of a
// contract's coded values, the instrument lookups by contract specifier, the library's format identifier
// and the name of a data store as shown to people (never with a password). One thread.
#pragma once
#include "dataobjects/trading/TickDataAccessor.h"
#include "dataobjects/trading/cInstrument.h"
#include "dataobjects/trading/cInstrumentSummaries.h"
#include "spinterfaces/ContractEnums.h"
#include "spinterfaces/IContractSpecifier.h"

#include <memory>
#include <string>
#include <string_view>

namespace vaultine {

// urn:tradingkit:names.tickfileformats.KorvaneSQL, also the data version of every stored tick row.
const std::string& formatId();

// Upper-cased, then "STK", "FUT", "OPT", "FOP", "CASH", "IND"; anything else SecTypeNone.
korvanesp::SecurityTypes secTypeFromCategory(std::string_view text);
// The category text of a security type; "" for none, bags and unknown values.
std::string categoryFromSecType(int32_t secType);
// "", "CALL", "PUT"; "" for any other value.
std::string optionRightText(int32_t right);

// The first instrument matching the specifier (symbol, category, year and month of the expiry, exchange,
// currency, local symbol as short name), or none.
std::shared_ptr<ledgerly::cInstrument> findInstrumentBySpecifier(const korvanesp::IContractSpecifier& specifier);
// Every instrument matching the specifier's given fields, for contract details.
std::shared_ptr<ledgerly::cInstrumentSummaries>
findInstrumentsForContracts(const korvanesp::IContractSpecifier& specifier);

// How many accessors of finished writers still have rows or bars to store (an accessor let go stores
// what it was given).
size_t drainingAccessors();

// The data store's name from a connection string: the layer's parsed name, which drops any password;
// "" for a string the layer cannot read.
std::string dataStoreName(std::string_view connectionString);

} // namespace vaultine
