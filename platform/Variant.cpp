/*
 * Converts and compares Variants by switching on VarType, with text parsed by scanNumber or
 * scanDate first. In the conversions Empty counts as zero, False or an empty text, True as the
 * number -1, and Null, objects and arrays raise errors. compare chooses a common form for its two
 * operands and builds on the same conversions. The kind and the held value have to match, because
 * values are read with std::get after a test of the kind alone; a Date is held as a double.
 */
#include "platform/Variant.h"

#include "platform/DecimalText.h"
#include "platform/DecimalTextInternal.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Text.h"

#include <cmath>
#include <optional>

namespace platform {

// Reads the held value without a conversion. std::get throws when T is not the type held, so
// callers test VarType first; both vbDouble and vbDate are read as double.
struct VariantAccess {
    template <class T> static const T& get(const Variant& v) { return std::get<T>(v.v_); }
    static void setNull(Variant& v) { v.kind_ = vbNull; }
    static std::shared_ptr<VariantArray>& array(Variant& v) { return std::get<std::shared_ptr<VariantArray>>(v.v_); }
};

namespace {

__extension__ using Int128 = __int128;

using VA = VariantAccess;

// [[noreturn]] lets a switch case that calls this end without a break or a return value.
[[noreturn]] void typeMismatch() {
    raiseRuntimeError(vberr::TypeMismatch);
}
[[noreturn]] void invalidUseOfNull() {
    raiseRuntimeError(vberr::InvalidUseOfNull);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Numeric text as the runtime accepts it in the C locale: surrounding blanks, an optional sign, digits
// with an optional decimal point, an optional exponent (E or D), or an "&H"/"&O" literal.
struct NumberText {
    std::string_view number; // the decimal number, without the blanks
    detail::DecimalParts parts;
    std::optional<int32_t> radixValue;
};

// The whole text has to be a number, unlike in Val: "12abc" gives nothing. The result's number is
// a view into s, so the caller's text has to outlive it.
std::optional<NumberText> scanNumber(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    if (s.empty()) return std::nullopt;

    NumberText n;
    if (s.size() >= 3 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H' || s[1] == 'o' || s[1] == 'O')) {
        const int radix = (s[1] == 'h' || s[1] == 'H') ? 16 : 8;
        const std::string_view digits = s.substr(2);
        for (char c : digits)
            if (detail::radixDigit(c, radix) < 0) return std::nullopt;
        int32_t value = 0;
        if (!detail::radixValue(digits, radix, value)) return std::nullopt;
        n.radixValue = value;
        return n;
    }
    if (detail::scanDecimal(s, true, n.parts) != s.size()) return std::nullopt;
    n.number = s;
    return n;
}

// Raises 6 when the text's magnitude is beyond a Double; one too small for a Double is 0.
double toDouble(const NumberText& n) {
    if (n.radixValue) return *n.radixValue;
    double value = 0;
    if (detail::decimalValue(n.number, n.parts, value) == detail::DecimalRead::Overflow)
        raiseRuntimeError(vberr::Overflow);
    return value == 0 ? 0 : value; // no negative zero
}

// Exact decimal to Currency, rounding ties to even beyond four decimals.
Currency toCurrency(const NumberText& n) {
    // Decimal text becomes scaled units without passing through a Double, so "0.1" is exactly 1000
    // units.
    if (n.radixValue) return Currency::fromInt(*n.radixValue);
    std::string digits = std::string(n.parts.integer) + std::string(n.parts.fraction);
    const size_t first = digits.find_first_not_of('0');
    // Zero is settled here whatever its exponent. After the erase the first digit is not zero, so
    // the digit count tells the magnitude.
    if (first == std::string::npos) return {};
    digits.erase(0, first);
    const int64_t shift =
        n.parts.exponent - static_cast<int64_t>(n.parts.fraction.size()) + 4; // scaled = digits x 10^shift
    Int128 scaled = 0;
    const Int128 limit = Int128{1} << 64;
    // The number of leading digits that survive. For "1.23455" the digits are 123455 and shift is
    // 0 - 5 + 4 = -1, so five are kept; 12345 is odd and the dropped 5 is a tie, which gives
    // 12346, or 1.2346.
    const int64_t keep = static_cast<int64_t>(digits.size()) + std::min<int64_t>(shift, 0);
    // More than 20 digits means at least 10^20, out of range in any case. Raising here also bounds
    // the loops below and keeps Int128 from overflowing.
    if (keep + std::max<int64_t>(shift, 0) > 20) raiseRuntimeError(vberr::Overflow);
    for (int64_t i = 0; i < keep; ++i)
        scaled = scaled * 10 + (digits[static_cast<size_t>(i)] - '0');
    for (int64_t i = 0; i < shift; ++i)
        scaled *= 10;
    if (keep < static_cast<int64_t>(digits.size())) {
        // The dropped digits decide the rounding.
        const std::string_view dropped =
            std::string_view(digits).substr(static_cast<size_t>(std::max<int64_t>(keep, 0)));
        // With keep below 0 the first dropped place is a zero in front of the digits: "0.000005"
        // is 0.05 units and rounds to 0, although its digit is a 5.
        const char lead = keep < 0 ? '0' : dropped[0];
        const bool restNonZero = dropped.substr(keep < 0 ? 0 : 1).find_first_not_of('0') != std::string_view::npos;
        if (lead > '5' || (lead == '5' && restNonZero) || (lead == '5' && !restNonZero && scaled % 2 != 0)) ++scaled;
    }
    if (scaled >= limit) raiseRuntimeError(vberr::Overflow);
    // The sign is applied after the rounding, so both signs round alike, and before the last
    // check, so that INT64_MIN units are accepted.
    if (n.parts.negative) scaled = -scaled;
    if (scaled > INT64_MAX || scaled < INT64_MIN) raiseRuntimeError(vberr::Overflow);
    return Currency::fromScaled(static_cast<int64_t>(scaled));
}

double numericText(const std::string& s) {
    const auto n = scanNumber(s);
    if (!n) typeMismatch();
    return toDouble(*n);
}

// Parses "yyyy-mm-dd[ hh:nn[:ss]]" (or with '/') and "hh:nn[:ss]".
std::optional<Date> scanDate(std::string_view s) {
    size_t i = 0;
    const auto number = [&](size_t minDigits, size_t maxDigits) -> std::optional<int32_t> {
        size_t start = i;
        int32_t value = 0;
        while (i < s.size() && isDigit(s[i]) && i - start < maxDigits)
            value = value * 10 + (s[i++] - '0');
        if (i - start < minDigits) return std::nullopt;
        return value;
    };
    // Owns the text that s views from here on, so it has to live to the end of the function.
    const auto trimmed = Trim(s);
    s = trimmed;
    const auto timeOfDay = [&]() -> std::optional<double> {
        const auto h = number(1, 2);
        if (!h || i >= s.size() || s[i] != ':') return std::nullopt;
        ++i;
        const auto m = number(2, 2);
        if (!m) return std::nullopt;
        int32_t sec = 0;
        if (i < s.size() && s[i] == ':') {
            ++i;
            const auto sv = number(2, 2);
            if (!sv) return std::nullopt;
            sec = *sv;
        }
        if (*h > 23 || *m > 59 || sec > 59) return std::nullopt;
        // A fraction of a day: 18:00 gives 64800 / 86400 = 0.75.
        return (*h * 3600 + *m * 60 + sec) / 86400.0;
    };

    // A colon in the second or third place means a time alone, which gives a fraction with no day
    // part.
    if (s.size() >= 3 && (s[1] == ':' || s[2] == ':')) {
        const auto t = timeOfDay();
        if (!t || i != s.size()) return std::nullopt;
        return *t;
    }
    const auto y = number(4, 4);
    if (!y || i >= s.size() || (s[i] != '-' && s[i] != '/')) return std::nullopt;
    const char separator = s[i++];
    const auto mo = number(1, 2);
    // Both separators have to be the same: "2024-01/05" is refused.
    if (!mo || i >= s.size() || s[i] != separator) return std::nullopt;
    ++i;
    const auto d = number(1, 2);
    if (!d || *y < 100 || *mo < 1 || *mo > 12 || *d < 1) return std::nullopt;
    const Date date = DateSerial(*y, *mo, *d);
    if (Day(date) != *d) return std::nullopt; // 31 April and the like
    if (i == s.size()) return date;
    if (s[i] != ' ') return std::nullopt;
    while (i < s.size() && s[i] == ' ')
        ++i;
    const auto t = timeOfDay();
    if (!t || i != s.size()) return std::nullopt;
    // Before day 0 the time counts away from zero: day -1 at 06:00 is -1.25, not -0.75.
    return date < 0 ? date - *t : date + *t;
}

bool isNumericKind(VbVarType k) {
    return k == vbEmpty || k == vbBoolean || k == vbLong || k == vbDouble || k == vbCurrency || k == vbDate;
}

bool isWholeKind(VbVarType k) {
    return k == vbEmpty || k == vbBoolean || k == vbLong;
}

int64_t wholeValue(const Variant& v) {
    switch (v.VarType()) {
    case vbBoolean:
        return VA::get<bool>(v) ? -1 : 0;
    case vbLong:
        return VA::get<int32_t>(v);
    default:
        return 0;
    }
}

template <class T> int order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Whole numbers are compared as integers, and Currency beside Currency or a whole number as
// Currency, since large amounts would lose digits in a Double. A Double or Date on either side
// brings both to Double.
int compareNumbers(const Variant& a, const Variant& b) {
    const VbVarType ka = a.VarType();
    const VbVarType kb = b.VarType();
    if (isWholeKind(ka) && isWholeKind(kb)) return order(wholeValue(a), wholeValue(b));
    if ((ka == vbCurrency || isWholeKind(ka)) && (kb == vbCurrency || isWholeKind(kb))) return order(CCur(a), CCur(b));
    return order(CDbl(a), CDbl(b));
}

// Text beside a Date is tried as a date first and then as a number, so "2" can still be compared
// with a Date.
double textAgainst(const Variant& text, const Variant& other) {
    if (other.VarType() == vbDate) {
        if (const auto d = scanDate(text.stringValue())) return *d;
    }
    return numericText(text.stringValue());
}

// In the default rounding mode ties go to the even number: 2.5 gives 2, 3.5 gives 4. The range is
// tested after rounding, so 32767.4 fits an Integer and 32767.5 does not; the negated test also
// catches NaN. The cast comes last because it is undefined for a value out of range.
int32_t roundToLong(double d, double low, double high) {
    const double r = std::nearbyint(d);
    if (!(r >= low && r <= high)) raiseRuntimeError(vberr::Overflow);
    return static_cast<int32_t>(r);
}

// Rounds ties to even with integers alone. -3.5 is -35000 units: q is -3, r is -5000, twice equals
// Scale and q is odd, so the result is -4. The step takes its sign from s because q is 0 for
// amounts such as -0.75.
int64_t roundCurrency(Currency c) {
    const int64_t s = c.scaled();
    int64_t q = s / Currency::Scale;
    const int64_t r = s % Currency::Scale;
    const int64_t twice = (r < 0 ? -r : r) * 2;
    if (twice > Currency::Scale || (twice == Currency::Scale && q % 2 != 0)) q += s < 0 ? -1 : 1;
    return q;
}

// low and high are the target type's limits. Text goes through a Double, so "2.5" gives 2. Empty
// and Boolean skip the test because 0 and -1 fit both ranges in use.
int32_t toWhole(const Variant& v, int32_t low, int32_t high) {
    switch (v.VarType()) {
    case vbEmpty:
        return 0;
    case vbNull:
        invalidUseOfNull();
    case vbBoolean:
        return VA::get<bool>(v) ? -1 : 0;
    case vbLong: {
        const int32_t n = VA::get<int32_t>(v);
        if (n < low || n > high) raiseRuntimeError(vberr::Overflow);
        return n;
    }
    case vbCurrency: {
        const int64_t n = roundCurrency(VA::get<Currency>(v));
        if (n < low || n > high) raiseRuntimeError(vberr::Overflow);
        return static_cast<int32_t>(n);
    }
    case vbDouble:
    case vbDate:
        return roundToLong(VA::get<double>(v), low, high);
    case vbString:
        return roundToLong(numericText(VA::get<std::string>(v)), low, high);
    default:
        typeMismatch();
    }
}

} // namespace

Variant& Variant::assign(const Variant& other) {
    // The value first: should copying it fail, this Variant keeps what it held.
    v_ = other.v_;
    kind_ = other.kind_;
    return *this;
}

Variant Variant::null() {
    Variant v;
    VA::setNull(v);
    return v;
}

const std::string& Variant::stringValue() const {
    if (kind_ != vbString) typeMismatch();
    return std::get<std::string>(v_);
}

const std::shared_ptr<Object>& Variant::objectValue() const {
    if (kind_ != vbObject) typeMismatch();
    return std::get<std::shared_ptr<Object>>(v_);
}

const VariantArray& Variant::arrayValue() const {
    if (kind_ != vbArray) typeMismatch();
    return *std::get<std::shared_ptr<VariantArray>>(v_);
}

VariantArray& Variant::arrayValue() {
    if (kind_ != vbArray) typeMismatch();
    auto& shared = VA::array(*this);
    // Copies of a Variant share one array until one of them asks for write access. A reference
    // obtained here must not be written through once the Variant has been copied, since the copy
    // would change too.
    if (shared.use_count() != 1) shared = std::make_shared<VariantArray>(*shared); // copy on write
    return *shared;
}

namespace detail {
int32_t CLngAny(const Variant& v) {
    return toWhole(v, INT32_MIN, INT32_MAX);
}
} // namespace detail

int16_t CInt(const Variant& v) {
    return static_cast<int16_t>(toWhole(v, INT16_MIN, INT16_MAX));
}

namespace detail {
double CDblAny(const Variant& v) {
    switch (v.VarType()) {
    case vbEmpty:
        return 0;
    case vbNull:
        invalidUseOfNull();
    case vbBoolean:
        return VA::get<bool>(v) ? -1 : 0;
    case vbLong:
        return VA::get<int32_t>(v);
    case vbCurrency:
        return VA::get<Currency>(v).toDouble();
    case vbDouble:
    case vbDate:
        return VA::get<double>(v);
    case vbString:
        return numericText(VA::get<std::string>(v));
    default:
        typeMismatch();
    }
}
} // namespace detail

Currency CCur(const Variant& v) {
    switch (v.VarType()) {
    case vbEmpty:
        return {};
    case vbNull:
        invalidUseOfNull();
    case vbBoolean:
        return Currency::fromInt(VA::get<bool>(v) ? -1 : 0);
    case vbLong:
        return Currency::fromInt(VA::get<int32_t>(v));
    case vbCurrency:
        return VA::get<Currency>(v);
    case vbDouble:
    case vbDate:
        return Currency::fromDouble(VA::get<double>(v));
    // Converted from the decimal digits; a detour through CDbl would round to binary first.
    case vbString: {
        const auto n = scanNumber(VA::get<std::string>(v));
        if (!n) typeMismatch();
        return toCurrency(*n);
    }
    default:
        typeMismatch();
    }
}

Date CDate(const Variant& v) {
    Date d = 0;
    switch (v.VarType()) {
    case vbEmpty:
        return 0;
    case vbNull:
        invalidUseOfNull();
    // Text has to have a form that scanDate knows: "2" as text is a type mismatch, although the
    // number 2 converts.
    case vbString: {
        const auto parsed = scanDate(VA::get<std::string>(v));
        if (!parsed) typeMismatch();
        return *parsed;
    }
    case vbBoolean:
    case vbLong:
    case vbCurrency:
    case vbDouble:
    case vbDate:
        d = CDbl(v);
        break;
    default:
        typeMismatch();
    }
    (void)splitDate(d); // raises 6 outside the range of dates
    return d;
}

bool CBool(const Variant& v) {
    switch (v.VarType()) {
    case vbEmpty:
        return false;
    case vbNull:
        invalidUseOfNull();
    case vbBoolean:
        return VA::get<bool>(v);
    case vbLong:
        return VA::get<int32_t>(v) != 0;
    case vbCurrency:
        return VA::get<Currency>(v).scaled() != 0;
    case vbDouble:
    case vbDate:
        return VA::get<double>(v) != 0;
    case vbString: {
        const std::string& s = VA::get<std::string>(v);
        // Case is ignored but blanks are not trimmed: " True" goes on to numericText and is a type
        // mismatch.
        if (iequals(s, "True")) return true;
        if (iequals(s, "False")) return false;
        return numericText(s) != 0;
    }
    default:
        typeMismatch();
    }
}

std::string CStr(double d) {
    char text[maxGeneralText];
    return std::string(text, writeGeneral(text, d));
}

std::string CStr(const Variant& v) {
    switch (v.VarType()) {
    case vbEmpty:
        return {};
    case vbNull:
        invalidUseOfNull();
    case vbBoolean:
        return VA::get<bool>(v) ? "True" : "False";
    case vbLong:
        return std::to_string(VA::get<int32_t>(v));
    case vbCurrency:
        return VA::get<Currency>(v).toString();
    case vbDouble:
        return CStr(VA::get<double>(v));
    case vbDate:
        return GeneralDate(VA::get<double>(v));
    case vbString:
        return VA::get<std::string>(v);
    default:
        typeMismatch();
    }
}

bool IsNumeric(const Variant& v) {
    switch (v.VarType()) {
    case vbEmpty:
    case vbBoolean:
    case vbLong:
    case vbDouble:
    case vbCurrency:
        return true;
    case vbString: {
        const auto n = scanNumber(VA::get<std::string>(v));
        if (!n) return false;
        try {
            (void)toDouble(*n);
            return true;
        } catch (const Error&) {
            return false;
        }
    }
    default:
        return false;
    }
}

// A time alone, such as "6:30", counts as a date. A plain number does not, although CDate converts
// it.
bool IsDate(const Variant& v) {
    if (v.VarType() == vbDate) return true;
    if (v.VarType() != vbString) return false;
    try {
        return scanDate(VA::get<std::string>(v)).has_value();
    } catch (const Error&) {
        return false;
    }
}

bool IsEmpty(const Variant& v) {
    return v.isEmpty();
}
bool IsNull(const Variant& v) {
    return v.isNull();
}
bool IsObject(const Variant& v) {
    return v.isObject();
}

// Null equals nothing, not even Null, where compare would raise. Two objects are equal when they
// are the same object. Other pairs go to compare, so this can raise too, for example for "abc"
// beside a number.
bool operator==(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return false;
    if (a.isObject() && b.isObject()) return a.objectValue() == b.objectValue();
    return compare(a, b) == 0;
}

// Empty acts as "" beside text and as 0 beside a number. Two texts compare byte by byte and with
// case, so "10" comes before "9"; beside the Long 9 the text "10" is read as a number and is
// greater.
int compare(const Variant& a, const Variant& b) {
    const VbVarType ka = a.VarType();
    const VbVarType kb = b.VarType();
    if (ka == vbNull || kb == vbNull) invalidUseOfNull();
    if (ka == vbString && kb == vbString) return order(a.stringValue(), b.stringValue());
    if (ka == vbEmpty && kb == vbString) return order(std::string(), b.stringValue());
    if (ka == vbString && kb == vbEmpty) return order(a.stringValue(), std::string());
    if (isNumericKind(ka) && isNumericKind(kb)) return compareNumbers(a, b);
    if (ka == vbString && isNumericKind(kb)) return order(textAgainst(a, b), CDbl(b));
    if (isNumericKind(ka) && kb == vbString) return order(CDbl(a), textAgainst(b, a));
    typeMismatch();
}

} // namespace platform
