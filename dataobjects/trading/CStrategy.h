// A record of a trading-strategy component (IStrategyManagement) made by prog id: name, prog id, description and the
// component's default parameters, table strategy. Rules 10030, 10031, 10032, 10033: name 1 to the defined size of the
// name column, prog id 1 to the defined size of progID, prog id in the form <component>.<class> without
// spaces, and a registered component with the interface. See ComponentRecord.h; made and loaded by
// CStrategyFactory. One thread.
#pragma once
#include "dataobjects/trading/ComponentRecord.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class CStrategy : public ComponentRecord {
public:
    // library-only
    explicit CStrategy(platform::Passkey<CStrategy>);

private:
    friend std::shared_ptr<CStrategy> createStrategy(platform::LibraryKey);
    static platform::Passkey<CStrategy> key() { return {}; }

    bool offersInterface(platform::Object& made) const override;
    std::shared_ptr<knobbox::Parameters> defaultsOf(const std::shared_ptr<platform::Object>& made) const override;
};

// library-only: a record without a row, for its factory to initialise.
std::shared_ptr<CStrategy> createStrategy(platform::LibraryKey);

} // namespace ledgerly
