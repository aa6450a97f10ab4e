/*
 * Writes dates as text in two steps: the pattern is parsed into tokens, then the tokens are filled
 * from the date's parts. Parsing needs a second pass, because whether an "m" is a month or a
 * minute depends on the fields around it. Filling also looks ahead, since an AM/PM anywhere
 * changes how hours are written. The general date skips the tokens and is put together directly.
 * Nothing is kept between calls, so a pattern is parsed anew each time.
 */
#include "platform/Format.h"

#include "platform/FormatInternal.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace platform {

using namespace detail;

namespace {

constexpr std::array<const char*, 12> MonthNames = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Writes the last two digits only: 7 gives "07" and 123 gives "23". n must not be negative.
void appendTwoDigits(std::string& out, int32_t n) {
    out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

// ---- date patterns --------------------------------------------------------------------------------

enum class DateField { Literal, DayOfYear, Year2, Year4, Month, Day, Weekday, ShortDate, Hour, Minute, Second, AmPm };

struct DateToken {
    DateField field;
    // The length of the letter run, which picks the width or the name form; 0 for literals and
    // AM/PM.
    int count = 0;
    std::string text; // literal text, or the "AM/PM" designator as written
};

// at must not be beyond the end of s: the subtraction is unsigned and would wrap.
bool startsWithNoCase(std::string_view s, size_t at, std::string_view what) {
    return s.size() - at >= what.size() && iequals(s.substr(at, what.size()), what);
}

std::vector<DateToken> parseDatePattern(std::string_view p) {
    std::vector<DateToken> tokens;
    // Neighbouring literal characters are joined into one token.
    const auto literal = [&](std::string_view text) {
        if (!tokens.empty() && tokens.back().field == DateField::Literal)
            tokens.back().text += text;
        else
            tokens.push_back({DateField::Literal, 0, std::string(text)});
    };
    for (size_t i = 0; i < p.size();) {
        // On success the call must have moved i past what it took, as the loop does not advance i
        // itself.
        if (takeEscapedLiteral(p, i, literal)) continue;
        const char c = p[i];
        const char l = lower(c);
        // Matched as a whole, or the M's in "AM/PM" would be read as months.
        if (startsWithNoCase(p, i, "AM/PM") || startsWithNoCase(p, i, "A/P")) {
            const size_t n = startsWithNoCase(p, i, "AM/PM") ? 5 : 3;
            tokens.push_back({DateField::AmPm, 0, std::string(p.substr(i, n))});
            i += n;
        } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 'n' || l == 's') {
            size_t run = 1;
            while (i + run < p.size() && lower(p[i + run]) == l)
                ++run;
            DateToken t{DateField::Literal, static_cast<int>(run), {}};
            switch (l) {
            case 'y':
                // "y" is the day of the year, "yy" and "yyy" the two-digit year, and four or more
                // the full year.
                t.field = run == 1 ? DateField::DayOfYear : run < 4 ? DateField::Year2 : DateField::Year4;
                break;
            case 'm':
                t.field = DateField::Month;
                break;
            case 'd':
                // "d" and "dd" are the day, "ddd" and "dddd" the weekday's name, and five or more
                // the short date.
                t.field = run <= 2 ? DateField::Day : run <= 4 ? DateField::Weekday : DateField::ShortDate;
                break;
            case 'h':
                t.field = DateField::Hour;
                break;
            case 'n':
                t.field = DateField::Minute;
                break;
            default:
                t.field = DateField::Second;
                break;
            }
            tokens.push_back(t);
            i += run;
        } else {
            literal(p.substr(i, 1));
            ++i;
        }
    }
    // "m" or "mm" right after an hour, or right before a second, means minutes.
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Runs of three or more ask for a month name and are never minutes.
        if (tokens[i].field != DateField::Month || tokens[i].count > 2) continue;
        // The nearest fields on each side, with literals skipped; a side without one stays empty
        // and matches nothing below. In "hh:mm" the m finds the hour and becomes minutes, while in
        // "dd/mm" it finds the day and stays a month. A minute changed here is seen as such by
        // later tokens, so in "hh:mm mm" the second run stays a month.
        std::optional<DateField> before, after;
        for (size_t j = i; j-- > 0;)
            if (tokens[j].field != DateField::Literal) {
                before = tokens[j].field;
                break;
            }
        for (size_t j = i + 1; j < tokens.size(); ++j)
            if (tokens[j].field != DateField::Literal) {
                after = tokens[j].field;
                break;
            }
        if (before == DateField::Hour || after == DateField::Second) tokens[i].field = DateField::Minute;
    }
    return tokens;
}

void appendShortDate(std::string& out, const DateParts& p) {
    // Always four year digits, so that the form sorts and reads back the same for the years below 1000.
    const std::string year = std::to_string(p.year);
    out.append(year.size() < 4 ? 4 - year.size() : 0, '0');
    out += year;
    out += '-';
    appendTwoDigits(out, p.month);
    out += '-';
    appendTwoDigits(out, p.day);
}

void appendLongTime(std::string& out, const DateParts& p) {
    appendTwoDigits(out, p.hour);
    out += ':';
    appendTwoDigits(out, p.minute);
    out += ':';
    appendTwoDigits(out, p.second);
}

// A count of two or more pads to two digits, so 7 gives "7" for "h" and "07" for "hh" or "hhh".
void appendNumber(std::string& out, int32_t n, int count) {
    if (count >= 2)
        appendTwoDigits(out, n);
    else
        out += std::to_string(n);
}

std::string formatDateTokens(const std::vector<DateToken>& tokens, const DateParts& p) {
    // Settled before anything is written, because the designator usually stands after the hour it
    // affects.
    bool twelveHour = false;
    for (const auto& t : tokens)
        twelveHour = twelveHour || t.field == DateField::AmPm;
    std::string out;
    for (const auto& t : tokens) {
        switch (t.field) {
        case DateField::Literal:
            out += t.text;
            break;
        case DateField::DayOfYear:
            out += std::to_string(p.dayOfYear);
            break;
        case DateField::Year2:
            appendTwoDigits(out, p.year % 100);
            break;
        case DateField::Year4: {
            const std::string y = std::to_string(p.year);
            // The min keeps the unsigned subtraction from wrapping when the year has more than
            // four digits; such a year is written whole.
            out.append(4 - std::min<size_t>(4, y.size()), '0');
            out += y;
            break;
        }
        case DateField::Month:
            if (t.count <= 2)
                appendNumber(out, p.month, t.count);
            else if (t.count == 3)
                out.append(MonthNames[static_cast<size_t>(p.month - 1)], 3);
            else
                out += MonthNames[static_cast<size_t>(p.month - 1)];
            break;
        case DateField::Day:
            appendNumber(out, p.day, t.count);
            break;
        case DateField::Weekday:
            // Weekdays count from 1 for Sunday, matching the order of DayNames.
            if (t.count == 3)
                out.append(DayNames[static_cast<size_t>(p.weekday - 1)], 3);
            else
                out += DayNames[static_cast<size_t>(p.weekday - 1)];
            break;
        case DateField::ShortDate:
            appendShortDate(out, p);
            break;
        case DateField::Hour: {
            int32_t h = p.hour;
            // Midnight and noon both show as 12: 0 gives 12, 12 gives 12 and 13 gives 1.
            if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            appendNumber(out, h, t.count);
            break;
        }
        case DateField::Minute:
            appendNumber(out, p.minute, t.count);
            break;
        case DateField::Second:
            appendNumber(out, p.second, t.count);
            break;
        case DateField::AmPm: {
            const bool pm = p.hour >= 12;
            // The first letter sets the case of the whole designator, so "am/PM" gives "am" or
            // "pm". The length tells "AM/PM" from "A/P".
            const bool lowerCase = t.text[0] == 'a' || t.text[0] == 'p';
            std::string d = t.text.size() == 5 ? (pm ? "PM" : "AM") : (pm ? "P" : "A");
            if (lowerCase) d = LCase(d);
            out += d;
            break;
        }
        }
    }
    return out;
}

} // namespace

namespace detail {

// An unescaped "0" or "#" anywhere makes it a number pattern, even after date letters. "AM/PM"
// needs no test of its own, since its M already counts as a date field.
bool isDatePattern(std::string_view p) {
    bool dateField = false;
    for (size_t i = 0; i < p.size();) {
        // The empty callback drops the text: escaped or quoted characters say nothing about the
        // kind of pattern.
        if (takeEscapedLiteral(p, i, [](std::string_view) {})) continue;
        const char l = lower(p[i]);
        if (p[i] == '0' || p[i] == '#') return false;
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 'n' || l == 's' || startsWithNoCase(p, i, "A/P"))
            dateField = true;
        ++i;
    }
    return dateField;
}

std::string formatDatePattern(Date value, std::string_view pattern) {
    return formatDateTokens(parseDatePattern(pattern), splitDate(value));
}

} // namespace detail

std::string GeneralDate(Date value) {
    const DateParts p = splitDate(value);
    std::string out;
    // Day zero shows the time alone, even at midnight, so a value of 0 gives "00:00:00" and not an
    // empty text.
    if (p.days == 0) {
        appendLongTime(out, p);
    } else {
        appendShortDate(out, p);
        if (p.secondOfDay != 0) {
            out += ' ';
            appendLongTime(out, p);
        }
    }
    return out;
}

std::string FormatDate(Date value, std::string_view pattern) {
    if (pattern.empty()) return GeneralDate(value);
    // Names are tried before parsing, or the letters of "Short Date" would be taken as fields. A
    // number name such as "Fixed" is honoured too and formats the date's numeric value.
    if (const Named n = namedForm(pattern); n != Named::None) return formatNamed(n, value);
    return formatDateTokens(parseDatePattern(pattern), splitDate(value));
}

} // namespace platform
