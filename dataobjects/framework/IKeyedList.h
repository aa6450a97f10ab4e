// One summary row: a key and text columns. How the columns are numbered is the implementer's (the entity
// summaries count from 1, the mapped identifiers from 0); a picker shows columns 1 to numberOfValues.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace scaffa {

class IKeyedList : public virtual platform::Object {
public:
    // The identity of the object the row summarises, as decimal text.
    virtual std::string key() const = 0;
    // "" for a column the row does not have.
    virtual std::string value(int32_t index) const = 0;
    virtual std::string valueHeading(int32_t index) const = 0;
    // The column's share of the list width in percent; 0 means an equal share.
    virtual float valueWidthPercent(int32_t index) const = 0;
};

} // namespace scaffa
