/*
 * Picks the formatter for a Variant from its type and pattern. Null, objects, arrays and empty
 * patterns are settled first; then the pattern is judged to be a date or a number form, and the
 * value is converted to match and handed on. The named forms are resolved here too, each to a
 * fixed pattern or to a conversion of its own.
 */
#include "platform/Format.h"

#include "platform/Error.h"
#include "platform/FormatInternal.h"
#include "platform/Text.h"

namespace platform {

namespace detail {

Named namedForm(std::string_view pattern) {
    if (iequals(pattern, "General Date")) return Named::GeneralDate;
    if (iequals(pattern, "Short Date")) return Named::ShortDate;
    if (iequals(pattern, "Long Time")) return Named::LongTime;
    if (iequals(pattern, "General Number")) return Named::GeneralNumber;
    if (iequals(pattern, "Fixed")) return Named::Fixed;
    if (iequals(pattern, "Standard")) return Named::Standard;
    if (iequals(pattern, "Percent")) return Named::Percent;
    return Named::None;
}

bool isDateForm(Named n) {
    return n == Named::GeneralDate || n == Named::ShortDate || n == Named::LongTime;
}

// The two General forms have no pattern and give an empty view; formatNamed answers them before it
// would ask.
std::string_view namedPattern(Named n) {
    switch (n) {
    case Named::ShortDate:
        return "yyyy-mm-dd";
    case Named::LongTime:
        return "hh:nn:ss";
    case Named::Fixed:
        return "0.00";
    case Named::Standard:
        return "#,##0.00";
    case Named::Percent:
        return "0.00%";
    default:
        return {};
    }
}

std::string formatNamed(Named n, double value) {
    switch (n) {
    case Named::GeneralDate:
        return GeneralDate(value);
    case Named::GeneralNumber:
        return CStr(value);
    case Named::ShortDate:
    case Named::LongTime:
        return formatDatePattern(value, namedPattern(n));
    default:
        return formatNumberPattern(value, namedPattern(n));
    }
}

} // namespace detail

using namespace detail;

std::string Format(const Variant& value, std::string_view pattern) {
    const VbVarType kind = value.VarType();
    if (kind == vbNull || (kind == vbEmpty && pattern.empty())) return {};
    if (kind == vbObject || kind == vbArray) raiseRuntimeError(vberr::TypeMismatch);
    if (pattern.empty()) return CStr(value);

    const Named named = namedForm(pattern);
    // A name is settled by its kind before its letters are looked at: "Standard" holds d, n and s,
    // so isDatePattern would call it a date.
    const bool asDate = named != Named::None ? isDateForm(named) : isDatePattern(pattern);
    if (kind == vbString) {
        // Text is formatted only when it reads as what the pattern wants; otherwise it is shown as it is.
        if (asDate && IsDate(value)) return FormatDate(CDate(value), pattern);
        // Numeric text that IsDate refuses still fits a date pattern, its number being taken as
        // the date.
        if (IsNumeric(value))
            return asDate ? FormatDate(CDate(CDbl(value)), pattern) : FormatNumber(CDbl(value), pattern);
        return value.stringValue();
    }
    if (asDate) return FormatDate(CDate(value), pattern);
    // Taken out before the last line so that the amount does not pass through a Double.
    if (kind == vbCurrency) return formatCurrency(CCur(value), pattern);
    return FormatNumber(CDbl(value), pattern);
}

} // namespace platform
