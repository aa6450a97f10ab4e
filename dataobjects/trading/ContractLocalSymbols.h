// The local symbols of one instrument: its pairs of provider key and local symbol, ordered by provider
// key as loaded, then in the order added. Changes (add, a pair's writes, remove, removeAll) wait until
// save writes them all at once, in one transaction, or cancel drops them; cancel leaves the collection as
// it is, so a pair whose addition it dropped raises 3021 when read. Loaded once by its instrument and
// kept for the instrument's life; one thread.
#pragma once
#include "dataobjects/trading/ContractLocalSymbol.h"
#include "dbaccess/Recordset.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ledgerly {

class ContractLocalSymbols : public platform::Object {
public:
    // A new pair for this instrument; the caller sets its provider key and local symbol.
    std::shared_ptr<ContractLocalSymbol> add();
    void cancel();
    int32_t count() const { return static_cast<int32_t>(items_.size()); }
    // By position from 1; outside 1 to count raises 5.
    std::shared_ptr<ContractLocalSymbol> item(const platform::Variant& index) const;
    std::vector<std::shared_ptr<ContractLocalSymbol>> NewEnum() const { return items_; }
    void remove(int32_t index);
    void removeAll();
    // The database's error for a rejected change reaches the caller; nothing of the batch is then written.
    void save();

    // library-only
    explicit ContractLocalSymbols(platform::Passkey<ContractLocalSymbols>) {}
    // Once only: a second call raises 445.
    void loadSymbols(platform::LibraryKey, int32_t instrumentId);

private:
    friend std::shared_ptr<ContractLocalSymbols> createContractLocalSymbols();
    static platform::Passkey<ContractLocalSymbols> key() { return {}; }

    dbaccess::Recordset& rows(const char* member) const;
    std::shared_ptr<ContractLocalSymbol> pairOnCurrentRow();

    std::shared_ptr<dbaccess::Recordset> recordset_;
    int32_t instrumentId_ = 0;
    std::vector<std::shared_ptr<ContractLocalSymbol>> items_;
};

std::shared_ptr<ContractLocalSymbols> createContractLocalSymbols();

} // namespace ledgerly
