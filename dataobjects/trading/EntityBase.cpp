/*
 * Carries a single-row entity through its edit cycle. initialise binds the row set and turns an
 * empty one into a new row with its rules broken; derived setters then write columns, report rules
 * through setRuleBroken and call setDirty. ApplyEdit and CancelEdit both end in setClean, which
 * resets the dirty flag and the rules. Changes in the rule collection come back through two
 * connections made in the constructor and leave as the entity's own events, followed by the
 * proxy's.
 */
#include "dataobjects/trading/EntityBase.h"

#include "dataobjects/trading/CValidationError.h"
#include "dataobjects/trading/EntitySupport.h"
#include "platform/Error.h"
#include "platform/Text.h"

namespace ledgerly {

EntityBase::EntityBase(std::string_view className) : className_(className), objvalid_(scaffa::createBrokenRules()) {
    // Both handlers capture this, so the connections are kept as members and must not outlive the
    // entity.
    brokenRuleConnection_ = objvalid_->evBrokenRule.connect([this](int32_t) { onBrokenRule(); });
    noBrokenRulesConnection_ = objvalid_->evNoBrokenRules.connect([this] { onNoBrokenRules(); });
}

EntityBase::~EntityBase() = default;

void EntityBase::initialise(platform::LibraryKey, std::shared_ptr<dbaccess::Recordset> recordset) {
    // Bound first, because readDefinedSizes and the new-row hooks reach the columns through row().
    recordset_ = std::move(recordset);
    readDefinedSizes();
    if (recordset_->Eof()) {
        recordset_->AddNew();
        initialiseNewRow();
        isNew_ = true;
        breakNewRecordRules();
    }
}

void EntityBase::rebind(std::shared_ptr<dbaccess::Recordset> recordset) {
    recordset_ = std::move(recordset);
    readDefinedSizes();
}

dbaccess::Recordset& EntityBase::row(const char* member) const {
    if (!recordset_) detail::raiseNoObject(className_, member);
    return *recordset_;
}

dbaccess::Value EntityBase::column(std::string_view name, const char* member) const {
    return row(member).Fields(name).Value();
}

void EntityBase::write(std::string_view name, dbaccess::Value value, const char* member) {
    row(member).Fields(name).Value(std::move(value));
}

int32_t EntityBase::definedSize(std::string_view name) const {
    return row("initialise").Fields(name).DefinedSize();
}

std::string EntityBase::trimmedText(std::string_view name, const char* member) const {
    return platform::Trim(column(name, member).asText());
}

// Unlike trimmedText, this keeps leading and trailing spaces, and the replacement is returned only
// for null, not for an empty text.
std::string EntityBase::textOr(std::string_view name, const char* member, std::string_view ifNull) const {
    const dbaccess::Value v = column(name, member);
    return v.isNull() ? std::string(ifNull) : v.asText();
}

int32_t EntityBase::integer(std::string_view name, const char* member) const {
    return static_cast<int32_t>(column(name, member).asInteger());
}

int32_t EntityBase::integerOr(std::string_view name, const char* member, int32_t ifNull) const {
    const dbaccess::Value v = column(name, member);
    return v.isNull() ? ifNull : static_cast<int32_t>(v.asInteger());
}

bool EntityBase::setRuleBroken(int32_t errorNumber, bool broken) {
    return objvalid_->ruleBroken(createValidationError(errorNumber), broken);
}

void EntityBase::onBrokenRule() {
    evInvalid();
    if (eventProxy_) eventProxy_->invalid();
}

void EntityBase::onNoBrokenRules() {
    evValid();
    if (eventProxy_) eventProxy_->valid();
}

void EntityBase::setDirty() {
    // Only the first change since the last setClean raises evDirty. The flag is set before the
    // event, so a handler that changes another column does not raise it again.
    if (isDirty_) return;
    isDirty_ = true;
    evDirty();
    if (eventProxy_) eventProxy_->dirty();
}

void EntityBase::setClean() {
    isDirty_ = false;
    evClean();
    if (eventProxy_) eventProxy_->clean();
    objvalid_->clear();
    // Clearing the rules would make an unsaved new row look valid, so its starting rules are
    // broken again.
    if (isNew_) breakNewRecordRules();
}

bool EntityBase::IsValid() const {
    return objvalid_->count() == 0;
}

void EntityBase::validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) {
    // Holds the entity alive until the call ends, even if a display or handler releases the last
    // outside reference.
    auto self = shared_from_this();
    objvalid_->errorDisplay(value);
}

std::shared_ptr<scaffa::CDataObjectEventProxy> EntityBase::eventProxy() {
    if (!eventProxy_) eventProxy_ = scaffa::createDataObjectEventProxy();
    return eventProxy_;
}

void EntityBase::Delete() {
    isDeleted_ = true;
}

void EntityBase::ApplyEdit() {
    auto self = shared_from_this();
    // Deletion goes first and skips the rule check, so an entity with broken rules can still be
    // deleted. isDeleted_ stays true afterwards, and with the row set released a second ApplyEdit
    // raises 91.
    if (isDeleted_) {
        dbaccess::Recordset& rs = row("ApplyEdit");
        rs.Delete(dbaccess::adAffectCurrent);
        rs.Update();
        recordset_.reset();
        evDeleted();
        if (eventProxy_) eventProxy_->deleted();
    } else if (isDirty_ || isNew_) {
        if (!IsValid()) {
            // The rules that stop the save, so that a program need not show them to learn which they are.
            std::string why = "Broken rules: ";
            // Empty before the first rule and "; " afterwards: rules 3 and 7 give "Broken rules: 3
            // <description>; 7 <description>".
            const char* separator = "";
            for (const auto& rule : objvalid_->rules()) {
                why += separator + std::to_string(rule->errorNumber()) + " " + rule->errorDescription();
                separator = "; ";
            }
            detail::raiseNotSupported(why);
        }
        row("ApplyEdit").Update();
        // Must be reset before setClean, which would otherwise break the new-record rules on a row
        // just saved. If Update throws, this line is not reached and the entity stays new.
        isNew_ = false;
    }
    // Reached with nothing to save as well, so evClean is raised even when the entity was neither
    // dirty nor new.
    setClean();
}

void EntityBase::CancelEdit() {
    auto self = shared_from_this();
    dbaccess::Recordset& rs = row("CancelEdit");
    rs.CancelUpdate();
    dropCaches();
    isDeleted_ = false;
    // Cancelling an added row leaves the set empty, so a fresh one is added and the entity is new
    // again. An existing row is still current and is kept.
    if (rs.Eof()) {
        rs.AddNew();
        initialiseNewRow();
        isNew_ = true;
        breakNewRecordRules();
    }
    setClean();
}

} // namespace ledgerly
