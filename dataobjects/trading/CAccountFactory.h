// Makes, loads and lists accounts. The object createAccountFactory() returns also plays
// scaffa::IDataObjectFactory and scaffa::IKeyedListFactory (reached by dynamic_pointer_cast), which hand
// out the same entities and lists through the generic types. Names and criteria are bound to the
// statements, never written into them; a criterion's % and _ stay wildcards and letters match in either
// ASCII case. The display set here is given to every entity made or loaded afterwards, before its row is
// bound, so that it also sees a new row's broken rule. One thread.
#pragma once
#include "dataobjects/framework/IValidationErrorDisplay.h"
#include "dataobjects/trading/CAccountSummaries.h"
#include "dataobjects/trading/cAccount.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class CAccountFactory : public virtual platform::Object {
public:
    std::shared_ptr<cAccount> makeNew();
    // The account of exactly this name, or none. A failure of the database raises 0x80042905 from
    // "Ledgerly.caccountFactory::loadDetails(fail=<marker>)".
    std::shared_ptr<cAccount> load(const std::string& pName);
    std::shared_ptr<cAccount> loadByID(int32_t id);
    // Every account, by name.
    std::shared_ptr<CAccountSummaries> all();
    // The accounts whose names match criterion as a LIKE pattern, by name; "" gives all.
    std::shared_ptr<CAccountSummaries> search(const std::string& criterion);
    void validationErrorDisplay(const std::shared_ptr<scaffa::IValidationErrorDisplay>& value);

protected:
    CAccountFactory() = default;

private:
    std::shared_ptr<cAccount> loadDetails(bool byId, const dbaccess::Value& value);

    std::shared_ptr<scaffa::IValidationErrorDisplay> validationErrorDisplay_;
};

std::shared_ptr<CAccountFactory> createAccountFactory();

} // namespace ledgerly
