/*
 * Keeps a group of contexts in step with one stored set of settings. Each setter below records its
 * value and then passes it to the contexts already held, while add replays the stored values into
 * a new one. The owner is the exception: setting it reaches no existing context, so it must be set
 * before contexts are added.
 */
#include "api/orders/OrderContexts.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"

namespace korvane {

std::shared_ptr<OrderContexts> createOrderContexts() {
    return std::make_shared<OrderContexts>(OrderContexts::key());
}

std::shared_ptr<OrderContext> OrderContexts::add(const std::string& name) {
    // Checked before anything is made, so a refused add changes nothing and tells no listener.
    if (!enabled_)
        throw platform::Error(platform::errors::InvalidState, "Korvane25.OrderContexts::add",
                              "Order context addition is disabled");
    auto self = shared_from_this();
    auto context = createOrderContext();
    context->Ticker(platform::libraryKey, ticker_);
    context->PositionManager(platform::libraryKey, owner_);
    context->OrderSubmitter(platform::libraryKey, submitter_);
    context->dummy(platform::libraryKey, dummy_);
    context->simulated(platform::libraryKey, simulated_);
    context->name(platform::libraryKey, name);
    items_.Add(context, name);
    notify(velmora::CollectionItemAdded, context);
    // Readiness goes last, once the context has its ticker and submitter and listeners have heard
    // of it.
    context->isReady(platform::libraryKey, ready_);
    return context;
}

std::shared_ptr<OrderContext> OrderContexts::item(const platform::Variant& index) const {
    // A string is a name even when it looks like a number: "2" finds the context named 2, while
    // the number 2 finds the second one.
    if (index.isString()) return items_.Item(index.stringValue());
    return items_.Item(platform::CLng(index));
}

void OrderContexts::remove(const std::shared_ptr<OrderContext>& pOrderContext) {
    auto self = shared_from_this();
    // The null test must come first because the others call name(). The identity test stops a
    // different context with the same name from removing the held one.
    if (!pOrderContext || !items_.Contains(pOrderContext->name()) ||
        items_.Item(pOrderContext->name()) != pOrderContext)
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, "Korvane25.OrderContexts::remove");
    items_.Remove(pOrderContext->name());
    notify(velmora::CollectionItemRemoved, pOrderContext);
}

void OrderContexts::addCollectionChangeListener(const std::shared_ptr<velmora::CollectionChangeListener>& value) {
    auto self = shared_from_this();
    listeners_.add(value);
    // Copied after the listener is registered, so its Change may add or remove contexts without
    // upsetting this loop. A context added meanwhile reaches it through notify instead.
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

void OrderContexts::Ticker(platform::LibraryKey, const std::shared_ptr<PositionTickerServices>& value) {
    // Stored before forwarding, so a context added during the loop, and thus absent from forEach's
    // copy, still gets the new value from add.
    ticker_ = value;
    forEach([&](OrderContext& c) { c.Ticker(platform::libraryKey, value); });
}
void OrderContexts::OrderSubmitter(platform::LibraryKey, const std::shared_ptr<korvanesp::IOrderSubmitter>& value) {
    submitter_ = value;
    forEach([&](OrderContext& c) { c.OrderSubmitter(platform::libraryKey, value); });
}
void OrderContexts::simulated(platform::LibraryKey, bool value) {
    simulated_ = value;
    forEach([&](OrderContext& c) { c.simulated(platform::libraryKey, value); });
}
void OrderContexts::dummy(platform::LibraryKey, bool value) {
    dummy_ = value;
    forEach([&](OrderContext& c) { c.dummy(platform::libraryKey, value); });
}
void OrderContexts::isReady(platform::LibraryKey, bool value) {
    ready_ = value;
    forEach([&](OrderContext& c) { c.isReady(platform::libraryKey, value); });
}

void OrderContexts::finish(platform::LibraryKey) {
    ticker_.reset();
    owner_.reset();
    submitter_.reset();
    listeners_.clear();
    // The contexts are finished but stay in the collection, with no removal notice.
    forEach([](OrderContext& c) { c.finish(platform::libraryKey); });
}

} // namespace korvane
