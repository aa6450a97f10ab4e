// Runs the fuzz entry over seeded random damage to valid rows (flipped, inserted, removed and cut bytes,
// counts set to their extremes), for compilers without a fuzzing engine; the seed is fixed, so a failure
// repeats. Argument: the number of cases.
#include "providers/infobase/TickEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Declared by hand, so it must stay in step with the definition: with C linkage the linker does
// not compare parameters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> seedRow(std::mt19937& random, int records) {
    vaultine::TickRowEncoder encoder(0.25);
    const platform::Date minute = 45000.0 + 930 * vaultine::OneMinute;
    encoder.startPeriod(minute);
    platform::Date t = minute;
    const std::string makers[] = {"", "MM1", "ABCD", std::string(40, 'Q')};
    for (int i = 0; i < records; ++i) {
        // About one record in three repeats the previous time. The others move on by 0 to 199 ms,
        // so 80 records span at most 15,920 ms and stay in the one minute started above, as
        // append() is called without a minute check.
        if (random() % 3 != 0) t = t.days + static_cast<double>(random() % 200) / vaultine::MillisecondsPerDay;
        vaultine::TickRecord r;
        r.type = static_cast<vaultine::TickRecordTypes>(random() % 10);
        r.time = t;
        // Gives 950 to 1049.75 in whole ticks of 0.25, so no price is 0 and none is more than 399
        // ticks from the row's base.
        r.price = 1000 + static_cast<int>(random() % 400) * 0.25 - 50;
        r.size = static_cast<int32_t>(random() % 4 == 0 ? random() % 100000 : random() % 300);
        r.position = static_cast<int32_t>(random() % 32);
        r.operation = static_cast<int32_t>(random() % 3);
        r.side = static_cast<int32_t>(random() % 2);
        r.marketMaker = makers[random() % 4];
        encoder.append(r);
    }
    std::vector<uint8_t> input = {0, 0}; // tick size 0.25, base 1000
    input.insert(input.end(), encoder.bytes().begin(), encoder.bytes().end());
    return input;
}

} // namespace

int main(int argc, char** argv) {
    // An argument that is not a number reads as 0, and then only the undamaged seeds run.
    const long cases = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    // One generator feeds both the seeds and the damage, so an added or removed draw changes every
    // case after it.
    std::mt19937 random(20240314);
    std::vector<std::vector<uint8_t>> seeds;
    for (int records : {1, 2, 6, 20, 80})
        seeds.push_back(seedRow(random, records));
    // Valid rows go first, so an abort here cannot come from the damage.
    for (const auto& seed : seeds)
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (long i = 0; i < cases; ++i) {
        std::vector<uint8_t> bytes = seeds[random() % seeds.size()];
        const unsigned edits = 1 + random() % 4;
        for (unsigned e = 0; e < edits; ++e) {
            // Damage starts at offset 2, leaving the tick size and base price bytes alone. A row
            // already cut to those two bytes gives at == size, which is why the cases below check
            // the bound.
            const size_t at = 2 + (bytes.size() > 2 ? random() % (bytes.size() - 2) : 0);
            switch (random() % 5) {
            case 0:
                if (at < bytes.size()) bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes.insert(bytes.begin() + static_cast<long>(std::min(at, bytes.size())),
                             static_cast<uint8_t>(random()));
                break;
            case 2:
                if (at < bytes.size()) bytes.erase(bytes.begin() + static_cast<long>(at));
                break;
            case 3:
                bytes.resize(std::min(at, bytes.size()));
                break;
            default:
                if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(random() % 2 ? 0xff : 0x00);
                break;
            }
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    // Reached only when no case failed, as the fuzz entry aborts the process on a failure.
    std::printf("%ld damaged rows decoded without a fault\n", cases);
    return 0;
}
