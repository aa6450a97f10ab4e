// The root of every object that can sit in a Variant, a keyed collection or a weak reference.
// Objects are owned through std::shared_ptr; nothing else is required of them.
#pragma once

namespace platform {

class Object {
public:
    virtual ~Object() = default;

protected:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
};

} // namespace platform
