#include "providers/quotetracker/Globals.h"

#include "platform/Calendar.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/PerThread.h"
#include "providers/quotetracker/QTAPI.h"
#include "spinterfaces/SharedEngines.h"
#include "spinterfaces/TickfileFormatIds.h"

#include <cmath>
#include <vector>

namespace tickferry {

namespace {

struct PoolKey {
    std::string server;
    int32_t port = 0;
    int32_t retryIntervalSecs = 0;
    std::string providerKey;
    std::string password; // part of the key: one logon is never lent to another password
    bool operator==(const PoolKey&) const = default;
};

using Pool = korvanesp::SharedEngines<QTAPI, PoolKey>;

void retirePool(Pool& pool) {
    // The thread's services are being reset: the connections go without a word to anyone.
    for (auto& e : pool.entries())
        if (e.engine) e.engine->clearPassword();
    pool = Pool{};
}

constexpr int PoolRank = 25; // before the timers its connections use
const platform::PerThread<Pool> tPool(PoolRank, &retirePool);

Pool& pool() {
    return *tPool.get([] { return std::make_shared<Pool>(); });
}

void wipe(std::string& text) {
    for (char& c : text)
        c = '\0';
    text.clear();
}

// ---- Eastern time ----
// Worked in whole seconds since 1899-12-30 00:00 on an axis that runs forward through the epoch, so that
// the instant of a change compares exactly and dates before 1900 shift like any other.

constexpr int64_t SecondsPerDay = 86400;
constexpr int64_t SecondsPerHour = 3600;

// The day number of the n-th (1-5, 5 = last) Sunday of month in year.
int64_t nthSunday(int64_t year, int32_t month, int32_t n) {
    const int64_t first = platform::calendar::dayNumber(year, month, 1);
    const int64_t toSunday = (8 - platform::calendar::weekday(first)) % 7;
    int64_t day = first + toSunday + 7 * (n - 1);
    const int64_t next = first + platform::calendar::daysInMonth(year, month);
    while (day >= next)
        day -= 7;
    return day;
}

// The daylight period of a year as Eastern wall-clock starts: [start 02:00 standard, end 02:00 daylight).
struct Period {
    int64_t start, end;
};
Period daylightPeriod(int64_t year) {
    const int64_t start = year <= 2006 ? nthSunday(year, 4, 1) : nthSunday(year, 3, 2);
    const int64_t end = year <= 2006 ? nthSunday(year, 10, 5) : nthSunday(year, 11, 1);
    return {start * SecondsPerDay + 2 * SecondsPerHour, end * SecondsPerDay + 2 * SecondsPerHour};
}

int64_t yearOf(int64_t seconds) {
    return platform::calendar::civilDate(platform::calendar::floorDiv(seconds, SecondsPerDay)).year;
}

// Whole seconds of a date, the fraction dropped. A value outside the dates (or not a number) is an
// overflow, as for every other date conversion.
int64_t secondsOf(platform::Date d) {
    const double whole = std::trunc(d.days);
    const double linear = whole + std::fabs(d.days - whole);
    if (!(linear >= static_cast<double>(platform::calendar::FirstValidDay - 1) &&
          linear < static_cast<double>(platform::calendar::LastValidDay + 2)))
        platform::raiseRuntimeError(platform::vberr::Overflow);
    return static_cast<int64_t>(std::floor(std::round(linear * 86400.0 * 1000.0) / 1000.0));
}

// The date of a count of seconds: the day and the time of day as DateSerial and TimeSerial make them.
platform::Date dateOf(int64_t seconds) {
    const int64_t day = platform::calendar::floorDiv(seconds, SecondsPerDay);
    const double time = static_cast<double>(seconds - day * SecondsPerDay) / static_cast<double>(SecondsPerDay);
    const auto days = static_cast<double>(day);
    return platform::Date(day >= 0 || time == 0 ? days + time : days - time);
}

int64_t easternToUtc(int64_t eastern) {
    const Period p = daylightPeriod(yearOf(eastern));
    const bool daylight = eastern >= p.start && eastern < p.end;
    return eastern + (daylight ? 4 : 5) * SecondsPerHour;
}

int64_t utcToEastern(int64_t utc) {
    const Period p = daylightPeriod(yearOf(utc - 5 * SecondsPerHour));
    // In UTC the period runs from 07:00 (02:00 standard) to 06:00 (02:00 daylight).
    const bool daylight = utc >= p.start + 5 * SecondsPerHour && utc < p.end + 4 * SecondsPerHour;
    return utc - (daylight ? 4 : 5) * SecondsPerHour;
}

} // namespace

std::shared_ptr<QTAPI> gGetQTAPI(platform::LibraryKey, const std::string& server, int32_t port,
                                 const std::string& password, const std::string& providerKey, int32_t retryIntervalSecs,
                                 bool keepConnection) {
    Pool& p = pool();
    PoolKey key{server, port, retryIntervalSecs, providerKey, password};
    if (auto* e = p.find(key)) {
        wipe(key.password);
        ++e->holders;
        if (keepConnection) e->keepConnection = true;
        auto qtapi = e->engine;
        // A connection that gave up (refused logon, fatal error) tries once more for its new user.
        if (qtapi->givenUp()) qtapi->connect();
        return qtapi;
    }
    auto qtapi = makeQTAPI(platform::libraryKey);
    p.add(key, qtapi, keepConnection);
    wipe(key.password);
    qtapi->server(server);
    qtapi->port(port);
    qtapi->password(password);
    qtapi->providerKey(providerKey);
    qtapi->connectionRetryIntervalSecs(retryIntervalSecs);
    qtapi->connect();
    return qtapi;
}

void gReleaseQTAPI(platform::LibraryKey, const QTAPI* qtapi) {
    if (!tPool.peek() || !qtapi) return;
    Pool& p = pool();
    auto* e = p.entryOf(qtapi);
    if (!e) return;
    if (--e->holders != 0) return;
    // A kept connection stays logged on for the next user; it still needs its password to log on again
    // after a reconnection.
    if (e->keepConnection) return;
    wipe(e->settings.password);
    auto connection = p.blank(*e);
    connection->disconnect();
    connection->clearPassword();
}

int32_t gPoolUsers(platform::LibraryKey, const QTAPI* qtapi) {
    if (!tPool.peek()) return -1;
    const auto* e = pool().entryOf(qtapi);
    return e ? e->holders : -1;
}

int32_t gPoolCapacity(platform::LibraryKey) {
    return tPool.peek() ? pool().capacity() : 0;
}

int32_t gPoolCount(platform::LibraryKey) {
    return tPool.peek() ? pool().used() : 0;
}

platform::Date gEasternToUtc(platform::Date eastern) {
    return dateOf(easternToUtc(secondsOf(eastern)));
}

platform::Date gUtcToEastern(platform::Date utc) {
    return dateOf(utcToEastern(secondsOf(utc)));
}

platform::Date gEasternToLocal(platform::Date eastern) {
    return dateOf(secondsOf(platform::utcToLocal(dateOf(easternToUtc(secondsOf(eastern))))));
}

platform::Date gLocalToEastern(platform::Date local) {
    return dateOf(utcToEastern(secondsOf(platform::localToUtc(dateOf(secondsOf(local))))));
}

int32_t gTickfileCapabilities() {
    return 28;
}

std::string gTickfileFormatId() {
    return korvanesp::formatIdentifier("quotetrackerstreaming");
}

bool gSupportsTickfileFormat(int32_t capabilities, const std::string& formatId) {
    if (!formatId.empty() && formatId != gTickfileFormatId()) return false;
    return (capabilities & gTickfileCapabilities()) != 0;
}

} // namespace tickferry
