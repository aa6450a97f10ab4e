// A trading-strategy component, made by its programmatic identifier.
#pragma once
#include "dataobjects/base/IChartManager.h"
#include "dataobjects/base/IListener.h"
#include "parameters/Parameters.h"
#include "platform/Object.h"

#include <memory>
#include <string>

namespace fundara {

class IStrategyManagement : public virtual platform::Object {
public:
    // Setter and getter share one name, so a class that overrides just one hides the other from
    // calls made through its own type.
    virtual void parameters(const std::shared_ptr<knobbox::Parameters>& value) = 0;
    virtual std::shared_ptr<knobbox::Parameters> parameters() const = 0;
    // Returns no registration key, unlike IStudy2::addListener.
    virtual void addListener(const std::shared_ptr<IListener>& listener, const std::string& requiredData) = 0;
    virtual std::string logFilePath() const = 0;
    virtual std::string logFileNameStub() const = 0;
    virtual std::string tradesFilePath() const = 0;
    virtual std::string tradesFileNameStub() const = 0;
    virtual void endOfTickFile() = 0;
    // Shared ownership: a strategy that stores the manager keeps it alive, and a manager holding
    // the strategy in return would form a cycle.
    virtual void chartManager(const std::shared_ptr<IChartManager>& value) = 0;
};

} // namespace fundara
