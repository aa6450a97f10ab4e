// What the date and the number halves of Format share: the named forms, the escapes of a pattern, and
// each half's pattern formatter for the other's named forms and for Format's choice between them.
#pragma once
#include "platform/Currency.h"
#include "platform/Date.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::detail {

enum class Named { None, GeneralDate, ShortDate, LongTime, GeneralNumber, Fixed, Standard, Percent };

Named namedForm(std::string_view pattern);
bool isDateForm(Named n);
// The pattern that stands for a named form (none for the general forms, which are not patterns).
std::string_view namedPattern(Named n);
std::string formatNamed(Named n, double value);

// Date and number patterns escape text alike: a backslash takes the next character as it stands, and
// double quotes take what they enclose (to the end when unclosed). On either, hands the text to literal,
// moves i past it and answers true.
template <class Literal> bool takeEscapedLiteral(std::string_view p, size_t& i, const Literal& literal) {
    if (p[i] == '\\') {
        if (i + 1 < p.size()) literal(p.substr(i + 1, 1));
        i += 2;
        return true;
    }
    if (p[i] == '"') {
        const size_t end = p.find('"', i + 1);
        literal(p.substr(i + 1, (end == std::string_view::npos ? p.size() : end) - i - 1));
        i = end == std::string_view::npos ? p.size() : end + 1;
        return true;
    }
    return false;
}

// A pattern is a date pattern when it holds a date or time field and no digit placeholder outside
// quotes and escapes ("0.00 USD" stays a number pattern).
bool isDatePattern(std::string_view p);
std::string formatDatePattern(Date value, std::string_view pattern);
std::string formatNumberPattern(double value, std::string_view pattern);
std::string formatCurrency(Currency value, std::string_view pattern);

} // namespace platform::detail
