#include "dbaccess/Value.h"

#include "platform/Calendar.h"
#include "platform/Error.h"

#include <cmath>

namespace dbaccess {

namespace {
constexpr int64_t MsPerDay = 86'400'000;

[[noreturn]] void mismatch(const Value& v) {
    if (v.isNull()) throw platform::Error(platform::vberr::InvalidUseOfNull, "dbaccess.Value", "Invalid use of Null");
    throw platform::Error(platform::vberr::TypeMismatch, "dbaccess.Value", "Type mismatch");
}
} // namespace

// An automation date before 1899-12-30 counts its days backwards but its time of day forwards
// (-1.25 is 1899-12-29 06:00); the milliseconds count real time from the epoch either way.
DateTime toDateTime(platform::Date date) {
    const double d = date;
    if (!std::isfinite(d)) throw platform::Error(platform::vberr::Overflow, "dbaccess.Value", "Overflow");
    const double day = std::trunc(d);
    const double fraction = std::fabs(d - day);
    return {static_cast<int64_t>(day) * MsPerDay + std::llround(fraction * double(MsPerDay))};
}

platform::Date toDate(DateTime value) {
    const int64_t day = platform::calendar::floorDiv(value.ms, MsPerDay);
    const double fraction = double(value.ms - day * MsPerDay) / double(MsPerDay);
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

int64_t Value::asInteger() const {
    if (auto* i = std::get_if<int64_t>(&v_)) return *i;
    if (auto* r = std::get_if<double>(&v_); r && std::isfinite(*r) && std::trunc(*r) == *r && std::fabs(*r) < 9.2e18)
        return static_cast<int64_t>(*r);
    mismatch(*this);
}

double Value::asReal() const {
    if (auto* r = std::get_if<double>(&v_)) return *r;
    if (auto* i = std::get_if<int64_t>(&v_)) return double(*i);
    mismatch(*this);
}

const std::string& Value::asText() const {
    if (auto* t = std::get_if<std::string>(&v_)) return *t;
    mismatch(*this);
}

const Bytes& Value::asBlob() const {
    if (auto* b = std::get_if<Bytes>(&v_)) return *b;
    mismatch(*this);
}

DateTime Value::asDateTime() const {
    if (auto* d = std::get_if<DateTime>(&v_)) return *d;
    mismatch(*this);
}

} // namespace dbaccess
