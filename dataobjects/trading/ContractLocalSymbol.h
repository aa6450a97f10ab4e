// One provider's symbol for an instrument: a pair of provider key and local symbol, read and written
// through a cursor of its own placed on its row, so that it stays on its row however the list moves.
// Its writes are pending changes of the list's batch (ContractLocalSymbols::save or cancel). No
// validation, no events. A pair whose row is gone (its addition cancelled, or removed and saved) raises
// 3021 when read or written. Made by its list; one thread.
#pragma once
#include "dbaccess/Recordset.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class ContractLocalSymbol : public platform::Object {
public:
    // Without leading and trailing spaces; a null column raises 94.
    std::string localSymbol() const;
    // Written unchanged.
    void localSymbol(const std::string& value);
    std::string providerKey() const;
    void providerKey(const std::string& value);

    // library-only
    explicit ContractLocalSymbol(platform::Passkey<ContractLocalSymbol>) {}
    // The cursor is placed on the bookmark at once.
    void cursor(platform::LibraryKey, std::shared_ptr<dbaccess::Recordset> cursor, int64_t bookmark);
    int64_t bookmark(platform::LibraryKey) const { return bookmark_; }

private:
    friend std::shared_ptr<ContractLocalSymbol> createContractLocalSymbol(platform::LibraryKey);
    static platform::Passkey<ContractLocalSymbol> key() { return {}; }

    dbaccess::Recordset& onRow(const char* member) const;
    std::string read(const char* column, const char* member) const;
    void write(const char* column, const std::string& value, const char* member);

    std::shared_ptr<dbaccess::Recordset> cursor_;
    int64_t bookmark_ = 0;
};

// library-only
std::shared_ptr<ContractLocalSymbol> createContractLocalSymbol(platform::LibraryKey);

} // namespace ledgerly
