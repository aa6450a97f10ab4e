// One value as the database layer binds and reads it: Null, a 64-bit integer, a double, UTF-8 text,
// bytes, or a date-time. Date-times are kept exact as milliseconds since 1899-12-30 00:00 with no zone;
// currency columns hold their ten-thousandths as integers. Plain value; any thread.
#pragma once
#include "platform/Date.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dbaccess {

using Bytes = std::vector<uint8_t>;

struct DateTime {
    int64_t ms = 0; // since 1899-12-30 00:00, no zone
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// An automation date to the nearest millisecond, and back.
DateTime toDateTime(platform::Date date);
platform::Date toDate(DateTime value);

enum class ValueKind { Null, Integer, Real, Text, Blob, DateTime };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}                          // NOLINT(google-explicit-constructor)
    Value(int32_t v) : v_(int64_t(v)) {}              // NOLINT(google-explicit-constructor)
    Value(int64_t v) : v_(v) {}                       // NOLINT(google-explicit-constructor)
    Value(double v) : v_(v) {}                        // NOLINT(google-explicit-constructor)
    Value(std::string v) : v_(std::move(v)) {}        // NOLINT(google-explicit-constructor)
    Value(std::string_view v) : v_(std::string(v)) {} // NOLINT(google-explicit-constructor)
    Value(const char* v) : v_(std::string(v)) {}      // NOLINT(google-explicit-constructor)
    Value(Bytes v) : v_(std::move(v)) {}              // NOLINT(google-explicit-constructor)
    Value(DateTime v) : v_(v) {}                      // NOLINT(google-explicit-constructor)

    ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
    bool isNull() const { return kind() == ValueKind::Null; }

    // Typed reads; a Null or a value of another kind raises 13 (94 for Null), as a Variant conversion does.
    // asInteger also reads a real with no fraction; asReal reads an integer.
    int64_t asInteger() const;
    double asReal() const;
    const std::string& asText() const;
    const Bytes& asBlob() const;
    DateTime asDateTime() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, int64_t, double, std::string, Bytes, DateTime> v_;
};

} // namespace dbaccess
