// Roles 4 (simulated) and 8 (live): makes an order submitter for one ticker, synchronously. The consumer is
// the ticker's position manager; the contract is the ticker's.
#pragma once
#include "platform/Object.h"

#include <memory>

namespace korvanesp {

class IContract;
class IOrderSubmissionSrvcConsumer;
class IOrderSubmitter;

class IOrderSubmissionSrvcProvider : public virtual platform::Object {
public:
    virtual std::shared_ptr<IOrderSubmitter>
    CreateOrderSubmitter(const std::shared_ptr<IOrderSubmissionSrvcConsumer>& serviceConsumer,
                         const std::shared_ptr<IContract>& contract) = 0;
};

} // namespace korvanesp
