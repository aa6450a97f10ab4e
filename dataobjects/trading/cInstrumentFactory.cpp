/*
 * Runs a fixed set of statements on the instrument view and turns their rows into entities or
 * summaries. makeNew and the loaders of one instrument hand the open row set over to a new
 * cInstrument, while the list loaders copy a few columns of each row into summaries and keep no
 * row set. Most statements exist in two texts, one for SQLite and one for PostgreSQL, which are
 * meant to give the same rows in the same order. Parameters are bound by position, so each
 * parameter vector must follow the $ numbers in its statement, not the order of the method's
 * arguments.
 */
#include "dataobjects/trading/cInstrumentFactory.h"

#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IKeyedListFactory.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"

namespace ledgerly {

namespace {

using detail::Statement;

// The order of every list, and which of several matches a single loader takes.
#define TK_ORDER_SQLITE " ORDER BY InstrumentClassName, ExpiryDate NULLS FIRST, ID"
// PostgreSQL would sort text by the database's collation; "C" compares bytes, as SQLite does by
// default. It also puts nulls last unless told otherwise. The id at the end settles ties, so the
// first match is the same on each run.
#define TK_ORDER_PG " ORDER BY InstrumentClassName COLLATE \"C\", ExpiryDate NULLS FIRST, ID"
#define TK_ROW "SELECT * FROM vInstrumentDetails WHERE "
#define TK_LIST "SELECT ID, Name, Symbol, Category, ExpiryMonth FROM vInstrumentDetails"
// Each optional condition is switched off by an empty parameter: with $2 = '' the first half is
// true and any month passes. The symbol has no such test. Once a value is given, a row whose
// column is null drops out, since null equals nothing.
#define TK_SPEC                                                                                                        \
    "Symbol = $1 AND ($2 = '' OR ExpiryMonth = $2) AND ($3 = '' OR Category = $3) AND ($4 = '' OR Exchange = $4) "     \
    "AND ($5 = '' OR Currency = $5) AND ($6 = '' OR SHORTNAME = $6)"
// Numbered differently from the condition above: the short name is $1 here and $6 there, and the
// symbol is optional too.
#define TK_EX                                                                                                          \
    " WHERE ($1 = '' OR SHORTNAME = $1) AND ($2 = '' OR Symbol = $2) AND ($3 = '' OR ExpiryMonth = $3) "               \
    "AND ($4 = '' OR Category = $4) AND ($5 = '' OR Exchange = $5) AND ($6 = '' OR Currency = $6)"

// The condition is never true, so the row set has the view's columns but no rows, which is what a
// new instrument starts from.
constexpr Statement NewRow = detail::same(TK_ROW "1=0");
constexpr Statement ByName{TK_ROW "Name = $1" TK_ORDER_SQLITE, TK_ROW "Name = $1" TK_ORDER_PG};
constexpr Statement BySymbol{TK_ROW "Symbol = $1 AND ($2 = '' OR ExpiryMonth = $2)" TK_ORDER_SQLITE,
                             TK_ROW "Symbol = $1 AND ($2 = '' OR ExpiryMonth = $2)" TK_ORDER_PG};
constexpr Statement ById = detail::same(TK_ROW "ID = $1");
constexpr Statement BySpec{TK_ROW TK_SPEC TK_ORDER_SQLITE, TK_ROW TK_SPEC TK_ORDER_PG};
constexpr Statement AllRows{TK_LIST TK_ORDER_SQLITE, TK_LIST TK_ORDER_PG};
constexpr Statement ByAttributes{TK_LIST TK_EX TK_ORDER_SQLITE, TK_LIST TK_EX TK_ORDER_PG};
// The criterion is the whole pattern, with no wildcards added: "ES%" finds names starting with ES
// or es, "ES" only a name of just those letters. PostgreSQL treats a backslash in a pattern as an
// escape by default and SQLite does not; ESCAPE '' makes it an ordinary character there too.
constexpr Statement Matching{TK_LIST " WHERE ascii_fold(Name) LIKE ascii_fold($1)" TK_ORDER_SQLITE,
                             TK_LIST " WHERE ascii_fold(Name) LIKE ascii_fold($1) ESCAPE ''" TK_ORDER_PG};

#undef TK_ORDER_SQLITE
#undef TK_ORDER_PG
#undef TK_ROW
#undef TK_LIST
#undef TK_SPEC
#undef TK_EX

// Adapts the typed factory to the two framework interfaces. Their methods return pointers to
// interface types, and a shared_ptr return type cannot vary in an override, so the typed methods
// cannot serve directly. The calls are qualified because an unqualified all() or search() would
// call itself.
class InstrumentFactoryObject final : public cInstrumentFactory,
                                      public scaffa::IDataObjectFactory,
                                      public scaffa::IKeyedListFactory {
public:
    std::shared_ptr<scaffa::IDataObject> makenew() override { return cInstrumentFactory::makeNew(); }
    std::shared_ptr<scaffa::IDataObject> load(const std::string& Name) override {
        // The interface loads by name, whereas cInstrumentFactory::load looks for a symbol.
        return cInstrumentFactory::loadByName(Name);
    }
    std::shared_ptr<scaffa::IDataObject> loadByID(int32_t ID) override { return cInstrumentFactory::loadByID(ID); }
    std::shared_ptr<scaffa::IKeyedLists> all() override { return cInstrumentFactory::all(); }
    std::shared_ptr<scaffa::IKeyedLists> search(const std::string& criterion) override {
        return cInstrumentFactory::search(criterion);
    }
    void validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) override {
        cInstrumentFactory::validationErrorDisplay(value);
    }
};

std::string text(dbaccess::Recordset& rs, const char* column) {
    return platform::Trim(rs.Fields(column).Value().asText());
}

} // namespace

std::shared_ptr<cInstrumentFactory> createInstrumentFactory() {
    return std::make_shared<InstrumentFactoryObject>();
}

std::shared_ptr<cInstrument> cInstrumentFactory::makeNew() {
    auto rs = detail::openRecordset(NewRow, {});
    auto entity = createInstrument(platform::libraryKey);
    // Handed over before initialise, so the display is already in place while the instrument is
    // being set up. loadDetails keeps the same order.
    if (validationErrorDisplay_) entity->validationErrorDisplay(validationErrorDisplay_);
    entity->initialise(platform::libraryKey, std::move(rs));
    return entity;
}

// Common path of the loaders of one instrument. The marker tells which step failed: 200 while the
// statement is opened, 300 while the row is read and the entity set up. Finding nothing is no
// error and gives a null pointer, which callers must test for.
std::shared_ptr<cInstrument> cInstrumentFactory::loadDetails(const Statement& statement,
                                                             const std::vector<dbaccess::Value>& params) {
    return detail::trapLoad("Ledgerly.cInstrumentFactory::loadDetails(fail=", [&](int32_t& marker) {
        std::shared_ptr<cInstrument> result;
        marker = 200;
        auto rs = detail::openRecordset(statement, params);
        marker = 300;
        if (rs->Eof()) return result;
        result = createInstrument(platform::libraryKey);
        if (validationErrorDisplay_) result->validationErrorDisplay(validationErrorDisplay_);
        // The instrument takes over the row set as it stands, on the first row; further matches
        // are ignored, so the statement's order decides which instrument is loaded.
        result->initialise(platform::libraryKey, std::move(rs));
        return result;
    });
}

std::shared_ptr<cInstrument> cInstrumentFactory::loadByName(const std::string& pName) {
    return loadDetails(ByName, {pName});
}

std::shared_ptr<cInstrument> cInstrumentFactory::load(const std::string& pSymbol, const std::string& pMonth) {
    return loadDetails(BySymbol, {pSymbol, pMonth});
}

std::shared_ptr<cInstrument> cInstrumentFactory::loadByID(int32_t id) {
    return loadDetails(ById, {id});
}

std::shared_ptr<cInstrument> cInstrumentFactory::loadBySpec(const std::string& pSymbol, const std::string& pCategory,
                                                            const std::string& pMonth, const std::string& pExchange,
                                                            const std::string& pCurrency, double, const std::string&,
                                                            const std::string& pShortName) {
    // Month and category change places against the argument list: for category "FUT" and month
    // "202406", $2 must be "202406" and $3 "FUT". In argument order each would be compared with
    // the other's column.
    return loadDetails(BySpec, {pSymbol, pMonth, pCategory, pExchange, pCurrency, pShortName});
}

// Copies every row into a summary, in statement order. A read-only static row set is enough, as
// nothing is written back. No rows give an empty list, not a null pointer.
std::shared_ptr<cInstrumentSummaries> cInstrumentFactory::list(const Statement& statement,
                                                               const std::vector<dbaccess::Value>& params) {
    auto rs = detail::openRecordset(statement, params, dbaccess::adOpenStatic, dbaccess::adLockReadOnly);
    auto result = createInstrumentSummaries();
    for (; !rs->Eof(); rs->MoveNext()) {
        auto row = createInstrumentSummary(platform::libraryKey);
        row->id(platform::libraryKey, static_cast<int32_t>(rs->Fields("ID").Value().asInteger()));
        row->name(platform::libraryKey, text(*rs, "Name"));
        row->symbol(platform::libraryKey, text(*rs, "Symbol"));
        row->category(platform::libraryKey, text(*rs, "Category"));
        const dbaccess::Value month = rs->Fields("ExpiryMonth").Value();
        // An instrument may have no expiry month, so null is turned into empty text here; the
        // other text columns are read without such a test.
        row->expiryMonth(platform::libraryKey, month.isNull() ? std::string() : month.asText());
        result->add(row);
    }
    return result;
}

std::shared_ptr<cInstrumentSummaries>
cInstrumentFactory::loadEx(const std::string& pShortName, const std::string& pSymbol, const std::string& pCategory,
                           const std::string& pMonth, const std::string& pExchange, const std::string& pCurrency) {
    // Again bound in the order of the statement, with the month before the category.
    return list(ByAttributes, {pShortName, pSymbol, pMonth, pCategory, pExchange, pCurrency});
}

std::shared_ptr<cInstrumentSummaries> cInstrumentFactory::all() {
    return list(AllRows, {});
}

std::shared_ptr<cInstrumentSummaries> cInstrumentFactory::search(const std::string& criterion) {
    // As a pattern, empty text would match only an empty name, so it is sent to all() instead.
    if (criterion.empty()) return all();
    return list(Matching, {criterion});
}

void cInstrumentFactory::validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) {
    // Affects only instruments made or loaded from now on; those already handed out keep the
    // display they were given. With null, none is passed on.
    validationErrorDisplay_ = value;
}

} // namespace ledgerly
