// The blob reader's fuzz entry: any bytes either read as a collection or raise the reader's own error;
// what reads writes back to the same bytes.
#include "dataobjects/trading/ParameterBlob.h"
#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto params = ledgerly::paramsFromBlob(data, size, "strategyparams");
        if (params) {
            const auto again = ledgerly::paramsToBlob(params, "strategyparams");
            if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
        }
    } catch (const platform::Error& e) {
        if (e.number() != static_cast<int32_t>(0x80040407u)) std::abort();
    }
    return 0;
}
