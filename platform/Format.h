// VB-compatible Format, always in the C locale: one fixed form on every machine.
// Number patterns: "0", "00", "0.00", "0.########", "#,##0", "0.0%" and the like, with ';' sections.
// Date patterns: y yy yyyy m mm mmm mmmm d dd ddd dddd h hh n nn s ss AM/PM, and literal characters
// escaped with a backslash or quoted ("yyyymmdd hh\:nn\:ss"). "m" after h or before s means minutes.
// Named forms: "General Date" (ISO "yyyy-mm-dd hh:nn:ss"; the date alone when the time of day is 0, the
// time alone when the date part is 0), "Short Date" ("yyyy-mm-dd"), "Long Time" ("hh:nn:ss"),
// "General Number", "Fixed", "Standard", "Percent".
#pragma once
#include "platform/Date.h"
#include "platform/Variant.h"

#include <string>
#include <string_view>

namespace platform {

// Formats a Variant: Dates with a date pattern, numbers with a number pattern, text as it is.
// An empty pattern gives CStr (and the general date for a Date).
std::string Format(const Variant& value, std::string_view pattern = {});
std::string FormatNumber(double value, std::string_view pattern);
std::string FormatDate(Date value, std::string_view pattern);
std::string GeneralDate(Date value);

} // namespace platform
