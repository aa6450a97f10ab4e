// What a ticker needs of its two position managers and their order contexts: it makes them, adds the
// "$default" context to each, binds itself once the contract is known, gives each an order submitter, and
// finishes them when it stops. A position manager is also the consumer that order submitters report to.
// Until the position managers themselves are part of the library, a ticker gets them from the maker set
// here; with none set it has none, and its order side is left out.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"

#include <functional>
#include <memory>
#include <string>

namespace korvanesp {
class IOrderSubmitter;
}

namespace korvane {

class Ticker;

class TickerOrderContexts {
public:
    virtual ~TickerOrderContexts() = default;
    // The new context, named.
    virtual std::shared_ptr<platform::Object> add(const std::string& name) = 0;
};

class TickerPositionManager : public korvanesp::IOrderSubmissionSrvcConsumer {
public:
    virtual std::shared_ptr<TickerOrderContexts> OrderContexts() = 0;
    // library-only: reads the ticker's contract, which must be set, and listens to its quotes.
    virtual void Ticker(const std::shared_ptr<korvane::Ticker>& value) = 0;
    virtual void simulated(bool value) = 0;
    virtual void dummy(bool value) = 0;
    virtual void OrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmitter>& value) = 0;
    virtual void finish() = 0;
};

using PositionManagerMaker = std::function<std::shared_ptr<TickerPositionManager>()>;

// Per thread; returns the maker it replaces. Tickers made afterwards use it.
PositionManagerMaker setPositionManagerMaker(PositionManagerMaker maker);
std::shared_ptr<TickerPositionManager> makePositionManager();

} // namespace korvane
