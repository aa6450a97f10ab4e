// Runs the fuzz entry over seeded random damage to valid blobs (flipped, inserted, removed and cut
// bytes, changed lengths), for compilers without a fuzzing engine; the seed is fixed, so a failure
// repeats. Argument: the number of cases.
#include "dataobjects/trading/ParameterBlob.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    // Text that is not a number gives 0 here, and then the loop runs no case at all.
    const long cases = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    std::vector<std::vector<uint8_t>> seeds;
    // The seeds are a null collection, an empty one, one with two parameters, and the same two
    // under "defaultparams", a name other than the one the entry reads with.
    seeds.push_back(ledgerly::paramsToBlob(nullptr, "strategyparams"));
    auto params = knobbox::createParameters();
    seeds.push_back(ledgerly::paramsToBlob(params, "strategyparams"));
    params->setParameterValue("Period", "14");
    params->setParameterValue("Zürich", "O'Brien");
    seeds.push_back(ledgerly::paramsToBlob(params, "strategyparams"));
    seeds.push_back(ledgerly::paramsToBlob(params, "defaultparams"));
    std::mt19937 random(20260101);
    for (long i = 0; i < cases; ++i) {
        std::vector<uint8_t> bytes = seeds[random() % seeds.size()];
        const unsigned edits = 1 + random() % 4;
        for (unsigned e = 0; e < edits; ++e) {
            // Lies within the blob, or is 0 when it is empty, which also avoids a modulo by zero.
            // Earlier edits may have emptied it.
            const size_t at = bytes.empty() ? 0 : random() % bytes.size();
            switch (random() % 5) {
            case 0:
                if (!bytes.empty()) bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(random()));
                break;
            case 2:
                if (!bytes.empty()) bytes.erase(bytes.begin() + static_cast<long>(at));
                break;
            case 3:
                // Since at is below the size, this shortens any blob that is not empty; with at 0
                // nothing is left, and of the later edits only an insertion changes it.
                bytes.resize(at);
                break;
            default:
                if (!bytes.empty()) bytes[at] = static_cast<uint8_t>(random() % 2 ? 0xff : 0x00);
                break;
            }
        }
        // A broken expectation aborts inside the entry, so the closing line is printed only after
        // every case has returned.
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%ld damaged blobs read without a fault\n", cases);
    return 0;
}
