#include "velmora/UtilityGlobals.h"

#include "platform/Error.h"
#include "platform/EventLoop.h"
#include "platform/Text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <uuid/uuid.h>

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

} // namespace

std::string generateGUIDString() {
    uuid_t id;
    uuid_generate(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return std::string(text, 36);
}

std::string generateTextID() {
    // A counter rather than a random number: ids drawn at random could meet within one process.
    static std::atomic<uint32_t> next{0};
    uint32_t id = next.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0) id = next.fetch_add(1, std::memory_order_relaxed) + 1; // 0 would read as no id at all
    char text[9];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(id));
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

} // namespace velmora
