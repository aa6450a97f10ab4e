// A study of the data-object family: its parameters, the value types it deals in, the bars it needs, its
// underlying and base studies, the studies and listeners fed from it. A study that a study list (cStudies)
// feeds also implements IListener.
#pragma once
#include "dataobjects/base/IListener.h"
#include "parameters/Parameters.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fundara {

class IStudy : public virtual platform::Object {
public:
    virtual std::shared_ptr<knobbox::Parameters> parameters() const = 0;
    virtual void parameters(const std::shared_ptr<knobbox::Parameters>& value) = 0;
    // Whether the study deals in values of this type: a study list hands it a value only when this holds.
    virtual bool isValuetype(const std::string& value) const = 0;
    virtual int16_t numberOfBarsRequired() const = 0;
    virtual void underlyingStudy(const std::shared_ptr<IStudy>& value) = 0;
    virtual std::shared_ptr<IStudy> baseStudy() const = 0;
    virtual void addStudy(const std::shared_ptr<IStudy>& study, bool notBase = false) = 0;
    virtual void addListener(const std::shared_ptr<IListener>& listener, const std::string& valuetype) = 0;
};

} // namespace fundara
