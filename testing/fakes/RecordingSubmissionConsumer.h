// A consumer of an order submitter that records every call as one line of text, in order ("ready",
// "O1 PendingSubmit", "fill O1 2 @ 100.5", "reject O1 <reason>" ...), keeps the executions it receives,
// and lets a test change a fill in preFill or act from inside a status report (to re-enter the
// submitter, as a position manager may). It applies nothing to any order.
#pragma once
#include "platform/Variant.h"
#include "spinterfaces/IExecution.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "spinterfaces/IStreamingDataConsumer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

inline const char* orderStatusName(korvanesp::OrderStatuses status) {
    switch (status) {
    case korvanesp::OrderStatusCreated:
        return "Created";
    case korvanesp::OrderStatusRejected:
        return "Rejected";
    case korvanesp::OrderStatusPendingSubmit:
        return "PendingSubmit";
    case korvanesp::OrderStatusPreSubmitted:
        return "PreSubmitted";
    case korvanesp::OrderStatusSubmitted:
        return "Submitted";
    case korvanesp::OrderStatusFilled:
        return "Filled";
    case korvanesp::OrderStatusCancelling:
        return "Cancelling";
    case korvanesp::OrderStatusCancelled:
        return "Cancelled";
    }
    return "?";
}

class RecordingSubmissionConsumer : public korvanesp::IOrderSubmissionSrvcConsumer {
public:
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<korvanesp::IExecution>> executions;
    std::vector<std::shared_ptr<korvanesp::IStreamingDataConsumer>> tickConsumers;
    // Runs inside preFill with the order id, the price and the size, which it may change.
    std::function<void(const std::string&, double&, int32_t&)> onPreFill;
    // Runs inside orderStatus, after the call is recorded.
    std::function<void(const std::string&, korvanesp::OrderStatuses)> onStatus;

    // The calls since the last take, which starts the record afresh.
    std::vector<std::string> take() {
        std::vector<std::string> result;
        result.swap(calls);
        return result;
    }

    void cancelTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& consumer) override {
        calls.push_back("cancelTickData");
        std::erase(tickConsumers, consumer);
    }
    void NotifyEvent(int32_t code, const std::string& message, int32_t) override {
        calls.push_back("event " + std::to_string(code) + " " + message);
    }
    void executionDetails(const std::shared_ptr<korvanesp::IContractSpecifier>&,
                          const std::shared_ptr<korvanesp::IExecution>& execution) override {
        executions.push_back(execution);
        calls.push_back("fill " + execution->orderKorvaneId() + " " + std::to_string(execution->quantity()) + " @ " +
                        platform::CStr(execution->price()));
    }
    void notReady() override { calls.push_back("notReady"); }
    void orderStatus(const std::string& orderId, korvanesp::OrderStatuses status) override {
        calls.push_back(orderId + " " + orderStatusName(status));
        if (onStatus) onStatus(orderId, status);
    }
    void preFill(const std::string& orderId, double& price, int32_t& size) override {
        if (onPreFill) onPreFill(orderId, price, size);
    }
    void ready() override { calls.push_back("ready"); }
    void rejectOrder(const std::string& orderId, const std::string& reason) override {
        calls.push_back("reject " + orderId + " " + reason);
    }
    void requestTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& consumer, bool withDepth) override {
        calls.push_back(std::string("requestTickData") + (withDepth ? " with depth" : ""));
        tickConsumers.push_back(consumer);
    }
};

} // namespace testsupport
