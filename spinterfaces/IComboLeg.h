// One leg of a combination contract as providers fill and read it; the Exchange setter upper-cases.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/ContractEnums.h"
#include "spinterfaces/OrderEnums.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IComboLeg : public virtual platform::Object {
public:
    virtual OrderActions Action() const = 0;
    virtual void Action(OrderActions value) = 0;
    virtual int32_t ContractID() const = 0;
    virtual void ContractID(int32_t value) = 0;
    virtual std::string Exchange() const = 0;
    virtual void Exchange(const std::string& value) = 0;
    virtual void OpenClose(LegOpenClose value) = 0;
    virtual LegOpenClose OpenClose() const = 0;
    virtual int32_t Ratio() const = 0;
    virtual void Ratio(int32_t value) = 0;
    virtual std::shared_ptr<IComboLeg> Clone() const = 0;
    virtual std::string ToString() const = 0;
};

} // namespace korvanesp
