#include "velmora/NumberText.h"

#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/Format.h"

#include <cmath>

namespace velmora {

std::string doubleToString(double value) {
    if (!std::isfinite(value))
        throw platform::Error(platform::vberr::InvalidProcedureCall, "velmora.UtilityGlobals:doubleToString",
                              "Value is not a finite number");
    // The runtime's general form, which also writes a negative zero as 0: the peer has no use for the sign.
    char text[platform::maxGeneralText];
    return std::string(text, platform::writeGeneral(text, value));
}

double doubleFromString(std::string_view text) {
    // Tabs around the number are allowed here as well as spaces.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return platform::readDecimal(text.substr(begin, end - begin), "velmora.UtilityGlobals:doubleFromString");
}

std::string formatTimestamp(platform::Date timestamp, int32_t formatOption, std::string_view format) {
    (void)formatOption; // the one option there is: the pattern as given
    if (format.empty()) return platform::GeneralDate(timestamp);
    return platform::FormatDate(timestamp, format);
}

} // namespace velmora
