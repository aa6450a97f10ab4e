// An order submitter for tests: records every call in order as one line of text, answers the permitted
// sets and cancelOrderPlex as told, gives each order it places a broker id of its own ("B1", "B2" ...) and
// runs an optional hook inside each call, so that a test can report statuses and fills synchronously, as
// real submitters may. Reports go to the consumer it was given (the position manager).
#pragma once
#include "api/orders/Execution.h"
#include "api/orders/Order.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IOrder.h"
#include "spinterfaces/IOrderPlex.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "spinterfaces/IOrderSubmitter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeOrderSubmitter : public korvanesp::IOrderSubmitter {
public:
    // Everything permitted unless a test narrows it.
    int32_t attributes = 0x7FFFFFFF;
    int32_t tifs = korvanesp::TIFDay | korvanesp::TIFGoodTillCancelled | korvanesp::TIFImmediateOrCancel;
    int32_t types = 0x7FFFFFFF;
    int32_t stopTriggerMethods = 0xF;
    // What cancelOrderPlex answers.
    bool cancelAnswer = true;
    // Runs inside every call after it is recorded, with the call's name.
    std::function<void(const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& plex)> hook;
    std::vector<std::string> calls;
    std::weak_ptr<korvanesp::IOrderSubmissionSrvcConsumer> consumer;
    bool finished = false;
    float rate = 0;
    // Execution ids are this and a count; submitters that report into one workspace need their own.
    std::string execIdPrefix = "F";

    void clockRate(float value) override { rate = value; }
    int32_t permittedOrderAttributes() const override { return attributes; }
    int32_t permittedOrderTifs() const override { return tifs; }
    int32_t permittedOrderTypes() const override { return types; }
    int32_t permittedStopTriggerMethods() const override { return stopTriggerMethods; }

    bool cancelOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override {
        record("cancelOrderPlex", plex);
        return cancelAnswer;
    }
    void cancelStopOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override {
        record("cancelStopOrder", plex);
    }
    void cancelTargetOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override {
        record("cancelTargetOrder", plex);
    }
    void executeOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override {
        // Automatic stops and targets wait until the plex has priced them.
        place(plex->entryOrder());
        for (const auto& order : {plex->stoporder(), plex->targetOrder()})
            if (order && order->orderType() != korvanesp::OrderTypeAutoStop &&
                order->orderType() != korvanesp::OrderTypeAutoLimit)
                place(order);
        record("executeOrderPlex", plex);
    }
    void modifyOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex, bool entry, bool stop, bool target,
                         bool closeout) override {
        if (entry) place(plex->entryOrder());
        if (stop) place(plex->stoporder());
        if (target) place(plex->targetOrder());
        if (closeout) place(plex->closeoutOrder());
        record("modifyOrderPlex(" + flags({entry, stop, target, closeout}) + ")", plex);
    }
    void finish() override {
        finished = true;
        calls.push_back("finish");
    }
    void resubmitStopAndTargetOrders(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override {
        replace(plex->stoporder());
        replace(plex->targetOrder());
        record("resubmitStopAndTargetOrders", plex);
    }
    void resubmitStopOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override {
        replace(plex->stoporder());
        record("resubmitStopOrder", plex);
    }
    void resubmitTargetOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) override {
        replace(plex->targetOrder());
        record("resubmitTargetOrder", plex);
    }

    // Reports through the consumer, as a real submitter would.
    void reportStatus(const std::string& orderId, korvanesp::OrderStatuses status) {
        if (auto c = consumer.lock()) c->orderStatus(orderId, status);
    }
    // One execution of the order (ids "F1", "F2" ... by default), as a broker reports a fill; the status follows
    // separately.
    void reportFill(const std::shared_ptr<korvanesp::IOrder>& order, int32_t quantity, double price,
                    platform::Date time = 0) {
        auto c = consumer.lock();
        if (!c) return;
        auto exec = korvane::createExecution();
        exec->execId(execIdPrefix + std::to_string(++nextExecId_));
        exec->orderKorvaneId(order->korvaneId());
        exec->orderBrokerId(order->brokerId());
        exec->action(order->Action());
        exec->quantity(quantity);
        exec->price(price);
        exec->time(time);
        c->executionDetails(nullptr, exec);
    }
    // The same for one of the library's orders, which is an IOrder through its object.
    void reportFill(const std::shared_ptr<korvane::Order>& order, int32_t quantity, double price,
                    platform::Date time = 0) {
        reportFill(std::dynamic_pointer_cast<korvanesp::IOrder>(order), quantity, price, time);
    }
    void reportReject(const std::string& orderId, const std::string& reason) {
        if (auto c = consumer.lock()) c->rejectOrder(orderId, reason);
    }
    void reportReady(bool ready) {
        if (auto c = consumer.lock()) ready ? c->ready() : c->notReady();
    }
    // Any of the order-submission event codes (2400 to 2409), or any other.
    void reportEvent(int32_t code, const std::string& message, int32_t handle = 0) {
        if (auto c = consumer.lock()) c->NotifyEvent(code, message, handle);
    }

private:
    static std::string flags(std::initializer_list<bool> values) {
        std::string out;
        for (bool v : values) {
            if (!out.empty()) out += ",";
            out += v ? "1" : "0";
        }
        return out;
    }
    void record(const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
        calls.push_back(call);
        if (hook) hook(call, plex);
    }
    void place(const std::shared_ptr<korvanesp::IOrder>& order) {
        if (!order || !order->brokerId().empty()) return;
        std::string id = "B";
        id += std::to_string(++nextBrokerId_);
        order->brokerId(id);
    }
    void replace(const std::shared_ptr<korvanesp::IOrder>& order) {
        if (!order) return;
        order->brokerId("");
        place(order);
    }
    int32_t nextBrokerId_ = 0;
    int32_t nextExecId_ = 0;
};

} // namespace testsupport
