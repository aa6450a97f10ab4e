/*
 * Creates, loads and lists money manager records. makeNew() and loadDetails() open a recordset,
 * make a record, attach the factory's error display if one is set, and hand the recordset over in
 * initialise(). load() and loadByID() differ only in the statement and value they choose. search()
 * instead copies ids and names into a list of light rows, and all() goes through it.
 */
#include "dataobjects/trading/CMoneyMgrFactory.h"

#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IKeyedListFactory.h"
#include "dataobjects/trading/EntitySupport.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"

namespace ledgerly {

namespace {

using detail::Statement;

// The condition is never true, so the result has the table's columns but no rows, which is what a
// new record starts from.
constexpr Statement NewRow = detail::same("SELECT * FROM moneyManager WHERE 1=0");
constexpr Statement ByName = detail::same("SELECT * FROM moneyManager WHERE Name = $1");
constexpr Statement ById = detail::same("SELECT * FROM moneyManager WHERE ID = $1");
// The ID settles the order of equal names. COLLATE "C" in the second text makes PostgreSQL sort by
// byte values, so "Zeta" comes before "alpha".
constexpr Statement AllRows{"SELECT ID, Name FROM moneyManager ORDER BY Name, ID",
                            "SELECT ID, Name FROM moneyManager ORDER BY Name COLLATE \"C\", ID"};
// Both sides are folded, so differences that ascii_fold removes do not affect the match. The
// criterion is the whole LIKE pattern: "Fix" has to match the full name, while "Fix%" finds names
// that begin with it.
constexpr Statement Matching{
    "SELECT ID, Name FROM moneyManager WHERE ascii_fold(Name) LIKE ascii_fold($1) ORDER BY Name, ID",
    "SELECT ID, Name FROM moneyManager WHERE ascii_fold(Name) LIKE ascii_fold($1) ESCAPE '' ORDER BY Name COLLATE "
    "\"C\", "
    "ID"};

// The interfaces return base pointers, and shared_ptr return types cannot vary in an override, so
// each call is forwarded to the typed method.
class CMoneyMgrFactoryObject final : public CMoneyMgrFactory,
                                     public scaffa::IDataObjectFactory,
                                     public scaffa::IKeyedListFactory {
public:
    std::shared_ptr<scaffa::IDataObject> makenew() override { return CMoneyMgrFactory::makeNew(); }
    std::shared_ptr<scaffa::IDataObject> load(const std::string& Name) override { return CMoneyMgrFactory::load(Name); }
    std::shared_ptr<scaffa::IDataObject> loadByID(int32_t ID) override { return CMoneyMgrFactory::loadByID(ID); }
    std::shared_ptr<scaffa::IKeyedLists> all() override { return CMoneyMgrFactory::all(); }
    std::shared_ptr<scaffa::IKeyedLists> search(const std::string& criterion) override {
        return CMoneyMgrFactory::search(criterion);
    }
    void validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) override {
        CMoneyMgrFactory::validationErrorDisplay(value);
    }
};

} // namespace

std::shared_ptr<CMoneyMgrFactory> createMoneyMgrFactory() {
    return std::make_shared<CMoneyMgrFactoryObject>();
}

std::shared_ptr<CMoneyMgr> CMoneyMgrFactory::makeNew() {
    auto rs = detail::openRecordset(NewRow, {});
    auto entity = createMoneyMgr(platform::libraryKey);
    if (validationErrorDisplay_) entity->validationErrorDisplay(validationErrorDisplay_);
    entity->initialise(platform::libraryKey, std::move(rs));
    return entity;
}

std::shared_ptr<CMoneyMgr> CMoneyMgrFactory::load(const std::string& pName) {
    return loadDetails(false, dbaccess::Value(pName));
}

std::shared_ptr<CMoneyMgr> CMoneyMgrFactory::loadByID(int32_t id) {
    return loadDetails(true, dbaccess::Value(id));
}

std::shared_ptr<CMoneyMgr> CMoneyMgrFactory::loadDetails(bool byId, const dbaccess::Value& value) {
    // marker is passed by reference, so trapLoad still holds the step reached when the body
    // throws: 200 for the query, 300 for filling the record.
    return detail::trapLoad("Ledgerly.cmoneyMgrFactory::loadDetails(fail=", [&](int32_t& marker) {
        std::shared_ptr<CMoneyMgr> result;
        marker = 200;
        auto rs = detail::openRecordset(byId ? ById : ByName, {value});
        marker = 300;
        if (rs->Eof()) return result;
        result = createMoneyMgr(platform::libraryKey);
        if (validationErrorDisplay_) result->validationErrorDisplay(validationErrorDisplay_);
        result->initialise(platform::libraryKey, std::move(rs));
        return result;
    });
}

std::shared_ptr<CMoneyMgrSumms> CMoneyMgrFactory::all() {
    return search("");
}

std::shared_ptr<CMoneyMgrSumms> CMoneyMgrFactory::search(const std::string& criterion) {
    auto rs = criterion.empty() ? detail::openRecordset(AllRows, {}, dbaccess::adOpenStatic, dbaccess::adLockReadOnly)
                                : detail::openRecordset(Matching, {dbaccess::Value(criterion)}, dbaccess::adOpenStatic,
                                                        dbaccess::adLockReadOnly);
    auto list = createMoneyMgrSumms();
    for (; !rs->Eof(); rs->MoveNext()) {
        auto row = createMoneyMgrSummary(platform::libraryKey);
        row->id(platform::libraryKey, static_cast<int32_t>(rs->Fields("ID").Value().asInteger()));
        row->name(platform::libraryKey, platform::Trim(rs->Fields("Name").Value().asText()));
        list->add(row);
    }
    return list;
}

// Reaches only records made or loaded after this call; with a null value, later records get no
// display from the factory.
void CMoneyMgrFactory::validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) {
    validationErrorDisplay_ = value;
}

} // namespace ledgerly
