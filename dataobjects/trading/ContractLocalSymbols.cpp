/*
 * Keeps an instrument's symbol rows in one batch-locked row set and, beside it, a vector of pairs
 * in position order. Each pair gets a clone of the row set and the bookmark of its row, so moving
 * the list's own cursor does not disturb it. loadSymbols must come first: add, remove, removeAll,
 * save and cancel raise 91 without a row set. Only save and cancel settle the batch, and neither
 * touches the vector.
 */
#include "dataobjects/trading/ContractLocalSymbols.h"

#include "dataobjects/trading/EntitySupport.h"
#include "platform/LibraryKeyInternal.h"

namespace ledgerly {

namespace {

// The row version comes along: the row set writes a row only if nobody changed it since it was read.
constexpr detail::Statement InstrumentRows{
    "SELECT ID, ProviderKey, ContractID, LocalSymbol, rowversion FROM ContractLocalSymbol WHERE ContractID = $1 "
    "ORDER BY ProviderKey, ID",
    "SELECT ID, ProviderKey, ContractID, LocalSymbol, rowversion FROM ContractLocalSymbol WHERE ContractID = $1 "
    "ORDER BY ProviderKey COLLATE \"C\", ID"};

} // namespace

std::shared_ptr<ContractLocalSymbols> createContractLocalSymbols() {
    return std::make_shared<ContractLocalSymbols>(ContractLocalSymbols::key());
}

dbaccess::Recordset& ContractLocalSymbols::rows(const char* member) const {
    if (!recordset_) detail::raiseNoObject("ContractLocalSymbols", member);
    return *recordset_;
}

std::shared_ptr<ContractLocalSymbol> ContractLocalSymbols::pairOnCurrentRow() {
    auto pair = createContractLocalSymbol(platform::libraryKey);
    // Clone and bookmark are taken while the list's cursor is on the wanted row, so callers must
    // position it first.
    pair->cursor(platform::libraryKey, recordset_->Clone(dbaccess::adLockUnspecified), recordset_->Bookmark());
    return pair;
}

void ContractLocalSymbols::loadSymbols(platform::LibraryKey, int32_t instrumentId) {
    // The row set itself marks the list as loaded. It is stored only after a successful open, so a
    // failed open can be tried again.
    if (recordset_) detail::raiseNotSupported();
    auto rs = detail::openRecordset(InstrumentRows, {dbaccess::Value(instrumentId)}, dbaccess::adOpenKeyset,
                                    dbaccess::adLockBatchOptimistic);
    recordset_ = std::move(rs);
    std::vector<std::shared_ptr<ContractLocalSymbol>> items;
    for (; !recordset_->Eof(); recordset_->MoveNext())
        items.push_back(pairOnCurrentRow());
    items_ = std::move(items);
    instrumentId_ = instrumentId;
}

std::shared_ptr<ContractLocalSymbol> ContractLocalSymbols::add() {
    dbaccess::Recordset& rs = rows("add");
    // The instrument's id goes in before Update, and the pair is made after it, when the new row
    // is in the batch and current.
    rs.AddNew();
    rs.Fields("ContractID").Value(instrumentId_);
    rs.Update(); // into the batch
    auto pair = pairOnCurrentRow();
    items_.push_back(pair);
    return pair;
}

std::shared_ptr<ContractLocalSymbol> ContractLocalSymbols::item(const platform::Variant& index) const {
    // Positions count from 1 and the vector from 0: position 1 gives items_[0], while 0 or count()
    // + 1 raises 5.
    const int32_t position = platform::CLng(index);
    if (position < 1 || position > count()) detail::raiseInvalidArgument("ContractLocalSymbols", "item");
    return items_[size_t(position - 1)];
}

void ContractLocalSymbols::remove(int32_t index) {
    dbaccess::Recordset& rs = rows("remove");
    if (index < 1 || index > count()) detail::raiseInvalidArgument("ContractLocalSymbols", "remove");
    const auto at = items_.begin() + (index - 1);
    // The row is found by the pair's bookmark, not by its position. The pair leaves the vector
    // only after Delete succeeds; with three pairs, removing 2 makes the third number 2.
    rs.Bookmark((*at)->bookmark(platform::libraryKey));
    rs.Delete(dbaccess::adAffectCurrent);
    items_.erase(at);
}

void ContractLocalSymbols::removeAll() {
    dbaccess::Recordset& rs = rows("removeAll");
    // Walks the rows rather than items_, because after a cancel the two can differ: a pair whose
    // addition was dropped no longer has a row.
    for (rs.MoveFirst(); !rs.Eof();) {
        rs.Delete(dbaccess::adAffectCurrent);
        if (rs.Eof()) break; // that was the last row left
        rs.MoveNext();
    }
    items_.clear();
}

void ContractLocalSymbols::save() {
    rows("save").UpdateBatch(dbaccess::adAffectAll);
}

void ContractLocalSymbols::cancel() {
    rows("cancel").CancelBatch(dbaccess::adAffectAll);
}

} // namespace ledgerly
