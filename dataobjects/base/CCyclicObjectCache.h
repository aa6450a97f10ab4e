// cCyclicCache for object references: the same ring of the most recent values, newest first, with no
// object where cCyclicCache has Empty. Made by createCyclicObjectCache(); one thread.
#pragma once
#include "dataobjects/base/CyclicCacheCore.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>

namespace fundara {

class CCyclicObjectCache : public platform::Object {
public:
    explicit CCyclicObjectCache(platform::Passkey<CCyclicObjectCache>) {}

    void size(int16_t value) { core_.size(value); }
    int16_t size() const { return core_.size(); }
    void addValue(const std::shared_ptr<platform::Object>& value) { core_.addValue(value); }
    void updateValue(const std::shared_ptr<platform::Object>& value, int16_t ref = 0);
    // No object when the cache holds fewer values.
    std::shared_ptr<platform::Object> getValue(int16_t ref = 0) const;

private:
    static platform::Passkey<CCyclicObjectCache> key() { return {}; }
    friend std::shared_ptr<CCyclicObjectCache> createCyclicObjectCache();

    detail::CyclicCacheCore<std::shared_ptr<platform::Object>> core_{"CCyclicObjectCache"};
};

std::shared_ptr<CCyclicObjectCache> createCyclicObjectCache();

} // namespace fundara
