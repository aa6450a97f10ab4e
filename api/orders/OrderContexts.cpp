#include "api/orders/OrderContexts.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

namespace korvane {

std::shared_ptr<OrderContexts> createOrderContexts() {
    return std::make_shared<OrderContexts>(OrderContexts::key());
}

std::shared_ptr<OrderContext> OrderContexts::add(const std::string& name) {
    if (!enabled_)
        throw platform::Error(platform::errors::InvalidState, "Korvane25.OrderContexts::add",
                              "Order context addition is disabled");
    auto self = shared_from_this();
    auto context = createOrderContext();
    context->Ticker(ticker_);
    context->PositionManager(owner_);
    context->OrderSubmitter(submitter_);
    context->dummy(dummy_);
    context->simulated(simulated_);
    context->name(name);
    items_.Add(context, name);
    notify(velmora::CollectionItemAdded, context);
    context->isReady(ready_);
    return context;
}

std::shared_ptr<OrderContext> OrderContexts::item(const platform::Variant& index) const {
    if (index.isString()) return items_.Item(index.stringValue());
    return items_.Item(platform::CLng(index));
}

void OrderContexts::remove(const std::shared_ptr<OrderContext>& pOrderContext) {
    auto self = shared_from_this();
    if (!pOrderContext || !items_.Contains(pOrderContext->name()) ||
        items_.Item(pOrderContext->name()) != pOrderContext)
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, "Korvane25.OrderContexts::remove");
    items_.Remove(pOrderContext->name());
    notify(velmora::CollectionItemRemoved, pOrderContext);
}

void OrderContexts::addCollectionChangeListener(const std::shared_ptr<velmora::CollectionChangeListener>& value) {
    auto self = shared_from_this();
    listeners_.add(value);
    std::vector<std::shared_ptr<OrderContext>> contexts(items_.begin(), items_.end());
    for (const auto& c : contexts) {
        velmora::CollectionChangeEvent ev{self, velmora::CollectionItemAdded, c};
        value->Change(ev);
    }
}

void OrderContexts::notify(velmora::CollectionChangeTypes changeType, const std::shared_ptr<OrderContext>& context) {
    auto self = shared_from_this();
    velmora::CollectionChangeEvent ev{self, changeType, context};
    listeners_.notify([&ev](velmora::CollectionChangeListener& l) { l.Change(ev); });
    CollectionChanged(ev);
}

void OrderContexts::Ticker(const std::shared_ptr<PositionTickerServices>& value) {
    ticker_ = value;
    forEach([&](OrderContext& c) { c.Ticker(value); });
}
void OrderContexts::OrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmitter>& value) {
    submitter_ = value;
    forEach([&](OrderContext& c) { c.OrderSubmitter(value); });
}
void OrderContexts::simulated(bool value) {
    simulated_ = value;
    forEach([&](OrderContext& c) { c.simulated(value); });
}
void OrderContexts::dummy(bool value) {
    dummy_ = value;
    forEach([&](OrderContext& c) { c.dummy(value); });
}
void OrderContexts::isReady(bool value) {
    ready_ = value;
    forEach([&](OrderContext& c) { c.isReady(value); });
}

void OrderContexts::finish() {
    ticker_.reset();
    owner_.reset();
    submitter_.reset();
    listeners_.clear();
    forEach([](OrderContext& c) { c.finish(); });
}

} // namespace korvane
