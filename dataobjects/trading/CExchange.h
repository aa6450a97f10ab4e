// An exchange as the information base stores it: a name (rule 10000: 1 to the defined size of the Name
// column, 20 characters) and notes. An entity of the pattern of EntityBase.h, made and loaded by
// CExchangeFactory; one thread.
#pragma once
#include "dataobjects/trading/EntityBase.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class CExchange : public EntityBase {
public:
    int32_t id() const;
    // Without leading and trailing spaces.
    std::string name() const;
    // Stores the first defined-size characters, also when the rule breaks.
    void name(const std::string& value);
    std::string notes() const;
    void notes(const std::string& value);

    int32_t ID() const override { return id(); }
    std::string Name() const override { return name(); }
    void Name(const std::string& value) override { name(value); }

    // library-only
    explicit CExchange(platform::Passkey<CExchange>);

private:
    friend std::shared_ptr<CExchange> createExchange(platform::LibraryKey);
    static platform::Passkey<CExchange> key() { return {}; }

    void readDefinedSizes() override;
    void breakNewRecordRules() override;

    int32_t maxNameLength_ = 0;
};

// library-only: an exchange without a row, for its factory to initialise.
std::shared_ptr<CExchange> createExchange(platform::LibraryKey);

} // namespace ledgerly
