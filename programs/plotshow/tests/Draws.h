// Random sources for the demonstrator's tests: a scripted list of draws, then a fixed value; or a seeded
// generator.
#pragma once
#include "programs/plotshow/TickSimulator.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace plotshow::testing {

struct ScriptedDraws {
    std::vector<double> draws;
    double after = 0.0; // once the list is used up
    size_t used = 0;
};

inline RandomSource scripted(std::shared_ptr<ScriptedDraws> script) {
    return [script] { return script->used < script->draws.size() ? script->draws[script->used++] : script->after; };
}

inline RandomSource seeded(uint64_t seed) {
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
}

} // namespace plotshow::testing
