// The number and date texts of tick-file lines, written into a caller's buffer and read from views of a
// line without allocating: the recording and replay paths run once per tick. Every form is the C
// locale's, whatever the machine's settings.
#pragma once
#include "platform/Date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tapereel {

// Room for any text below.
inline constexpr size_t maxNumberText = 48;

// A Double in plain decimal notation with up to 15 significant digits, as the runtime writes one
// ("39185.6588773148", "-1", "0.25"); values below 1E-04 or from 1E+15 in magnitude in its exponent form.
// Returns the end of the text.
char* writeDouble(char* out, double value);
// A price rounded to `decimals` places (0 to 15), halves away from zero after taking the value to 15
// significant digits, with at least one digit before the point: the form of the pattern "0.000".
char* writePrice(char* out, double value, int32_t decimals);
char* writeLong(char* out, int64_t value);
// The 14 digits yyyymmddhhnnss of a timestamp rounded to the second.
char* writeStamp14(char* out, platform::Date timestamp);
// yyyymmdd-hhnnss, the stamp in tick-file names.
std::string fileStamp(platform::Date timestamp);

// Reading fields. Each answers false for a text it cannot read; surrounding spaces are allowed.
// A number: decimal, optional sign, fraction and exponent; never infinite or NaN.
bool readDouble(std::string_view text, double& value);
// A whole number in the range of a Long; a fraction is rounded half to even, as the runtime converts.
bool readLong(std::string_view text, int32_t& value);
// A timestamp field: a plain decimal number is that automation date exactly; any other text is read as
// a date and time ("yyyy-mm-dd hh:nn:ss" and the forms the platform's date conversion accepts). Either
// must lie within years 100 to 9999.
bool readTimestamp(std::string_view text, platform::Date& value);

} // namespace tapereel
