#include "velmora/NumberText.h"

#include "platform/Error.h"
#include "platform/Format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace velmora {

std::string doubleToString(double value) {
    if (!std::isfinite(value))
        throw platform::Error(platform::vberr::InvalidProcedureCall, "velmora.UtilityGlobals:doubleToString",
                              "Value is not a finite number");
    // to_chars, unlike printf, never takes the decimal point from the process's locale.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == 'e') c = 'E';
    // A negative zero is written as 0: the peer has no use for the sign.
    if (text == "-0") text = "0";
    return text;
}

double doubleFromString(std::string_view text) {
    const char* source = "velmora.UtilityGlobals:doubleFromString";
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    std::string_view body = text.substr(begin, end - begin);
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // from_chars would also take "inf" and "nan", and hexadecimal forms in its hex mode: only a plain
    // decimal number is accepted, so look at the characters first.
    bool digitSeen = false;
    for (char c : body) {
        if (c >= '0' && c <= '9')
            digitSeen = true;
        else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
            platform::raiseRuntimeError(platform::vberr::TypeMismatch, source);
    }
    if (!digitSeen || body.front() == '+' || body.front() == '-')
        platform::raiseRuntimeError(platform::vberr::TypeMismatch, source);
    double value = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range one way is an overflow; a tiny number that underflows is simply 0.
        if (body.find("e-") == std::string_view::npos && body.find("E-") == std::string_view::npos)
            platform::raiseRuntimeError(platform::vberr::Overflow, source);
        value = 0;
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        platform::raiseRuntimeError(platform::vberr::TypeMismatch, source);
    }
    return negative ? -value : value;
}

std::string formatTimestamp(platform::Date timestamp, int32_t formatOption, std::string_view format) {
    (void)formatOption; // the one option there is: the pattern as given
    if (format.empty()) return platform::GeneralDate(timestamp);
    return platform::FormatDate(timestamp, format);
}

} // namespace velmora
