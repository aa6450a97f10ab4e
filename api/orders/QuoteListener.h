// The callback through which a ticker passes its quotes on: each member gets a QuoteEvent with the
// ticker as source. Client-implemented.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

enum ValueChanges : int32_t { ValueChangeNone = 0, ValueChangeUp = 1, ValueChangeDown = 2 };

struct QuoteEvent {
    std::shared_ptr<platform::Object> source;
    double price = 0;
    std::string priceString;
    int32_t size = 0;
    ValueChanges priceChange = ValueChangeNone;
    ValueChanges sizeChange = ValueChangeNone;
};

class QuoteListener {
public:
    virtual ~QuoteListener() = default;
    virtual void ask(const QuoteEvent& ev) = 0;
    virtual void bid(const QuoteEvent& ev) = 0;
    virtual void high(const QuoteEvent& ev) = 0;
    virtual void low(const QuoteEvent& ev) = 0;
    virtual void openInterest(const QuoteEvent& ev) = 0;
    virtual void previousClose(const QuoteEvent& ev) = 0;
    virtual void trade(const QuoteEvent& ev) = 0;
    virtual void volume(const QuoteEvent& ev) = 0;
};

} // namespace korvane
