// What the chart utilities' drawing tests share: fresh thread state on a manual loop, a real study manager,
// a chart model behind the recording controller, and a chart manager on the two.
#pragma once
#include "charting/ChartManager.h"
#include "charting/ChartValueHandler.h"
#include "charting/StudyConfiguration.h"
#include "platform/ManualLoop.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyTable.h"
#include "testing/ThreadState.h"
#include "testing/fakes/RecordingChart.h"
#include "vistrel/ChartModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plotkittest {

class ChartingTest : public ::testing::Test {
protected:
    ChartingTest() { resetState(); }
    ~ChartingTest() override {
        manager.reset();
        resetState();
    }
    static void resetState() {
        testsupport::resetThreadState();
        indicore::StudyTable::reset();
        indicore::StudyLibraryManager::reset();
    }

    vistrel::ChartModel& model() { return static_cast<vistrel::ChartModel&>(*chart->inner()); }
    // The calls logged since the last take, which it clears.
    std::vector<std::string> take() {
        std::vector<std::string> calls(chart->log()->begin(), chart->log()->end());
        chart->log()->clear();
        return calls;
    }
    // The logged calls that contain the text.
    std::vector<std::string> callsWith(const std::string& text) const {
        std::vector<std::string> calls;
        for (const auto& call : *chart->log())
            if (call.find(text) != std::string::npos) calls.push_back(call);
        return calls;
    }

    platform::ManualLoop loop;
    std::shared_ptr<testsupport::RecordingChartController> chart =
        std::make_shared<testsupport::RecordingChartController>();
    std::shared_ptr<indicore::StudyManager> studies = indicore::createStudyManager();
    std::shared_ptr<plotkit::ChartManager> manager = plotkit::createChartManager(studies, chart);
};

} // namespace plotkittest
