/*
 * Makes strategy instances and lists them, reading the view vStrategyInstances. A new or loaded
 * entity is built the same way: open a recordset, make an empty entity, give it the error display
 * if there is one, then hand it the recordset through initialise. Listing is separate and lighter:
 * it reads ids and names only and fills summary rows, not entities. The concrete class at the top
 * lets the framework's interfaces reach the same typed methods.
 */
#include "dataobjects/trading/CStrategyInstanceFactory.h"

#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IKeyedListFactory.h"
#include "dataobjects/trading/EntitySupport.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"

namespace ledgerly {

namespace {

using detail::Statement;

// The condition is false for every row, so the result has the view's columns and no record: the
// starting point for a new entity.
constexpr Statement NewRow = detail::same("SELECT * FROM vStrategyInstances WHERE 1=0");
constexpr Statement ByName = detail::same("SELECT * FROM vStrategyInstances WHERE Name = $1");
constexpr Statement ById = detail::same("SELECT * FROM vStrategyInstances WHERE ID = $1");
// ID settles the order of equal names. COLLATE "C" in the second text sorts by character code, so
// "Zeta" comes before "alpha".
constexpr Statement AllRows{"SELECT ID, Name FROM vStrategyInstances ORDER BY Name, ID",
                            "SELECT ID, Name FROM vStrategyInstances ORDER BY Name COLLATE \"C\", ID"};
// The criterion is a LIKE pattern and no wildcard is added to it: "Tr%" finds the names that begin
// with Tr, "Tr" alone finds no longer name. Both sides pass through ascii_fold, so they are
// compared in the same form.
constexpr Statement Matching{
    "SELECT ID, Name FROM vStrategyInstances WHERE ascii_fold(Name) LIKE ascii_fold($1) ORDER BY Name, ID",
    "SELECT ID, Name FROM vStrategyInstances WHERE ascii_fold(Name) LIKE ascii_fold($1) ESCAPE '' ORDER BY Name "
    "COLLATE \"C\", "
    "ID"};

// Forwards the framework's calls to the typed factory. The class prefix on each call is needed
// where the names match: a plain load(Name) would find this override again and recurse without
// end.
class CStrategyInstanceFactoryObject final : public CStrategyInstanceFactory,
                                             public scaffa::IDataObjectFactory,
                                             public scaffa::IKeyedListFactory {
public:
    std::shared_ptr<scaffa::IDataObject> makenew() override { return CStrategyInstanceFactory::makeNew(); }
    std::shared_ptr<scaffa::IDataObject> load(const std::string& Name) override {
        return CStrategyInstanceFactory::load(Name);
    }
    std::shared_ptr<scaffa::IDataObject> loadByID(int32_t ID) override {
        return CStrategyInstanceFactory::loadByID(ID);
    }
    std::shared_ptr<scaffa::IKeyedLists> all() override { return CStrategyInstanceFactory::all(); }
    std::shared_ptr<scaffa::IKeyedLists> search(const std::string& criterion) override {
        return CStrategyInstanceFactory::search(criterion);
    }
    void validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) override {
        CStrategyInstanceFactory::validationErrorDisplay(value);
    }
};

} // namespace

// The class is local to this source, so a caller who needs a framework interface gets it by a
// dynamic cast of the returned pointer.
std::shared_ptr<CStrategyInstanceFactory> createStrategyInstanceFactory() {
    return std::make_shared<CStrategyInstanceFactoryObject>();
}

std::shared_ptr<CStrategyInstance> CStrategyInstanceFactory::makeNew() {
    auto rs = detail::openRecordset(NewRow, {});
    auto entity = createStrategyInstance(platform::libraryKey);
    // Must come before initialise, so that the display is in place while the entity takes its row.
    if (validationErrorDisplay_) entity->validationErrorDisplay(validationErrorDisplay_);
    entity->initialise(platform::libraryKey, std::move(rs));
    return entity;
}

std::shared_ptr<CStrategyInstance> CStrategyInstanceFactory::load(const std::string& pName) {
    return loadDetails(false, dbaccess::Value(pName));
}

std::shared_ptr<CStrategyInstance> CStrategyInstanceFactory::loadByID(int32_t id) {
    return loadDetails(true, dbaccess::Value(id));
}

// The value must fit the flag: an id with true, a name with false, as either statement has just
// the one parameter. No matching record gives a null pointer, not an error. The marker records how
// far the load got: 200 while the recordset is opened, 300 from the Eof test onwards.
std::shared_ptr<CStrategyInstance> CStrategyInstanceFactory::loadDetails(bool byId, const dbaccess::Value& value) {
    return detail::trapLoad("Ledgerly.CStrategyInstanceFactory::loadDetails(fail=", [&](int32_t& marker) {
        std::shared_ptr<CStrategyInstance> result;
        marker = 200;
        auto rs = detail::openRecordset(byId ? ById : ByName, {value});
        marker = 300;
        if (rs->Eof()) return result;
        result = createStrategyInstance(platform::libraryKey);
        if (validationErrorDisplay_) result->validationErrorDisplay(validationErrorDisplay_);
        result->initialise(platform::libraryKey, std::move(rs));
        return result;
    });
}

std::shared_ptr<CStrategyInstanceSumms> CStrategyInstanceFactory::all() {
    return search("");
}

std::shared_ptr<CStrategyInstanceSumms> CStrategyInstanceFactory::search(const std::string& criterion) {
    auto rs = criterion.empty() ? detail::openRecordset(AllRows, {}, dbaccess::adOpenStatic, dbaccess::adLockReadOnly)
                                : detail::openRecordset(Matching, {dbaccess::Value(criterion)}, dbaccess::adOpenStatic,
                                                        dbaccess::adLockReadOnly);
    // No match leaves this list empty; the caller does not get null. Each record needs a row of
    // its own, filled before it is added, because id and name go through set-once setters.
    auto list = createStrategyInstanceSumms();
    for (; !rs->Eof(); rs->MoveNext()) {
        auto row = createStrategyInstanceSummary(platform::libraryKey);
        row->id(platform::libraryKey, static_cast<int32_t>(rs->Fields("ID").Value().asInteger()));
        row->name(platform::libraryKey, platform::Trim(rs->Fields("Name").Value().asText()));
        list->add(row);
    }
    return list;
}

// Applies to entities made or loaded from now on; those already handed out are not touched. After
// a null value, new ones get no display from here.
void CStrategyInstanceFactory::validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) {
    validationErrorDisplay_ = value;
}

} // namespace ledgerly
