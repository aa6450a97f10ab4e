// The text file of bars that the harness tests studies on, one bar a line: "time,open,high,low,close,volume".
// A line that starts with "//" is a comment and an empty line is skipped; every other line is a data line
// (a line of blanks too, which fails to convert). Fields are split at the commas with no quoting or
// trimming; fields after the sixth are ignored. Times read as CDate reads them ("yyyy-mm-dd hh:nn[:ss]",
// '/' accepted, blanks around the field allowed), prices as numbers with a point, the volume as a whole
// number of 32 bits (a fraction rounded, halves to even), an empty volume meaning none.
// Also what the harness works out from a file: the smallest gap between two prices (DataAnalyzer) and the
// bar period from the times of its first two bars (inferBarPeriod).
#pragma once
#include "platform/Date.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace probebench {

// What minimumDifference reads before any gap is found.
inline constexpr double NoDifference = std::numeric_limits<double>::max();

// The smallest non-zero gap between the values added, found by sorting them. One for each load of a file.
class DataAnalyzer {
public:
    static constexpr int32_t InitialRoom = 1001;
    static constexpr int32_t RoomIncrement = 1000;

    DataAnalyzer();

    void addDataValue(double value);
    // Sorts the values added so far and finds the smallest positive gap between neighbours; repeated
    // values are passed over. With fewer than two different values the result stays NoDifference.
    void analyze();
    double minimumDifference() const { return mMinimumDifference; }

    // The values the array has room for, and how many it holds.
    int32_t room() const { return static_cast<int32_t>(mValues.size()); }
    int32_t count() const { return mLastIndex + 1; }

private:
    std::vector<double> mValues;
    int32_t mLastIndex = -1;
    double mMinimumDifference = NoDifference;
};

// Whether a line is passed over: a comment ("//" at its start) or an empty line.
bool isPassedOver(std::string_view line);
// The line split at every comma.
std::vector<std::string_view> splitFields(std::string_view line);

// One data line, converted.
struct BarLine {
    platform::Date time{0.0};
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    bool hasVolume = false;
    int32_t volume = 0;
};

// Converts the fields in order: a field that does not convert raises 13 "Type mismatch", a line with
// fewer than six fields 9 "Subscript out of range" when the missing field is reached, a volume outside
// 32 bits 6 "Overflow".
BarLine readBarLine(std::string_view line);
// Field 1 alone, as readBarLine converts it.
platform::Date readBarTime(std::string_view field);

// Reads a bar-data file line by line; opening a file that cannot be read raises 53 "File not found".
class BarFile {
public:
    explicit BarFile(const std::string& path);
    // The next data line (comments and empty lines passed over); false at the end of the file.
    bool nextDataLine(std::string& line);

private:
    std::ifstream in_;
};

// The calendar difference from t1 to t2 in a unit of velmora::TimePeriodUnits (seconds, minutes, hours,
// days, weeks beginning on Sunday, months, years): whole seconds for seconds, else the boundaries of the
// unit crossed; negative when t2 is earlier.
int64_t calendarDifference(int32_t units, platform::Date t1, platform::Date t2);

struct BarPeriod {
    int32_t length = 0;
    int32_t units = 0;
};
// The first unit, from seconds up, whose count from t1 to t2 is below its limit (60 seconds, 60 minutes,
// 24 hours, 5 days, 5 weeks, 12 months; years always), with that count.
BarPeriod periodBetween(platform::Date t1, platform::Date t2);
// The period between the times of the file's first two data lines; barLength and barUnits stay as they are
// when the file has fewer than two. A file that cannot be read or a first field that is not a time raises.
void inferBarPeriod(const std::string& path, int32_t& barLength, int32_t& barUnits);

} // namespace probebench
