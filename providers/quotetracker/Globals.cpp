#include "providers/quotetracker/Globals.h"

#include "platform/LibraryKeyInternal.h"
#include "platform/PerThread.h"
#include "providers/quotetracker/QTAPI.h"
#include "spinterfaces/TickfileFormatIds.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace tickferry {

namespace {

struct QTAPIPoolEntry {
    std::string server;
    int32_t port = 0;
    int32_t retryIntervalSecs = 0;
    std::string providerKey;
    std::string password; // part of the key: one logon is never lent to another password
    bool keepConnection = false;
    std::shared_ptr<QTAPI> qtapi;
    int32_t refCount = 0;
};

struct Pool {
    std::vector<QTAPIPoolEntry> entries;
    int32_t count = 0;
};

void retirePool(Pool& pool) {
    // The thread's services are being reset: the connections go without a word to anyone.
    for (auto& e : pool.entries)
        if (e.qtapi) e.qtapi->clearPassword();
    pool.entries.clear();
    pool.count = 0;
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

constexpr double SecondsPerDay = 86400.0;

// Days since 1899-12-30 of the n-th (1-5, 5 = last) Sunday of month in year.
double nthSunday(int32_t year, int32_t month, int32_t n) {
    using namespace std::chrono;
    const sys_days first = sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) / 1);
    const weekday wd(first);
    const int32_t toSunday = static_cast<int32_t>((7 - wd.c_encoding()) % 7);
    sys_days day = first + days(toSunday + 7 * (n - 1));
    if (n == 5) {
        const sys_days next = sys_days(year_month_day(first) + months(1));
        while (day >= next)
            day -= days(7);
    }
    const sys_days epoch = sys_days(std::chrono::year(1899) / December / 30);
    return static_cast<double>((day - epoch).count());
}

// The daylight period of a year as Eastern wall-clock starts: [start 02:00 standard, end 02:00 daylight).
void daylightPeriod(int32_t year, double& start, double& end) {
    if (year <= 2006) {
        start = nthSunday(year, 4, 1);
        end = nthSunday(year, 10, 5);
    } else {
        start = nthSunday(year, 3, 2);
        end = nthSunday(year, 11, 1);
    }
    start += 2.0 / 24;
    end += 2.0 / 24;
}

int32_t yearOf(double days) {
    using namespace std::chrono;
    const sys_days epoch = sys_days(std::chrono::year(1899) / December / 30);
    const auto d = epoch + std::chrono::days(static_cast<int64_t>(std::floor(days)));
    return static_cast<int32_t>(year_month_day(d).year());
}

// Whole seconds, the fraction dropped.
double wholeSeconds(platform::Date d) {
    const double ms = std::round(d.days * SecondsPerDay * 1000.0);
    return std::floor(ms / 1000.0) / SecondsPerDay;
}

} // namespace

std::shared_ptr<QTAPI> gGetQTAPI(platform::LibraryKey, const std::string& server, int32_t port,
                                 const std::string& password, const std::string& providerKey, int32_t retryIntervalSecs,
                                 bool keepConnection) {
    Pool& p = pool();
    if (p.entries.empty()) p.entries.resize(6);
    for (int32_t i = 0; i < p.count; ++i) {
        QTAPIPoolEntry& e = p.entries[static_cast<size_t>(i)];
        if (!e.qtapi || e.server != server || e.port != port || e.providerKey != providerKey ||
            e.retryIntervalSecs != retryIntervalSecs || e.password != password)
            continue;
        ++e.refCount;
        if (keepConnection) e.keepConnection = true;
        auto qtapi = e.qtapi;
        // A connection that gave up (refused logon, fatal error) tries once more for its new user.
        if (qtapi->givenUp()) qtapi->connect();
        return qtapi;
    }
    if (p.count == static_cast<int32_t>(p.entries.size())) p.entries.resize(p.entries.size() + 5);
    QTAPIPoolEntry& e = p.entries[static_cast<size_t>(p.count)];
    e.server = server;
    e.port = port;
    e.providerKey = providerKey;
    e.retryIntervalSecs = retryIntervalSecs;
    e.password = password;
    e.refCount = 1;
    e.keepConnection = keepConnection;
    auto qtapi = makeQTAPI(platform::libraryKey);
    e.qtapi = qtapi;
    ++p.count;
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
    for (int32_t i = 0; i < p.count; ++i) {
        QTAPIPoolEntry& e = p.entries[static_cast<size_t>(i)];
        if (e.qtapi.get() != qtapi) continue;
        if (--e.refCount != 0) return;
        // A kept connection stays logged on for the next user; it still needs its password to log on
        // again after a reconnection.
        if (e.keepConnection) return;
        auto connection = std::move(e.qtapi);
        e.qtapi.reset();
        e.retryIntervalSecs = 0;
        e.port = 0;
        e.server.clear();
        e.providerKey.clear();
        wipe(e.password);
        connection->disconnect();
        connection->clearPassword();
        return;
    }
}

int32_t gPoolUsers(platform::LibraryKey, const QTAPI* qtapi) {
    if (!tPool.peek()) return -1;
    for (const auto& e : pool().entries)
        if (e.qtapi.get() == qtapi) return e.refCount;
    return -1;
}

int32_t gPoolCapacity(platform::LibraryKey) {
    return tPool.peek() ? static_cast<int32_t>(pool().entries.size()) : 0;
}

int32_t gPoolCount(platform::LibraryKey) {
    return tPool.peek() ? pool().count : 0;
}

platform::Date gEasternToUtc(platform::Date eastern) {
    const double e = wholeSeconds(eastern);
    double start = 0, end = 0;
    daylightPeriod(yearOf(e), start, end);
    const bool daylight = e >= start && e < end;
    return platform::Date(e + (daylight ? 4.0 : 5.0) / 24);
}

platform::Date gUtcToEastern(platform::Date utc) {
    const double u = wholeSeconds(utc);
    const double standard = u - 5.0 / 24;
    double start = 0, end = 0;
    daylightPeriod(yearOf(standard), start, end);
    // In UTC the period runs from 07:00 (02:00 standard) to 06:00 (02:00 daylight).
    const bool daylight = u >= start + 5.0 / 24 && u < end + 4.0 / 24;
    return platform::Date(u - (daylight ? 4.0 : 5.0) / 24);
}

platform::Date gEasternToLocal(platform::Date eastern) {
    return platform::Date(wholeSeconds(platform::utcToLocal(gEasternToUtc(eastern))));
}

platform::Date gLocalToEastern(platform::Date local) {
    return gUtcToEastern(platform::localToUtc(platform::Date(wholeSeconds(local))));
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
