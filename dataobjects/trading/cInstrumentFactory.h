// Makes, loads and lists instruments, over the view vInstrumentDetails. The object
// createInstrumentFactory() returns also plays scaffa::IDataObjectFactory (its load is loadByName) and
// scaffa::IKeyedListFactory. Every value is bound to its statement; an empty text means "not given" and
// leaves its condition out. Loaders of one instrument take the first match in list order: by
// InstrumentClassName, then ExpiryDate (none first), then id; a database failure there raises 0x80042905
// from "Ledgerly.cInstrumentFactory::loadDetails(fail=<marker>)", while list loaders let the layer's
// error pass. One thread.
#pragma once
#include "dataobjects/framework/IValidationErrorDisplay.h"
#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/cInstrument.h"
#include "dataobjects/trading/cInstrumentSummaries.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledgerly {

class cInstrumentFactory : public virtual platform::Object {
public:
    std::shared_ptr<cInstrument> makeNew();
    std::shared_ptr<cInstrument> loadByName(const std::string& pName);
    // The first instrument of the symbol, of that month when one is given.
    std::shared_ptr<cInstrument> load(const std::string& pSymbol, const std::string& pMonth = "");
    std::shared_ptr<cInstrument> loadByID(int32_t id);
    // The symbol always counts (also when empty); month, category, exchange, currency and short name
    // when given. Strike and right take no part: an instrument has neither.
    std::shared_ptr<cInstrument> loadBySpec(const std::string& pSymbol, const std::string& pCategory,
                                            const std::string& pMonth, const std::string& pExchange,
                                            const std::string& pCurrency, double pStrike, const std::string& pRight,
                                            const std::string& pShortName);
    // The instruments with every attribute given; all of them when none is.
    std::shared_ptr<cInstrumentSummaries> loadEx(const std::string& pShortName = "", const std::string& pSymbol = "",
                                                 const std::string& pCategory = "", const std::string& pMonth = "",
                                                 const std::string& pExchange = "", const std::string& pCurrency = "");
    std::shared_ptr<cInstrumentSummaries> all();
    // Names matching criterion as a LIKE pattern (ASCII letters in either case); "" gives all.
    std::shared_ptr<cInstrumentSummaries> search(const std::string& criterion);
    void validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value);

protected:
    cInstrumentFactory() = default;

private:
    std::shared_ptr<cInstrument> loadDetails(const detail::Statement& statement,
                                             const std::vector<dbaccess::Value>& params);
    static std::shared_ptr<cInstrumentSummaries> list(const detail::Statement& statement,
                                                      const std::vector<dbaccess::Value>& params);

    std::shared_ptr<scaffa::IValidationErrorDisplay> validationErrorDisplay_;
};

std::shared_ptr<cInstrumentFactory> createInstrumentFactory();

} // namespace ledgerly
