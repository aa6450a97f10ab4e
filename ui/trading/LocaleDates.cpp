/*
 * Turns typed text into automation dates and back with format strings of the default locale.
 * parseDateText() tries each date form with each time form, then that date form alone, and last
 * the time forms alone; the first form that fits wins. The two text functions split the value with
 * platform::splitDate() and let the locale format the parts.
 */
#include "ui/trading/LocaleDates.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace korvaneui {

namespace {

// The long time without a time-zone field: an automation date carries no zone.
QString longTimeFormat(const QLocale& locale) {
    QString f = locale.timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

QString shortTimeFormat(const QLocale& locale) {
    QString f = locale.timeFormat(QLocale::ShortFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

// The short date with a four-digit year where the locale writes two.
QString fullYear(QString format) {
    // A format that already has yyyy is left alone, since replacing its yy pairs would double the
    // year. dd/MM/yy becomes dd/MM/yyyy.
    if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

platform::Date toDate(const QDate& d, const QTime& t) {
    return platform::makeDate(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

// A two-digit year read as 19xx is moved to the window that automation dates use.
QDate windowed(QDate d, const QString& format) {
    if (format.contains(QStringLiteral("yyyy")) || !format.contains(QStringLiteral("yy"))) return d;
    // Just the last two digits count: 29 gives 2029 and 30 gives 1930, whatever century the parser
    // chose.
    const int yy = d.year() % 100;
    return QDate(yy < 30 ? 2000 + yy : 1900 + yy, d.month(), d.day());
}

} // namespace

std::optional<platform::Date> parseDateText(const QString& input) {
    // Runs of white space shrink to one space, to match the single space that joins a date form to
    // a time form below.
    const QString text = input.simplified();
    if (text.isEmpty()) return std::nullopt;
    const QLocale locale;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QStringList dateForms = {fullYear(shortDate), shortDate, longDate, QStringLiteral("yyyy-MM-dd")};
    const QStringList timeForms = {longTimeFormat(locale), shortTimeFormat(locale), QStringLiteral("H:mm:ss"),
                                   QStringLiteral("H:mm")};
    for (const QString& df : dateForms) {
        for (const QString& tf : timeForms) {
            const QString form = df + QLatin1Char(' ') + tf;
            const QDateTime dt = locale.toDateTime(text, form);
            if (dt.isValid()) return toDate(windowed(dt.date(), df), dt.time());
        }
        const QDate d = locale.toDate(text, df);
        if (d.isValid()) return toDate(windowed(d, df), QTime(0, 0));
    }
    for (const QString& tf : timeForms) {
        const QTime t = locale.toTime(text, tf);
        // A time alone is a fraction of a day. TimeSerial() takes whole seconds, so the
        // milliseconds are added as a share of the 86400000 in a day.
        if (t.isValid()) return platform::TimeSerial(t.hour(), t.minute(), t.second()) + t.msec() / 86400000.0;
    }
    return std::nullopt;
}

QString generalDateText(platform::Date value) {
    const platform::DateParts p = platform::splitDate(value);
    const QLocale locale;
    QString text;
    if (p.days != 0) text = locale.toString(QDate(p.year, p.month, p.day), QLocale::ShortFormat);
    if (p.secondOfDay != 0) {
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += locale.toString(QTime(p.hour, p.minute, p.second), longTimeFormat(locale));
    }
    // A value of 0 has neither part and gives an empty text.
    return text;
}

QString shortDateText(platform::Date value) {
    const platform::DateParts p = platform::splitDate(value);
    return QLocale().toString(QDate(p.year, p.month, p.day), QLocale::ShortFormat);
}

} // namespace korvaneui
