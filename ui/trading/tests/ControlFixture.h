// What the controls' logic tests share: a fresh thread state on the virtual clock, a root object, a
// historical-bar provider registered on demand with the periods a test lists, and a log of the events a
// control raises. No QApplication.
#pragma once
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeBarDataProvider.h"
#include "ui/common/FieldModel.h"
#include "velmora/TimeframeDesignator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace controltest {

using velmora::TimeframeDesignator;
using velmora::TimePeriodUnits;

// Every field lies inside a control of that size, and no two of them overlap.
inline void expectApart(const std::vector<const uicommon::FieldModel*>& fields, int32_t width, int32_t height) {
    for (size_t i = 0; i < fields.size(); ++i) {
        const uicommon::FieldModel& a = *fields[i];
        EXPECT_TRUE(a.Left() >= 0 && a.Top() >= 0 && a.Left() + a.Width() <= width && a.Top() + a.Height() <= height)
            << "field " << i << " at " << a.Left() << "," << a.Top() << " " << a.Width() << "x" << a.Height()
            << " lies outside " << width << "x" << height;
        for (size_t j = i + 1; j < fields.size(); ++j) {
            const uicommon::FieldModel& b = *fields[j];
            const bool apart = a.Left() + a.Width() <= b.Left() || b.Left() + b.Width() <= a.Left() ||
                               a.Top() + a.Height() <= b.Top() || b.Top() + b.Height() <= a.Top();
            EXPECT_TRUE(apart) << "fields " << i << " and " << j << " overlap";
        }
    }
}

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
