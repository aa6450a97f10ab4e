// What the controls' logic tests share: a fresh thread state on the virtual clock, a root object, a
// historical-bar provider registered on demand with the periods a test lists, and a log of the events a
// control raises. No QApplication.
#pragma once
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeBarDataProvider.h"
#include "velmora/TimeframeDesignator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace controltest {

using velmora::TimeframeDesignator;
using velmora::TimePeriodUnits;

class ControlTest : public testsupport::ThreadStateTest {
protected:
    // Registers a bar provider that supports exactly these periods; a period of length 0 stands for "this
    // unit is offered".
    void supportPeriods(std::vector<TimeframeDesignator> periods) {
        bars->periods = std::move(periods);
        if (!registered) root->ServiceProviders()->add(bars);
        registered = true;
    }
    // Every length from 0 to maxLength of each unit.
    void supportUnits(std::initializer_list<TimePeriodUnits> units, int32_t maxLength = 2000) {
        std::vector<TimeframeDesignator> periods;
        for (TimePeriodUnits u : units)
            for (int32_t length = 0; length <= maxLength; ++length)
                periods.push_back({length, u});
        supportPeriods(std::move(periods));
    }

    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<testsupport::FakeBarDataProvider> bars = std::make_shared<testsupport::FakeBarDataProvider>("bars");
    bool registered = false;
    std::vector<std::string> events;
};

} // namespace controltest
