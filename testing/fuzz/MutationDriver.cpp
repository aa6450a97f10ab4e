// Runs a fuzz entry where the compiler has no fuzzing engine: each seed file of a folder as it is, then
// seeded random damage to the seeds (flipped, inserted, removed and cut bytes, bytes set to their
// extremes, two seeds joined). The random seed is fixed, so a failure repeats.
//   <program> <cases> <seed folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> readSeeds(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end()); // the same order on every machine
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

void damage(std::vector<uint8_t>& bytes, const std::vector<std::vector<uint8_t>>& seeds, std::mt19937& random) {
    const unsigned edits = 1 + random() % 4;
    for (unsigned e = 0; e < edits; ++e) {
        const size_t at = bytes.empty() ? 0 : random() % bytes.size();
        switch (random() % 6) {
        case 0:
            if (!bytes.empty()) bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
            break;
        case 2:
            if (!bytes.empty()) bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 3:
            bytes.resize(at);
            break;
        case 4: {
            const auto& other = seeds[random() % seeds.size()];
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), other.begin(), other.end());
            break;
        }
        default:
            if (!bytes.empty()) bytes[at] = static_cast<uint8_t>(random() % 2 ? 0xff : 0x00);
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <cases> <seed folder>\n", argv[0]);
        return 2;
    }
    const long cases = std::strtol(argv[1], nullptr, 10);
    const auto seeds = readSeeds(argv[2]);
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[2]);
        return 2;
    }
    for (const auto& seed : seeds)
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    std::mt19937 random(20240314);
    std::vector<uint8_t> bytes;
    for (long i = 0; i < cases; ++i) {
        bytes = seeds[random() % seeds.size()];
        damage(bytes, seeds, random);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu seeds and %ld damaged inputs run without a fault\n", seeds.size(), cases);
    return 0;
}
