// The fixed table of instrument categories (1 "STK", 2 "FUT", 3 "OPT", 4 "CASH", 5 "FOP", 6 "IND"),
// built in, answering lookups both ways and handing the table out as a list for a picker. Names compare
// exactly; an unknown name or any other table gives 0, an unknown key or any other table "". Made by
// createMappedIdentifierFactory(); unchanged once made, so one may serve every thread.
#pragma once
#include "dataobjects/trading/CMappedIdentifiers.h"
#include "dataobjects/trading/MappedIdentifierEnums.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ledgerly {

class CMappedIdentifierFactory : public platform::Object {
public:
    explicit CMappedIdentifierFactory(platform::Passkey<CMappedIdentifierFactory>);

    // A new list of the table's entries in table order (ids headed "Id" at 25 %, names "Category" at
    // 75 %); none for any other table.
    std::shared_ptr<CMappedIdentifiers> identifierList(MappedIdentifierTypes identifierType) const;
    int32_t keyFromName(MappedIdentifierTypes identifierType, std::string_view name) const;
    std::string nameFromKey(MappedIdentifierTypes identifierType, int32_t key) const;

private:
    static platform::Passkey<CMappedIdentifierFactory> key() { return {}; }
    friend std::shared_ptr<CMappedIdentifierFactory> createMappedIdentifierFactory();

    std::array<std::string, 6> names_;
    std::array<int32_t, 6> keys_{};
};

std::shared_ptr<CMappedIdentifierFactory> createMappedIdentifierFactory();

} // namespace ledgerly
