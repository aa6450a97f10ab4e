// What the demonstrator's tests share: random sources (a scripted list of draws, then a fixed value; or a
// seeded generator) and the averages recomputed by hand.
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

// The averages recomputed by hand: each period's value is its last one, e = (1 - f) e' + f v, the first
// value starting from itself.
inline std::vector<double> ema(const std::vector<double>& values, int periods) {
    const double f = 2.0 / (periods + 1.0);
    std::vector<double> out;
    double prev = values.front();
    for (double v : values) {
        prev = (1 - f) * prev + f * v;
        out.push_back(prev);
    }
    return out;
}

} // namespace plotshow::testing
