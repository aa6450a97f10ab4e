// A study that tells the key of a listener's registration. Offered to components; nothing in the toolkit
// implements or calls it.
#pragma once
#include "dataobjects/base/IListener.h"
#include "platform/Object.h"

#include <memory>
#include <string>

namespace fundara {

class IStudy2 : public virtual platform::Object {
public:
    // The key of the registration.
    virtual std::string addListener(const std::shared_ptr<IListener>& listener, const std::string& valuetype) = 0;
};

} // namespace fundara
