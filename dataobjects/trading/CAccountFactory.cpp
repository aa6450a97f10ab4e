/*
 * Builds account entities and account lists from rows of the account table. For a single account,
 * makeNew and loadDetails open a recordset, create the entity, give it the error display and then
 * hand it the recordset through initialise. For lists, all() goes through search(), which copies
 * each row into a summary, so a list does not depend on the recordset once it is returned.
 * CAccountFactoryObject offers the same methods through the two generic interfaces.
 */
#include "dataobjects/trading/CAccountFactory.h"

#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IKeyedListFactory.h"
#include "dataobjects/trading/EntitySupport.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"

namespace ledgerly {

namespace {

using detail::Statement;

// No row satisfies 1=0, so the recordset brings the table's columns without data, as a new account
// needs.
constexpr Statement NewRow = detail::same("SELECT * FROM account WHERE 1=0");
constexpr Statement ByName = detail::same("SELECT * FROM account WHERE Name = $1");
constexpr Statement ById = detail::same("SELECT * FROM account WHERE ID = $1");
// The second text is PostgreSQL's: COLLATE "C" sorts by byte value whatever the locale of the
// database. ID settles the order of accounts with equal names.
constexpr Statement AllRows{"SELECT ID, Name, Balance, Currency FROM account ORDER BY Name, ID",
                            "SELECT ID, Name, Balance, Currency FROM account ORDER BY Name COLLATE \"C\", ID"};
constexpr Statement Matching{
    "SELECT ID, Name, Balance, Currency FROM account WHERE ascii_fold(Name) LIKE ascii_fold($1) ORDER BY Name, ID",
    "SELECT ID, Name, Balance, Currency FROM account WHERE ascii_fold(Name) LIKE ascii_fold($1) ESCAPE '' ORDER BY "
    "Name COLLATE \"C\", "
    "ID"};

// The calls below name CAccountFactory explicitly because the overrides hide the base's methods of
// the same name; a plain load(Name) would call itself without end.
class CAccountFactoryObject final : public CAccountFactory,
                                    public scaffa::IDataObjectFactory,
                                    public scaffa::IKeyedListFactory {
public:
    std::shared_ptr<scaffa::IDataObject> makenew() override { return CAccountFactory::makeNew(); }
    std::shared_ptr<scaffa::IDataObject> load(const std::string& Name) override { return CAccountFactory::load(Name); }
    std::shared_ptr<scaffa::IDataObject> loadByID(int32_t ID) override { return CAccountFactory::loadByID(ID); }
    std::shared_ptr<scaffa::IKeyedLists> all() override { return CAccountFactory::all(); }
    std::shared_ptr<scaffa::IKeyedLists> search(const std::string& criterion) override {
        return CAccountFactory::search(criterion);
    }
    void validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) override {
        CAccountFactory::validationErrorDisplay(value);
    }
};

} // namespace

std::shared_ptr<CAccountFactory> createAccountFactory() {
    return std::make_shared<CAccountFactoryObject>();
}

std::shared_ptr<cAccount> CAccountFactory::makeNew() {
    // Not wrapped in trapLoad as loadDetails is, so a failure here reaches the caller as it was
    // raised.
    auto rs = detail::openRecordset(NewRow, {});
    auto entity = createAccount();
    if (validationErrorDisplay_) entity->validationErrorDisplay(validationErrorDisplay_);
    entity->initialise(platform::libraryKey, std::move(rs));
    return entity;
}

std::shared_ptr<cAccount> CAccountFactory::load(const std::string& pName) {
    return loadDetails(false, dbaccess::Value(pName));
}

std::shared_ptr<cAccount> CAccountFactory::loadByID(int32_t id) {
    return loadDetails(true, dbaccess::Value(id));
}

std::shared_ptr<cAccount> CAccountFactory::loadDetails(bool byId, const dbaccess::Value& value) {
    // marker is set before each stage so that the error text tells how far the load came: 200 for
    // opening the recordset, 300 for reading it and filling the entity.
    return detail::trapLoad("Ledgerly.caccountFactory::loadDetails(fail=", [&](int32_t& marker) {
        std::shared_ptr<cAccount> result;
        marker = 200;
        auto rs = detail::openRecordset(byId ? ById : ByName, {value});
        marker = 300;
        // Returns the still empty pointer rather than nullptr, since both returns of the lambda
        // must have the same type.
        if (rs->Eof()) return result;
        result = createAccount();
        if (validationErrorDisplay_) result->validationErrorDisplay(validationErrorDisplay_);
        result->initialise(platform::libraryKey, std::move(rs));
        return result;
    });
}

std::shared_ptr<CAccountSummaries> CAccountFactory::all() {
    return search("");
}

std::shared_ptr<CAccountSummaries> CAccountFactory::search(const std::string& criterion) {
    auto rs = criterion.empty() ? detail::openRecordset(AllRows, {}, dbaccess::adOpenStatic, dbaccess::adLockReadOnly)
                                : detail::openRecordset(Matching, {dbaccess::Value(criterion)}, dbaccess::adOpenStatic,
                                                        dbaccess::adLockReadOnly);
    auto list = createAccountSummaries();
    for (; !rs->Eof(); rs->MoveNext()) {
        // Each record needs a summary of its own, because a summary's fields accept only one
        // write.
        auto row = createAccountSummary(platform::libraryKey);
        row->id(platform::libraryKey, static_cast<int32_t>(rs->Fields("ID").Value().asInteger()));
        row->name(platform::libraryKey, platform::Trim(rs->Fields("Name").Value().asText()));
        // The column holds the balance as an integer in ten-thousandths: 12345600 becomes 1234.56.
        row->balance(platform::libraryKey, platform::Currency::fromScaled(rs->Fields("Balance").Value().asInteger()));
        row->currencyCode(platform::libraryKey, rs->Fields("Currency").Value().asText());
        list->add(row);
    }
    return list;
}

void CAccountFactory::validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) {
    // Entities already handed out keep the display they were given. After a null, later entities
    // are given none.
    validationErrorDisplay_ = value;
}

} // namespace ledgerly
