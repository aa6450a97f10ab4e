// How an order submitter reports to the position manager it works for: price-stream subscriptions,
// events (2400 to 2409; others are ignored), fills, readiness, order statuses and rejections. An order is
// named by its own id (IOrder::korvaneId). preFill may change the fill's price and size.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/OrderEnums.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContractSpecifier;
class IExecution;
class IStreamingDataConsumer;

class IOrderSubmissionSrvcConsumer : public virtual platform::Object {
public:
    virtual void cancelTickData(const std::shared_ptr<IStreamingDataConsumer>& dataConsumer) = 0;
    virtual void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) = 0;
    virtual void executionDetails(const std::shared_ptr<IContractSpecifier>& pContractSpecifier,
                                  const std::shared_ptr<IExecution>& pExecution) = 0;
    virtual void notReady() = 0;
    virtual void orderStatus(const std::string& orderId, OrderStatuses status) = 0;
    virtual void preFill(const std::string& orderId, double& fillPrice, int32_t& fillSize) = 0;
    virtual void ready() = 0;
    virtual void rejectOrder(const std::string& orderId, const std::string& reason) = 0;
    virtual void requestTickData(const std::shared_ptr<IStreamingDataConsumer>& dataConsumer, bool withDepth) = 0;
    // The submitter's provider has let it go (terminated, failed or gone): a consumer that keeps the
    // submitter only to hear of orders already placed may finish with it. Not called when the consumer
    // itself finished the submitter.
    virtual void submitterReleased() {}
};

} // namespace korvanesp
