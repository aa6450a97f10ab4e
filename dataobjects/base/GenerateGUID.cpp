/*
 * Takes identifiers from a replaceable source, or from the system generator while that pointer is
 * null, and turns an empty result into an error.
 */
#include "dataobjects/base/GenerateGUID.h"

#include "platform/Error.h"
#include "velmora/UtilityGlobals.h"

#include <atomic>
#include <cstdint>

namespace fundara {

namespace {
std::atomic<GuidSource> gSource{nullptr};
} // namespace

std::string gGenerateGUID() {
    // Loaded once, so a concurrent setGuidSource cannot null the pointer between test and call.
    const GuidSource source = gSource.load(std::memory_order_acquire);
    std::string guid = source ? source() : velmora::generateGUIDString();
    if (guid.empty())
        throw platform::Error(static_cast<int32_t>(0x80040200u), "Fundara::gGenerateGUID", "Can't create GUID");
    return guid;
}

GuidSource setGuidSource(GuidSource source) {
    return gSource.exchange(source, std::memory_order_acq_rel);
}

} // namespace fundara
