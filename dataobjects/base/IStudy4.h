// A study whose past values can be read back with extra arguments. Offered to components; nothing in the
// toolkit implements or calls it.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <string>

namespace fundara {

class IStudy4 : public virtual platform::Object {
public:
    virtual platform::Variant studyValue(const std::string& valuetype, int32_t ref,
                                         const platform::VariantArray& params) = 0;
};

} // namespace fundara
