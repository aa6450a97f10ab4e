// One fill report from the broker: which order it fills, how much, at what price and when. Providers get
// a blank one from the registry (createExecution), fill it through IExecution and hand it to the position
// manager; nothing changes it afterwards. No behaviour of its own beyond the specifier check.
#pragma once
#include "api/orders/CompactForms.h"
#include "api/orders/ExecutionId.h"
#include "platform/Date.h"
#include "platform/Passkey.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IExecution.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class Execution : public korvanesp::IExecution {
public:
    explicit Execution(platform::Passkey<Execution>) {}

    void accountIdentifier(const std::string& value) override;
    std::string accountIdentifier() const override { return rare_ ? rare_->accountIdentifier : std::string(); }
    void action(korvanesp::OrderActions value) override;
    korvanesp::OrderActions action() const override {
        return action_ != WideAction ? static_cast<korvanesp::OrderActions>(action_)
                                     : static_cast<korvanesp::OrderActions>(rare_->wideAction);
    }
    // Accepts only a specifier of the library's own making; any other object raises 13.
    void ContractSpecifier(const std::shared_ptr<korvanesp::IContractSpecifier>& value) override;
    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override { return venue_->specifier; }
    void execId(const std::string& value) override;
    std::string execId() const override { return execId_.str(); }
    // The client interface's name for execId.
    std::string ExecId() { return execId_.str(); }
    void fillingExchange(const std::string& value) override;
    std::string fillingExchange() const override { return venue_->exchange.str(); }
    void isLiquidation(bool value) override { isLiquidation_ = value; }
    bool isLiquidation() const override { return isLiquidation_; }
    void orderBrokerId(const std::string& value) override { orderBrokerId_ = value; }
    std::string orderBrokerId() const override { return orderBrokerId_.str(); }
    void orderKorvaneId(const std::string& value) override { orderKorvaneId_ = SharedText(value); }
    std::string orderKorvaneId() const override { return orderKorvaneId_.str(); }
    void price(double value) override { price_ = value; }
    double price() const override { return price_; }
    void quantity(int32_t value) override { quantity_ = value; }
    int32_t quantity() const override { return quantity_; }
    void time(platform::Date value) override { time_ = value; }
    platform::Date time() const override { return time_; }

    // library-only: the id as the collections take it, and as a shared text (made anew from an id held as
    // numbers); the order's id is taken as the order holds it.
    const ExecutionId& storeId(platform::LibraryKey) const { return execId_; }
    SharedChars sharedExecId(platform::LibraryKey) const { return execId_.shared(); }
    void orderKorvaneId(platform::LibraryKey, const SharedText& value) { orderKorvaneId_ = value; }

private:
    static platform::Passkey<Execution> key() { return {}; }
    friend std::shared_ptr<Execution> createExecution();
    template <class, class> friend struct platform::KeptKeys;

    // The collections that hold an execution read its key through it: the id it had when first added to
    // one, kept apart should it be given another id since (heldByStore_), else its id.
    const ExecutionId& collectionKey() const noexcept {
        return rare_ && !rare_->collectionId.empty() ? rare_->collectionId : execId_;
    }

    // Ordered by size, so that an execution carries no padding.
    ExecutionId execId_;
    platform::Date time_ = 0;
    // What few executions have: an account, an action too large for a byte, or the id a collection holds
    // it under once it has another (execId).
    struct Rare {
        std::string accountIdentifier;
        ExecutionId collectionId;
        int32_t wideAction = 0;
    };
    std::unique_ptr<Rare> rare_;
    // The contract and the exchange: a session's executions name a handful of each, mostly one after
    // another the same, so held in one block with the execution before it on the thread when both match.
    struct Venue {
        std::shared_ptr<korvanesp::IContractSpecifier> specifier;
        SharedText exchange;
        bool operator==(const Venue& other) const {
            return specifier == other.specifier && exchange.str() == other.exchange.str();
        }
    };
    void venue(Venue value);
    SharedValue<Venue> venue_;
    int32_t quantity_ = 0;
    // The action in a byte: the library's are all small; WideAction when it is kept whole in rare_.
    static constexpr int8_t WideAction = -128;
    int8_t action_ = korvanesp::ActionNone;
    bool isLiquidation_ = false;
    bool heldByStore_ = false; // a collection holds the execution under collectionKey()
    double price_ = 0;
    TinyText orderBrokerId_; // the simulated exchange's are a number's digits
    SharedText orderKorvaneId_;
};

// A blank execution: empty texts, zero numbers, no specifier, not a liquidation.
std::shared_ptr<Execution> createExecution();

} // namespace korvane
