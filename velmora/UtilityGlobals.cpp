#include "velmora/UtilityGlobals.h"

#include "platform/Error.h"
#include "platform/EventLoop.h"
#include "platform/Text.h"
#include "velmora/NumberText.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <pthread.h>
#include <random>

namespace velmora {

namespace {

struct UnitText {
    TimePeriodUnits units;
    const char* text;
};

constexpr std::array<UnitText, 10> kUnitTexts{{
    {TimePeriodSeconds, "Seconds"},
    {TimePeriodMinutes, "Minutes"},
    {TimePeriodHours, "Hours"},
    {TimePeriodDays, "Days"},
    {TimePeriodWeeks, "Weeks"},
    {TimePeriodMonths, "Months"},
    {TimePeriodYears, "Years"},
    {TimePeriodTickMovement, "Tick Movement"},
    {TimePeriodTickVolume, "Tick Volume"},
    {TimePeriodVolume, "Volume"},
}};

// A child of fork() would otherwise go on with its parent's generator and repeat its parent's ids.
std::atomic<uint64_t> forkGeneration{0};

// Each thread draws from its own generator, seeded once from the system's entropy: drawing from the
// system for every id costs thousands of instructions, and one shared generator would need a lock.
struct GuidSource {
    std::mt19937_64 engine;
    uint64_t generation = ~uint64_t{0};

    std::mt19937_64& ready() {
        static const bool watchingForks = [] {
            pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); });
            return true;
        }();
        (void)watchingForks;
        const uint64_t now = forkGeneration.load(std::memory_order_relaxed);
        if (generation != now) {
            std::random_device entropy;
            std::array<uint32_t, 8> seed{};
            for (auto& word : seed)
                word = entropy();
            std::seed_seq sequence(seed.begin(), seed.end());
            engine.seed(sequence);
            generation = now;
        }
        return engine;
    }
};

} // namespace

std::string generateGUIDString() {
    thread_local GuidSource source;
    std::mt19937_64& engine = source.ready();
    uint64_t high = engine();
    uint64_t low = engine();
    // A random (version 4, RFC 4122 variant) identifier, as the system's own generator makes.
    high = (high & ~uint64_t{0xF000}) | 0x4000;
    low = (low & ~(uint64_t{0x3} << 62)) | (uint64_t{0x2} << 62);
    std::string text(36, '-');
    writeHex(&text[0], high >> 32, 8);
    writeHex(&text[9], high >> 16, 4);
    writeHex(&text[14], high, 4);
    writeHex(&text[19], low >> 48, 4);
    writeHex(&text[24], low, 12);
    return text;
}

std::string generateTextID() {
    // A counter rather than a random number: ids drawn at random could meet within one process.
    static std::atomic<uint32_t> next{0};
    uint32_t id = next.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0) id = next.fetch_add(1, std::memory_order_relaxed) + 1; // 0 would read as no id at all
    int digits = 1;
    while (digits < 8 && (id >> (4 * digits)) != 0)
        ++digits;
    std::string text(static_cast<size_t>(digits), '0');
    writeHex(text.data(), id, digits);
    return text;
}

platform::Date getTimestamp() {
    return platform::currentTime();
}

std::string timePeriodUnitsToString(TimePeriodUnits units) {
    for (const auto& u : kUnitTexts)
        if (u.units == units) return u.text;
    throw platform::Error(platform::vberr::InvalidProcedureCall, "velmora.UtilityGlobals:timePeriodUnitsToString",
                          "Invalid time period units: " + std::to_string(static_cast<int32_t>(units)));
}

TimePeriodUnits timePeriodUnitsFromString(std::string_view text) {
    for (const auto& u : kUnitTexts)
        if (platform::iequals(text, u.text)) return u.units;
    throw platform::Error(platform::vberr::InvalidProcedureCall, "velmora.UtilityGlobals:timePeriodUnitsFromString",
                          "Invalid time period units text: " + std::string(text));
}

namespace {

// The time units (seconds to years) read in the singular for a length of 1: their texts end in "s".
bool hasSingular(TimePeriodUnits units) {
    return units >= TimePeriodSeconds && units <= TimePeriodYears;
}

[[noreturn]] void badTimeframeText(std::string_view text) {
    throw platform::Error(platform::vberr::InvalidProcedureCall, "velmora.UtilityGlobals:timeframeFromString",
                          "Invalid timeframe text: " + std::string(text));
}

} // namespace

std::string timeframeToString(const TimeframeDesignator& timeframe) {
    std::string unitText = timePeriodUnitsToString(timeframe.units);
    if (timeframe.length == 1 && hasSingular(timeframe.units)) unitText.pop_back();
    return std::to_string(timeframe.length) + " " + unitText;
}

TimeframeDesignator timeframeFromString(std::string_view text) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos || space == 0) badTimeframeText(text);
    const std::string_view number = text.substr(0, space);
    const std::string_view unitText = text.substr(space + 1);
    size_t first = number[0] == '-' ? 1 : 0;
    if (first == number.size()) badTimeframeText(text);
    int64_t length = 0;
    for (size_t i = first; i < number.size(); ++i) {
        if (number[i] < '0' || number[i] > '9') badTimeframeText(text);
        length = length * 10 + (number[i] - '0');
        if (length > int64_t{INT32_MAX} + 1) badTimeframeText(text);
    }
    if (first == 1) length = -length;
    if (length > INT32_MAX || length < INT32_MIN) badTimeframeText(text);
    for (const auto& u : kUnitTexts) {
        const std::string_view plural = u.text;
        if (platform::iequals(unitText, plural) ||
            (hasSingular(u.units) && platform::iequals(unitText, plural.substr(0, plural.size() - 1))))
            return {static_cast<int32_t>(length), u.units};
    }
    badTimeframeText(text);
}

} // namespace velmora
