/*
 * Gives access to the strategy table in two forms. Full records come from makeNew() or, by name or
 * ID, from loadDetails(), and each takes over the recordset it was opened with. Pickers get a list
 * from search(), whose rows hold copies of ID and name and keep no tie to the recordset. The error
 * display held by the factory is passed to full records only.
 */
#include "dataobjects/trading/CStrategyFactory.h"

#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IKeyedListFactory.h"
#include "dataobjects/trading/EntitySupport.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"

namespace ledgerly {

namespace {

using detail::Statement;

// Selects no rows on purpose: the empty recordset still describes the columns of the table for a
// new record.
constexpr Statement NewRow = detail::same("SELECT * FROM strategy WHERE 1=0");
constexpr Statement ByName = detail::same("SELECT * FROM strategy WHERE Name = $1");
constexpr Statement ById = detail::same("SELECT * FROM strategy WHERE ID = $1");
constexpr Statement AllRows{"SELECT ID, Name FROM strategy ORDER BY Name, ID",
                            "SELECT ID, Name FROM strategy ORDER BY Name COLLATE \"C\", ID"};
// $1 is used as the LIKE pattern as it stands, with no wildcards added, so a caller who wants a
// partial match must put % in the criterion.
constexpr Statement Matching{
    "SELECT ID, Name FROM strategy WHERE ascii_fold(Name) LIKE ascii_fold($1) ORDER BY Name, ID",
    "SELECT ID, Name FROM strategy WHERE ascii_fold(Name) LIKE ascii_fold($1) ESCAPE '' ORDER BY Name COLLATE \"C\", "
    "ID"};

class CStrategyFactoryObject final : public CStrategyFactory,
                                     public scaffa::IDataObjectFactory,
                                     public scaffa::IKeyedListFactory {
public:
    // The typed methods are called with their class name because, for load() and others of the
    // same name, a plain call would find the override itself and recurse without end.
    std::shared_ptr<scaffa::IDataObject> makenew() override { return CStrategyFactory::makeNew(); }
    std::shared_ptr<scaffa::IDataObject> load(const std::string& Name) override { return CStrategyFactory::load(Name); }
    std::shared_ptr<scaffa::IDataObject> loadByID(int32_t ID) override { return CStrategyFactory::loadByID(ID); }
    std::shared_ptr<scaffa::IKeyedLists> all() override { return CStrategyFactory::all(); }
    std::shared_ptr<scaffa::IKeyedLists> search(const std::string& criterion) override {
        return CStrategyFactory::search(criterion);
    }
    void validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) override {
        CStrategyFactory::validationErrorDisplay(value);
    }
};

} // namespace

std::shared_ptr<CStrategyFactory> createStrategyFactory() {
    return std::make_shared<CStrategyFactoryObject>();
}

std::shared_ptr<CStrategy> CStrategyFactory::makeNew() {
    auto rs = detail::openRecordset(NewRow, {});
    auto entity = createStrategy(platform::libraryKey);
    // The display is attached before initialise(), so it is already in place when the record takes
    // its row; loadDetails() keeps the same order.
    if (validationErrorDisplay_) entity->validationErrorDisplay(validationErrorDisplay_);
    entity->initialise(platform::libraryKey, std::move(rs));
    return entity;
}

std::shared_ptr<CStrategy> CStrategyFactory::load(const std::string& pName) {
    return loadDetails(false, dbaccess::Value(pName));
}

std::shared_ptr<CStrategy> CStrategyFactory::loadByID(int32_t id) {
    return loadDetails(true, dbaccess::Value(id));
}

std::shared_ptr<CStrategy> CStrategyFactory::loadDetails(bool byId, const dbaccess::Value& value) {
    return detail::trapLoad("Ledgerly.CstrategyFactory::loadDetails(fail=", [&](int32_t& marker) {
        std::shared_ptr<CStrategy> result;
        marker = 200;
        auto rs = detail::openRecordset(byId ? ById : ByName, {value});
        marker = 300;
        // An unknown name or ID is not an error here: the caller gets a null pointer and must test
        // for it.
        if (rs->Eof()) return result;
        result = createStrategy(platform::libraryKey);
        if (validationErrorDisplay_) result->validationErrorDisplay(validationErrorDisplay_);
        result->initialise(platform::libraryKey, std::move(rs));
        return result;
    });
}

std::shared_ptr<CStrategySummaries> CStrategyFactory::all() {
    return search("");
}

std::shared_ptr<CStrategySummaries> CStrategyFactory::search(const std::string& criterion) {
    // An empty criterion selects the statement without a parameter. The cursor is static and
    // read-only because the rows are only copied out, while the recordsets given to records are
    // opened with the default modes.
    auto rs = criterion.empty() ? detail::openRecordset(AllRows, {}, dbaccess::adOpenStatic, dbaccess::adLockReadOnly)
                                : detail::openRecordset(Matching, {dbaccess::Value(criterion)}, dbaccess::adOpenStatic,
                                                        dbaccess::adLockReadOnly);
    auto list = createStrategySummaries();
    for (; !rs->Eof(); rs->MoveNext()) {
        auto row = createStrategySummary(platform::libraryKey);
        row->id(platform::libraryKey, static_cast<int32_t>(rs->Fields("ID").Value().asInteger()));
        // Names are trimmed here, so the list shows them without the padding a column may hold.
        row->name(platform::libraryKey, platform::Trim(rs->Fields("Name").Value().asText()));
        list->add(row);
    }
    return list;
}

// Records that already exist are not touched; the value is read when the next record is made or
// loaded.
void CStrategyFactory::validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) {
    validationErrorDisplay_ = value;
}

} // namespace ledgerly
