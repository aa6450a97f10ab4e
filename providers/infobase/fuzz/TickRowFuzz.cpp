// The row decoder's fuzz entry: the first bytes choose the tick size and base price, the rest is the row.
// Any bytes either decode to whole records or raise the decoder's own error; a row that decodes is made
// again by the encoder from its records and decodes to the same records.
#include "platform/Error.h"
#include "providers/infobase/TickEncoding.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t DamagedRow = static_cast<int32_t>(0x80040407u);

std::vector<vaultine::DecodedTick> decodeAll(platform::Date minute, double base, double tickSize, const uint8_t* data,
                                             size_t size) {
    vaultine::TickRowDecoder decoder(minute, base, tickSize, data, size);
    std::vector<vaultine::DecodedTick> ticks;
    vaultine::DecodedTick tick;
    while (decoder.next(tick))
        ticks.push_back(tick);
    return ticks;
}

// The encoder takes its base price from the row's first priced record and leaves a price of 0 to the
// writer, which drops it: a row whose prices the encoder could not lay out again that way is not made again.
bool encodable(const std::vector<vaultine::DecodedTick>& ticks, double tickSize) {
    const vaultine::DecodedTick* first = nullptr;
    for (const auto& t : ticks) {
        if (t.size < 0) return false;
        if (!vaultine::carriesPrice(t.type)) continue;
        if (t.price == 0) return false;
        if (!first) first = &t;
        if (std::fabs(t.price - first->price) / tickSize > 32767.4) return false;
    }
    return true;
}

bool samePrice(double a, double b, double tickSize) {
    return std::fabs(a - b) < tickSize / 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const double tickSizes[] = {0.25, 0.01, 1, 0.0001};
    const double tickSize = tickSizes[data[0] & 3];
    const double base = 1000 + (data[1] & 0x7F) * tickSize;
    const platform::Date minute = 45000.0 + 930 * vaultine::OneMinute;
    std::vector<vaultine::DecodedTick> ticks;
    try {
        ticks = decodeAll(minute, base, tickSize, data + 2, size - 2);
    } catch (const platform::Error& e) {
        if (e.number() != DamagedRow) std::abort();
        return 0;
    }
    for (const auto& t : ticks)
        if (t.time.days < minute.days || t.time.days > minute.days + 65536 / vaultine::MillisecondsPerDay) std::abort();
    if (!encodable(ticks, tickSize)) return 0;

    vaultine::TickRowEncoder encoder(tickSize);
    encoder.startPeriod(minute);
    std::vector<vaultine::DecodedTick> again;
    try {
        for (const auto& t : ticks) {
            vaultine::TickRecord r;
            r.type = t.type;
            r.time = t.time;
            r.price = t.price;
            r.size = t.size;
            r.position = t.position;
            r.operation = t.operation;
            r.side = t.side;
            r.marketMaker = t.marketMaker;
            encoder.append(r);
        }
        again = decodeAll(minute, encoder.basePrice(), tickSize, encoder.bytes().data(), encoder.bytes().size());
    } catch (const platform::Error&) {
        std::abort(); // the records of a decoded row are the encoder's to write and the decoder's to read
    }
    if (again.size() != ticks.size()) std::abort();
    for (size_t i = 0; i < ticks.size(); ++i) {
        const auto& a = ticks[i];
        const auto& b = again[i];
        const bool priced = vaultine::carriesPrice(a.type);
        if (a.type != b.type || a.time.days != b.time.days || a.size != b.size ||
            (priced && !samePrice(a.price, b.price, tickSize)))
            std::abort();
        if (a.type == vaultine::TickRecordMarketDepth && (a.position != b.position || a.operation != b.operation ||
                                                          a.side != b.side || a.marketMaker != b.marketMaker))
            std::abort();
    }
    return 0;
}
