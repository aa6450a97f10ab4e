// The public records of the base types. ListenerEntry is one registration of the listener lists; the
// other two are offered to components. ConditionalAction's `operator` and `not` are C++ keywords and are
// spelt operator_ and not_.
#pragma once
#include "dataobjects/base/BaseTypeEnums.h"
#include "dataobjects/base/IListener.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fundara {

struct ListenerEntry {
    std::shared_ptr<IListener> listener;
    std::string key;
};

struct ConditionalAction {
    Operators operator_ = OpTrue;
    bool not_ = false;
    platform::Variant value1;
    bool isSpecial1 = false;
    bool isSpecial2 = false;
    platform::Variant value2;
    StudyRenderingActions action = SRActSetPeriodBackgroundColor;
    platform::Variant actionValue;
    bool stopIfTrue = false;
};

struct TLastPriceInfo {
    double Price = 0;
    int32_t size = 0;
};

} // namespace fundara
