// Receives the change of a ticker's price against the previous session's close.
#pragma once
#include "platform/Object.h"

#include <memory>
#include <string>

namespace korvane {

struct PriceChangeEvent {
    std::shared_ptr<platform::Object> source;
    double Change = 0;
    std::string ChangeString;
    double ChangePercent = 0;
};

class PriceChangeListener {
public:
    virtual ~PriceChangeListener() = default;
    virtual void Change(const PriceChangeEvent&) {}
};

} // namespace korvane
