// The pattern every stored record of the trading data objects follows: one row of a row set, owned from
// initialise until an applied deletion; setters validate as they write, ApplyEdit saves or deletes,
// CancelEdit undoes, and each change of state is raised as evDirty, evClean, evDeleted, evInvalid or
// evValid and then handed to the event proxy, once a client has asked for one. A derived entity adds only
// its columns and rules. Made by its factory; one thread.
//
// After an applied deletion the entity holds no row: its column properties raise 91, the flags still
// answer. A failed save (a broken rule: 445; another writer's change: the layer's conflict) keeps the
// edits and the flags.
#pragma once
#include "dataobjects/framework/CDataObjectEventProxy.h"
#include "dataobjects/framework/IDataObject.h"
#include "dataobjects/framework/cBrokenRules.h"
#include "dbaccess/Recordset.h"
#include "platform/Event.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ledgerly {

class EntityBase : public scaffa::IDataObject, public std::enable_shared_from_this<EntityBase> {
public:
    ~EntityBase() override;
    EntityBase(const EntityBase&) = delete;
    EntityBase& operator=(const EntityBase&) = delete;

    void CancelEdit() override;
    // Marks the row for deletion at the next ApplyEdit; writes nothing.
    void Delete() override;
    void ApplyEdit() override;
    bool IsValid() const;
    bool IsDeleted() const override { return isDeleted_; }
    bool IsNew() const override { return isNew_; }
    bool IsDirty() const { return isDirty_; }
    // Shows the rules already broken on the display at once.
    void validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value) override;

    bool isValid() const override { return IsValid(); }
    bool isDirty() const override { return IsDirty(); }
    std::shared_ptr<scaffa::CDataObjectEventProxy> eventProxy() override;

    platform::Event<> evDirty;
    platform::Event<> evClean;
    platform::Event<> evDeleted;
    platform::Event<> evInvalid;
    platform::Event<> evValid;

    // library-only: binds the row set the factory opened; adds a new row when it holds none.
    void initialise(platform::LibraryKey, std::shared_ptr<dbaccess::Recordset> recordset);

protected:
    explicit EntityBase(std::string_view className);

    // The defined sizes of the columns with length rules, read when the row set is bound.
    virtual void readDefinedSizes() = 0;
    // Breaks every rule an empty row violates, in the entity's rule order.
    virtual void breakNewRecordRules() = 0;
    // Gives a freshly added row its starting values, before its rules are broken; they do not make the
    // entity dirty.
    virtual void initialiseNewRow() {}
    // Drops objects built from columns, when CancelEdit has restored the row.
    virtual void dropCaches() {}

    bool setRuleBroken(int32_t errorNumber, bool broken);
    // Replaces the row set (IAccount.load) and reads the defined sizes again; flags, rules and caches stay.
    void rebind(std::shared_ptr<dbaccess::Recordset> recordset);
    void setDirty();

    // The row's columns; without a row (after an applied deletion) these raise 91 with member as source.
    dbaccess::Value column(std::string_view name, const char* member) const;
    void write(std::string_view name, dbaccess::Value value, const char* member);
    int32_t definedSize(std::string_view name) const;
    dbaccess::Recordset& row(const char* member) const;

    // Typed reads: a null raises 94, except where a replacement is given.
    std::string trimmedText(std::string_view name, const char* member) const;
    std::string textOr(std::string_view name, const char* member, std::string_view ifNull) const;
    int32_t integer(std::string_view name, const char* member) const;
    int32_t integerOr(std::string_view name, const char* member, int32_t ifNull) const;

private:
    void setClean();
    void onBrokenRule();
    void onNoBrokenRules();

    std::string className_;
    std::shared_ptr<dbaccess::Recordset> recordset_;
    bool isNew_ = false;
    bool isDeleted_ = false;
    bool isDirty_ = false;
    std::shared_ptr<scaffa::cBrokenRules> objvalid_;
    std::shared_ptr<scaffa::CDataObjectEventProxy> eventProxy_;
    platform::Connection brokenRuleConnection_;
    platform::Connection noBrokenRulesConnection_;
};

} // namespace ledgerly
