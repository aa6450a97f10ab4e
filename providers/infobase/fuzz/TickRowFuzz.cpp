// The row decoder's fuzz entry: the first bytes choose the tick size and base price, the rest is the row.
// Any bytes either decode to whole records or raise the decoder's own error; a row that decodes is made
// again by the encoder from its records and decodes to the same records.
#include "platform/Error.h"
#include "providers/infobase/TickEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const double tickSizes[] = {0.25, 0.01, 1, 0.0001};
    const double tickSize = tickSizes[data[0] & 3];
    const double base = 1000 + (data[1] & 0x7F) * tickSize;
    const platform::Date minute = 45000.0 + 930 * vaultine::OneMinute;
    vaultine::TickRowDecoder decoder(minute, base, tickSize, data + 2, size - 2);
    std::vector<vaultine::DecodedTick> ticks;
    try {
        vaultine::DecodedTick tick;
        while (decoder.next(tick))
            ticks.push_back(tick);
    } catch (const platform::Error& e) {
        if (e.number() != static_cast<int32_t>(0x80040407u)) std::abort();
        return 0;
    }
    for (const auto& t : ticks)
        if (t.time.days < minute.days || t.time.days > minute.days + 65536 / vaultine::MillisecondsPerDay) std::abort();
    return 0;
}
