// Sets the machine's zone (TZ) for one test and restores it after: for the tests of local-time
// conversions, which run under UTC, Europe/London or a rule of their own.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testsupport {

// The zone for as long as the object lives, for a fixture that is already some other test.
class ScopedZone {
public:
    explicit ScopedZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<std::string> saved_ =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

class ZoneTest : public ::testing::Test {
protected:
    void useZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_ =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

} // namespace testsupport
