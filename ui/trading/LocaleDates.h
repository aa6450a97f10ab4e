// Dates as users type and read them: in the forms of the user's locale (QLocale's default), converted to
// and from automation dates. These are the only date texts in the toolkit that follow a locale; everything
// else formats in the C locale.
#pragma once
#include "platform/Date.h"

#include <QString>

#include <optional>

namespace korvaneui {

// A date, a date with a time, or a time alone (then less than one day), in the locale's short or long
// forms, a four-digit year also where the locale's short form has two, or ISO 8601 (yyyy-MM-dd[ HH:mm[:ss]]).
// A two-digit year means 2000 to 2029 or 1930 to 1999. None for any other text.
std::optional<platform::Date> parseDateText(const QString& text);

// The locale's short date and its long time, the date left out when the date part is 0 and the time when
// it is midnight.
QString generalDateText(platform::Date value);
// The locale's short date alone.
QString shortDateText(platform::Date value);

} // namespace korvaneui
