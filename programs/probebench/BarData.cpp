/*
 * Turns the lines of a bar file into bars and works out two facts about the data: the smallest
 * price step and the period of a bar. BarFile hands out data lines, splitFields cuts them up and
 * readBarLine converts the pieces in field order. inferBarPeriod uses the same reader for the
 * first two lines and passes their times to periodBetween, which tries calendarDifference in ever
 * larger units. DataAnalyzer stands apart: its values are added first and analyze is called once
 * they are in.
 */
#include "programs/probebench/BarData.h"

#include "platform/Error.h"
#include "platform/Variant.h"
#include "velmora/TimePeriodUnits.h"

#include <algorithm>
#include <cmath>

namespace probebench {

namespace {

constexpr int32_t FileNotFound = 53;
constexpr double SecondsPerDay = 86400.0;

// Rounds down, where C++ division rounds towards zero. For the second before the epoch, -1 / 60 is
// 0 but floorDiv(-1, 60) is -1; without this the minutes on both sides of the epoch would count as
// one. b must not be 0.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Whole seconds since the epoch, counted forwards: the day, then the time of day (which runs forward from
// midnight before the epoch too).
int64_t secondsOf(platform::Date t) {
    // A time of day is a fraction of a day that a double may hold slightly too small, so the
    // seconds are rounded: 37019.9999999 has to give 37020, where cutting off would lose a second.
    return static_cast<int64_t>(platform::DatePart(t).days) * 86400 +
           std::llround(platform::TimePart(t) * SecondsPerDay);
}

} // namespace

DataAnalyzer::DataAnalyzer() : mValues(InitialRoom) {}

void DataAnalyzer::addDataValue(double value) {
    ++mLastIndex;
    // Growth happens when the new index reaches the size: the 1002nd value has index 1001, and the
    // room goes from 1001 to 2001.
    if (mLastIndex >= room()) mValues.resize(mValues.size() + RoomIncrement);
    mValues[static_cast<size_t>(mLastIndex)] = value;
}

void DataAnalyzer::analyze() {
    if (mLastIndex < 0) return;
    // Only the filled part is sorted, since the spare room holds zeros that would show up as false
    // prices. For 10, 10.5, 10.25 and 10 the order becomes 10, 10, 10.25, 10.5; the gap of 0 is
    // skipped and the result is 0.25.
    std::sort(mValues.begin(), mValues.begin() + mLastIndex + 1);
    for (int32_t i = 0; i < mLastIndex; ++i) {
        const double diff = mValues[static_cast<size_t>(i) + 1] - mValues[static_cast<size_t>(i)];
        if (diff != 0 && diff < mMinimumDifference) mMinimumDifference = diff;
    }
}

bool isPassedOver(std::string_view line) {
    return line.empty() || line.starts_with("//");
}

// The result has at least one field, even for an empty line, so callers may read field 0
// unchecked. "a,,b" gives three fields and "a," ends with an empty one. The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

platform::Date readBarTime(std::string_view field) {
    return platform::CDate(platform::Variant(std::string(field)));
}

BarLine readBarLine(std::string_view line) {
    const auto fields = splitFields(line);
    const auto field = [&](size_t i) -> std::string {
        if (i >= fields.size()) platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange);
        return std::string(fields[i]);
    };
    BarLine bar;
    bar.time = readBarTime(field(0));
    bar.open = platform::CDbl(platform::Variant(field(1)));
    bar.high = platform::CDbl(platform::Variant(field(2)));
    bar.low = platform::CDbl(platform::Variant(field(3)));
    bar.close = platform::CDbl(platform::Variant(field(4)));
    const auto volume = field(5);
    // An empty field leaves hasVolume false, which keeps "no volume" apart from a volume of 0.
    if (!volume.empty()) {
        bar.hasVolume = true;
        bar.volume = platform::CLng(platform::Variant(volume));
    }
    return bar;
}

// Binary mode passes the bytes through unchanged, so nextDataLine deals with CR itself on whatever
// platform it runs.
BarFile::BarFile(const std::string& path) : in_(path, std::ios::binary) {
    if (!in_) throw platform::Error(FileNotFound, "Probebench.BarFile", "File not found");
}

bool BarFile::nextDataLine(std::string& line) {
    while (std::getline(in_, line)) {
        // A file written with CR LF endings reads the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The test comes after the CR is removed; otherwise an empty line in a CR LF file would
        // hold one character and pass as data.
        if (!isPassedOver(line)) return true;
    }
    return false;
}

// Counts boundaries, not elapsed time: from 10:59:59 to 11:00:00 is 1 second, yet also 1 minute
// and 1 hour.
int64_t calendarDifference(int32_t units, platform::Date t1, platform::Date t2) {
    const int64_t s1 = secondsOf(t1);
    const int64_t s2 = secondsOf(t2);
    const auto boundaries = [&](int64_t size) { return floorDiv(s2, size) - floorDiv(s1, size); };
    switch (units) {
    case velmora::TimePeriodSeconds:
        return s2 - s1;
    case velmora::TimePeriodMinutes:
        return boundaries(60);
    case velmora::TimePeriodHours:
        return boundaries(3600);
    case velmora::TimePeriodDays:
        return boundaries(86400);
    case velmora::TimePeriodWeeks: {
        // Day 0 (1899-12-30) is a Saturday: a week starting on Sunday holds days 1 to 7, 8 to 14 ...
        const auto week = [](int64_t s) { return floorDiv(floorDiv(s, 86400) - 1, 7); };
        return week(s2) - week(s1);
    }
    // Months are numbered through the years, so December 2025 (24312) to January 2026 (24313) is
    // 1.
    case velmora::TimePeriodMonths:
        return (int64_t{platform::Year(t2)} * 12 + platform::Month(t2)) -
               (int64_t{platform::Year(t1)} * 12 + platform::Month(t1));
    default:
        return int64_t{platform::Year(t2)} - platform::Year(t1);
    }
}

BarPeriod periodBetween(platform::Date t1, platform::Date t2) {
    struct Step {
        int32_t units;
        int64_t limit;
    };
    static constexpr Step steps[] = {{velmora::TimePeriodSeconds, 60}, {velmora::TimePeriodMinutes, 60},
                                     {velmora::TimePeriodHours, 24},   {velmora::TimePeriodDays, 5},
                                     {velmora::TimePeriodWeeks, 5},    {velmora::TimePeriodMonths, 12}};
    // 10:00 to 10:05 is 300 seconds, not below 60, then 5 minutes, which is, so the result is 5
    // minutes. Equal times give 0 seconds.
    for (const auto& step : steps) {
        const int64_t count = calendarDifference(step.units, t1, t2);
        if (count < step.limit) return {static_cast<int32_t>(count), step.units};
    }
    return {static_cast<int32_t>(calendarDifference(velmora::TimePeriodYears, t1, t2)), velmora::TimePeriodYears};
}

void inferBarPeriod(const std::string& path, int32_t& barLength, int32_t& barUnits) {
    BarFile file(path);
    std::string line;
    if (!file.nextDataLine(line)) return;
    const auto t1 = readBarTime(splitFields(line)[0]);
    if (!file.nextDataLine(line)) return;
    const auto t2 = readBarTime(splitFields(line)[0]);
    const auto period = periodBetween(t1, t2);
    barLength = period.length;
    barUnits = period.units;
}

} // namespace probebench
