/*
 * Reads and writes one row of the local-symbol list through a cursor the pair holds for itself.
 * The list first creates the pair empty, then hands it a cursor and a bookmark; until then each
 * property raises 91. The properties go through read or write, and both have onRow check that the
 * cursor still stands on the bookmarked row before a column is touched.
 */
#include "dataobjects/trading/ContractLocalSymbol.h"

#include "dataobjects/trading/EntitySupport.h"
#include "platform/Error.h"
#include "platform/Text.h"

namespace ledgerly {

std::shared_ptr<ContractLocalSymbol> createContractLocalSymbol(platform::LibraryKey) {
    return std::make_shared<ContractLocalSymbol>(ContractLocalSymbol::key());
}

void ContractLocalSymbol::cursor(platform::LibraryKey, std::shared_ptr<dbaccess::Recordset> cursor, int64_t bookmark) {
    // Placed before the members change, so a bookmark the cursor rejects leaves the pair as it
    // was. It must also precede the move, which empties the parameter.
    cursor->Bookmark(bookmark);
    cursor_ = std::move(cursor);
    bookmark_ = bookmark;
}

dbaccess::Recordset& ContractLocalSymbol::onRow(const char* member) const {
    if (!cursor_) detail::raiseNoObject("ContractLocalSymbol", member);
    // The row went from under the pair (an added row cancelled): say so in the pair's own terms.
    bool present = false;
    // Asking for the bookmark fails when there is no current row, so that exception counts as
    // absent, just as a differing bookmark does.
    try {
        present = cursor_->Bookmark() == bookmark_;
    } catch (const platform::Error&) { // no current row: reported below
    }
    if (!present)
        throw platform::Error(dbaccess::errnum::NoCurrentRow,
                              platform::errorSource(detail::ProjectName, "ContractLocalSymbol", member),
                              "The local symbol's row is no longer in the list: its addition was cancelled or it was "
                              "removed");
    return *cursor_;
}

std::string ContractLocalSymbol::read(const char* column, const char* member) const {
    dbaccess::Recordset& rs = onRow(member);
    return platform::Trim(rs.Fields(column).Value().asText());
}

void ContractLocalSymbol::write(const char* column, const std::string& value, const char* member) {
    dbaccess::Recordset& rs = onRow(member);
    rs.Fields(column).Value(value);
    // Into the list's batch at once, where save or cancel finds it.
    rs.Update();
}

std::string ContractLocalSymbol::localSymbol() const {
    return read("LocalSymbol", "localSymbol");
}
void ContractLocalSymbol::localSymbol(const std::string& value) {
    write("LocalSymbol", value, "localSymbol");
}
std::string ContractLocalSymbol::providerKey() const {
    return read("ProviderKey", "providerKey");
}
void ContractLocalSymbol::providerKey(const std::string& value) {
    write("ProviderKey", value, "providerKey");
}

} // namespace ledgerly
