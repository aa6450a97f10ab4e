/*
 * Turns a Double or a Currency into text under a pattern of up to three sections, for positive,
 * negative and zero values. The value becomes decimal digits with a movable point, a section is
 * chosen by sign and zero, and that section is parsed into tokens and place counts. The digits are
 * then scaled and rounded, and a walk over the tokens writes them among the literal text. An empty
 * pattern gives the value's plain text.
 */
#include "platform/Format.h"

#include "platform/DecimalText.h"
#include "platform/FormatInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

using namespace detail;

namespace {

// A Currency exactly: all of its up to nineteen digits count, not fifteen as for a Double.
DecimalDigits toDecimal(Currency value) {
    const int64_t scaled = value.scaled();
    // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude does not
    // fit the signed type. The 4 sets the decimal places: a scaled 12345 stands for 1.2345.
    return decimalDigits(scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled), 4);
}

// Leading zeros are dropped and a value below one gives no digits; formatSection pads to what the
// pattern forces. So 0.5 prints as ".5" under "#.0" but as "0.5" under "0.0".
std::string integerDigits(const DecimalDigits& d) {
    if (d.point <= 0 || d.isZero()) return {};
    std::string s;
    for (int32_t i = 0; i < d.point; ++i)
        if (!s.empty() || d.at(i) != '0') s += d.at(i);
    return s;
}

// For 0.05 the point is at -1, so the first index asked for is negative: this relies on at()
// answering '0' outside the stored digits.
std::string fractionDigits(const DecimalDigits& d, int count) {
    std::string s;
    for (int k = 0; k < count; ++k)
        s += d.at(d.point + k);
    return s;
}

enum class NumKind { Literal, Digit, Point, Comma, Percent, Exponent };

struct NumToken {
    NumKind kind;
    char ch = 0;      // '0' or '#' for a digit; 'E'/'e' for an exponent
    std::string text; // literal text; for an exponent its sign style ('+' or '-') then its placeholders
};

struct NumberSection {
    std::vector<NumToken> tokens;
    // The Min counts are the digits shown even when they are padding zeros: "#,##0.0#" has 4
    // integer places with 1 forced, and 2 fraction places with 1 forced.
    int integerPlaces = 0, integerMin = 0;
    int fractionPlaces = 0, fractionMin = 0;
    bool grouping = false;
    int scaleCommas = 0, percents = 0;
    bool exponent = false;
};

// Works in two passes, because what a comma means depends on the digits that come after it: the
// first pass makes tokens, the second counts places and sorts the commas.
NumberSection parseNumberSection(std::string_view p) {
    NumberSection s;
    auto& t = s.tokens;
    const auto literal = [&](std::string_view text) {
        if (!t.empty() && t.back().kind == NumKind::Literal)
            t.back().text += text;
        else
            t.push_back({NumKind::Literal, 0, std::string(text)});
    };
    bool seenPoint = false;
    for (size_t i = 0; i < p.size();) {
        if (takeEscapedLiteral(p, i, literal)) continue;
        const char c = p[i];
        if (c == '0' || c == '#') {
            t.push_back({NumKind::Digit, c, {}});
            ++i;
        } else if (c == '.' && !seenPoint && !s.exponent) {
            // A second point, or a comma after the point, fails these tests and ends up as literal
            // text.
            seenPoint = true;
            t.push_back({NumKind::Point, c, {}});
            ++i;
        } else if (c == ',' && !seenPoint && !s.exponent) {
            t.push_back({NumKind::Comma, c, {}});
            ++i;
        } else if (c == '%') {
            ++s.percents;
            t.push_back({NumKind::Percent, c, {}});
            ++i;
        } else if ((c == 'E' || c == 'e') && !s.exponent && i + 1 < p.size() && (p[i + 1] == '+' || p[i + 1] == '-')) {
            // Placeholders directly after the sign are taken into the exponent's token, so that
            // the second pass does not count them as fraction places.
            s.exponent = true;
            NumToken e{NumKind::Exponent, c, std::string(1, p[i + 1])};
            i += 2;
            while (i < p.size() && (p[i] == '0' || p[i] == '#'))
                e.text += p[i++];
            t.push_back(e);
        } else {
            literal(p.substr(i, 1));
            ++i;
        }
    }

    // Integer places are the digits before the point (or the exponent); a comma between two of them
    // groups thousands, commas after the last of them divide by a thousand each.
    bool inInteger = true, seenZero = false;
    int fractionIndex = 0;
    std::vector<size_t> integerCommas;
    int lastIntegerDigit = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        const NumToken& k = t[i];
        if (k.kind == NumKind::Point || k.kind == NumKind::Exponent) inInteger = false;
        if (k.kind == NumKind::Digit) {
            if (inInteger) {
                ++s.integerPlaces;
                // From the first '0' on, '#' places are forced too: "0##" shows 5 as "005".
                seenZero = seenZero || k.ch == '0';
                if (seenZero) ++s.integerMin;
                lastIntegerDigit = static_cast<int>(i);
            } else {
                ++s.fractionPlaces;
                ++fractionIndex;
                // The last '0' decides how many fraction digits are forced, so ".#0" forces two.
                if (k.ch == '0') s.fractionMin = fractionIndex;
            }
        }
        if (k.kind == NumKind::Comma) integerCommas.push_back(i);
    }
    // In "#,##0,," the first comma groups and the last two scale, so 1234567 prints as "1". A
    // comma ahead of the first digit does neither.
    for (size_t commaIndex : integerCommas) {
        if (lastIntegerDigit >= 0 && static_cast<int>(commaIndex) < lastIntegerDigit) {
            bool digitBefore = false;
            for (size_t j = 0; j < commaIndex; ++j)
                digitBefore = digitBefore || t[j].kind == NumKind::Digit;
            s.grouping = s.grouping || digitBefore;
        } else if (lastIntegerDigit >= 0) {
            ++s.scaleCommas;
        }
    }
    return s;
}

// Works from the right so that an insertion does not shift the positions still to come: 1234567
// becomes 1234,567 at index 4, then 1,234,567 at index 1.
void insertGrouping(std::string& digits) {
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), 1, ',');
}

std::string formatSection(const NumberSection& s, DecimalDigits d, bool withSign) {
    // Scaling moves the point and leaves the digits alone, and must come before rounding: 0.256
    // under "0%" has its point moved from 0 to 2, then rounds to "26%". Scaling commas are ignored
    // when there is an exponent.
    if (d.count != 0) d.point += 2 * s.percents - 3 * (s.exponent ? 0 : s.scaleCommas);

    int exponentValue = 0;
    if (s.exponent && d.count != 0) {
        const int places = s.integerPlaces;
        // The point is set to the number of integer places and the exponent takes up the
        // difference: 12345 under "0.00E+00" has point 5 and one place, giving exponent 4 and
        // "1.23E+04".
        exponentValue = d.point - places;
        d.point = places;
        d.roundAt(s.fractionPlaces);
        // Rounding can carry into a new digit: 9.999 under "0.00E+00" becomes 10.00, so the point
        // goes back to 1 and the exponent rises to 1, for "1.00E+01".
        if (d.point > places) {
            exponentValue += d.point - places;
            d.point = places;
        }
    } else {
        d.roundAt(s.fractionPlaces);
    }

    std::string integer = integerDigits(d);
    // Padding comes before grouping so that forced zeros get their commas: 12 under "0,000" prints
    // as "0,012".
    if (static_cast<int>(integer.size()) < s.integerMin)
        integer.insert(0, static_cast<size_t>(s.integerMin) - integer.size(), '0');
    if (s.grouping) insertGrouping(integer);
    std::string fraction = fractionDigits(d, s.fractionPlaces);
    while (static_cast<int>(fraction.size()) > s.fractionMin && fraction.back() == '0')
        fraction.pop_back();

    // Tested after rounding, so that -0.001 under "0.00" prints as "0.00" without a sign.
    std::string out = withSign && !d.isZero() ? "-" : "";
    int integerSeen = 0;
    int fractionSeen = 0;
    bool integerWritten = false;
    // Covers patterns with no integer place ahead of the point: ".00" still shows 12.5 as "12.50".
    const auto writeInteger = [&]() {
        if (!integerWritten) out += integer;
        integerWritten = true;
    };
    for (const NumToken& k : s.tokens) {
        switch (k.kind) {
        case NumKind::Literal:
            out += k.text;
            break;
        case NumKind::Percent:
            out += '%';
            break;
        case NumKind::Comma:
            break;
        case NumKind::Point:
            writeInteger();
            out += '.';
            break;
        case NumKind::Exponent: {
            writeInteger();
            out += k.ch;
            if (exponentValue < 0)
                out += '-';
            else if (k.text[0] == '+')
                out += '+';
            const std::string e = std::to_string(exponentValue < 0 ? -exponentValue : exponentValue);
            // A '#' in the exponent forces no digit: exponent 4 prints as "04" for "00" but as "4"
            // for "##".
            const auto minDigits = static_cast<size_t>(std::count(k.text.begin() + 1, k.text.end(), '0'));
            if (e.size() < minDigits) out.append(minDigits - e.size(), '0');
            out += e;
            break;
        }
        case NumKind::Digit:
            if (integerSeen < s.integerPlaces) {
                // Integer digits fill the places from the right; the first place takes any extra ones.
                const int place = integerSeen++;
                // The commas are already in the text, so it no longer lines up with the places:
                // the first place writes all of it and the others nothing.
                if (s.grouping) {
                    if (place == 0) writeInteger();
                    break;
                }
                const int n = static_cast<int>(integer.size());
                const int fromRight = s.integerPlaces - 1 - place;
                if (place == 0) {
                    // With 12345 under "(00) 00", n is 5 for 4 places, so lead is 2 and the first
                    // place writes "12"; the rest write one digit each, for "(123) 45".
                    const int lead = n - s.integerPlaces + 1;
                    if (lead > 0) out.append(integer, 0, static_cast<size_t>(lead));
                } else if (n - 1 - fromRight >= 0) {
                    out += integer[static_cast<size_t>(n - 1 - fromRight)];
                }
                if (integerSeen == s.integerPlaces) integerWritten = true;
            } else {
                if (fractionSeen < static_cast<int>(fraction.size()))
                    out += fraction[static_cast<size_t>(fractionSeen)];
                ++fractionSeen;
            }
            break;
        }
    }
    return out;
}

// Splits at ';' outside quotes and escapes.
std::vector<std::string_view> splitSections(std::string_view p) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < p.size(); ++i) {
        // A backslash inside quotes is plain text here, as it is in takeEscapedLiteral; the two
        // must agree on where a literal ends.
        if (p[i] == '"')
            quoted = !quoted;
        else if (!quoted && p[i] == '\\')
            ++i;
        else if (!quoted && p[i] == ';') {
            sections.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    // Even an empty pattern yields one section, which formatMagnitude counts on when it reads
    // sections[0].
    sections.push_back(p.substr(start));
    return sections;
}

// Formats a value given as its magnitude and sign; general() gives its text for an empty section.
template <class General>
std::string formatMagnitude(const DecimalDigits& magnitude, bool negative, std::string_view pattern,
                            const General& general) {
    const auto sections = splitSections(pattern);
    std::string_view section = sections[0];
    bool withSign = negative;
    // A negative section supplies its own sign or brackets, so no minus is added. When it is
    // missing or empty, the first section serves, with a minus.
    if (negative && sections.size() >= 2 && !sections[1].empty()) {
        section = sections[1];
        withSign = false;
    } else if (magnitude.isZero() && sections.size() >= 3 && !sections[2].empty()) {
        // Zero is judged before rounding: 0.001 under a first section of "0.00" stays there and
        // prints "0.00".
        section = sections[2];
    }
    if (section.empty()) return general();
    return formatSection(parseNumberSection(section), magnitude, withSign);
}

} // namespace

namespace detail {

std::string formatNumberPattern(double value, std::string_view pattern) {
    // Infinities and NaN have no decimal digits to lay out.
    if (!std::isfinite(value)) return CStr(value);
    return formatMagnitude(decimalDigits(value), value < 0, pattern, [value] { return CStr(value); });
}

std::string formatCurrency(Currency value, std::string_view pattern) {
    const Named n = namedForm(pattern);
    if (pattern.empty() || n == Named::GeneralNumber) return value.toString();
    // A named form without a pattern leaves this empty, and formatMagnitude then falls back to
    // toString().
    if (n != Named::None) pattern = namedPattern(n);
    return formatMagnitude(toDecimal(value), value.scaled() < 0, pattern, [value] { return value.toString(); });
}

} // namespace detail

std::string FormatNumber(double value, std::string_view pattern) {
    if (pattern.empty()) return CStr(value);
    // Names are tried first, since the pattern parser would take their letters as literal text.
    if (const Named n = namedForm(pattern); n != Named::None) return formatNamed(n, value);
    return formatNumberPattern(value, pattern);
}

} // namespace platform
