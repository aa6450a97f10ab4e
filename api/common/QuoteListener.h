// Receives a ticker's quotes: registered with the ticker, called for each quote in order of registration
// before the ticker raises its own event with the same record. Every member does nothing unless a client
// overrides it.
#pragma once
#include "platform/Object.h"
#include "platform/PriceText.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

enum ValueChanges : int32_t {
    ValueChangeNone = 0,
    ValueChangeUp = 1,
    ValueChangeDown = 2,
};

struct QuoteEvent {
    std::shared_ptr<platform::Object> source; // the ticker
    double price = 0;
    platform::PriceText priceString; // reads as a std::string; written when first read
    int32_t size = 0;
    ValueChanges priceChange = ValueChangeNone;
    ValueChanges sizeChange = ValueChangeNone;
};

class QuoteListener {
public:
    virtual ~QuoteListener() = default;
    virtual void ask(const QuoteEvent&) {}
    virtual void bid(const QuoteEvent&) {}
    virtual void high(const QuoteEvent&) {}
    virtual void low(const QuoteEvent&) {}
    virtual void openInterest(const QuoteEvent&) {}
    virtual void previousClose(const QuoteEvent&) {}
    virtual void trade(const QuoteEvent&) {}
    virtual void volume(const QuoteEvent&) {}
};

} // namespace korvane
