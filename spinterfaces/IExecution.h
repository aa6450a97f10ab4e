// One fill report as providers fill it. Executions are made blank by the registry (NewExecution); the
// ContractSpecifier write accepts only a specifier of the library's own making.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "spinterfaces/OrderEnums.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

// Carries the facts of one fill from an order submitter to the library. A provider obtains the
// object through ICommonServiceConsumer::NewExecution, sets its fields and hands it to
// IOrderSubmissionSrvcConsumer::executionDetails. Each field is a write and a read overload of one
// name, told apart by the argument, so an implementing class that declares just one of a pair
// hides the other from calls made through that class.
class IContractSpecifier;

class IExecution : public virtual platform::Object {
public:
    virtual void accountIdentifier(const std::string& value) = 0;
    virtual std::string accountIdentifier() const = 0;
    virtual void action(OrderActions value) = 0;
    virtual OrderActions action() const = 0;
    virtual void ContractSpecifier(const std::shared_ptr<IContractSpecifier>& value) = 0;
    virtual std::shared_ptr<IContractSpecifier> ContractSpecifier() const = 0;
    virtual void execId(const std::string& value) = 0;
    virtual std::string execId() const = 0;
    virtual void fillingExchange(const std::string& value) = 0;
    virtual std::string fillingExchange() const = 0;
    virtual void isLiquidation(bool value) = 0;
    virtual bool isLiquidation() const = 0;
    virtual void orderBrokerId(const std::string& value) = 0;
    virtual std::string orderBrokerId() const = 0;
    // executionDetails takes no order id, unlike orderStatus and rejectOrder, so the link from a
    // fill to its order has to travel inside the execution.
    virtual void orderKorvaneId(const std::string& value) = 0;
    virtual std::string orderKorvaneId() const = 0;
    virtual void price(double value) = 0;
    virtual double price() const = 0;
    virtual void quantity(int32_t value) = 0;
    virtual int32_t quantity() const = 0;
    virtual void time(platform::Date value) = 0;
    virtual platform::Date time() const = 0;
};

} // namespace korvanesp
