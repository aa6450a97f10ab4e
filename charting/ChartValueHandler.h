// The value handler that draws one output value of a study on one chart region as the study publishes it:
// plain numbers as data points, plain texts and StudyText values as texts, StudyLine values as lines and
// Bar values as bars, one chart object per bar number, updated in place within the bar. Conditional
// actions run after each value drawn. Made and initialised only by StudyValueHandlers::add; refers to its
// chart manager through a weak reference, so the handlers never keep the manager alive.
// A value that cannot be drawn is written to the log and the handler goes on: the study's other listeners
// (a strategy's among them) must still hear it. UI thread only.
#pragma once
#include "charting/StudyValueHandler.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "runtime/WeakReference.h"
#include "studies/framework/StudyValueDefinition.h"
#include "vistrel/ChartRegion.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace plotkit {

class ChartManager;
class StudyValueConfiguration;
class StudyValueHandlers;

class ChartValueHandler final : public StudyValueHandler {
public:
    explicit ChartValueHandler(platform::Passkey<StudyValueHandlers>) {}

    std::shared_ptr<vistrel::ChartRegion> region() const override { return region_; }
    void updatePerTick(bool value) override { updatePerTick_ = value; }
    void addConditionalAction(const ConditionalAction& pConditionalAction) override;
    void finish(bool removeSeries) override;
    void updatePreviousBar(platform::Date timestamp) override;
    void notify(indicore::StudyValueEvent& ev) override;

    // The series the handler draws with; at most one is made, by the kind of value.
    const std::shared_ptr<vistrel::DataPointSeries>& dataPointSeries() const { return dataPoints_; }
    const std::shared_ptr<vistrel::BarSeries>& barSeries() const { return bars_; }
    const std::shared_ptr<vistrel::LineSeries>& lineSeries() const { return lines_; }
    const std::shared_ptr<vistrel::TextSeries>& textSeries() const { return texts_; }

    // library-only: called once by StudyValueHandlers::add.
    void initialise(platform::LibraryKey, const std::shared_ptr<ChartManager>& chartManager,
                    const std::shared_ptr<vistrel::ChartRegion>& region,
                    const std::shared_ptr<StudyValueConfiguration>& studyValueConfig,
                    const std::shared_ptr<indicore::StudyValueDefinition>& studyValueDef, bool updatePerTick);

private:
    enum class Kind { None, DataPoints, ValueTexts, Lines, Bars, Texts };
    // Index of each routine's last bar number.
    enum Routine : size_t { RoutineBars, RoutineDataPoints, RoutineLines, RoutineValueTexts, RoutineTexts };

    void draw(indicore::StudyValueEvent& ev);
    void drawDataPoint(const indicore::StudyValueEvent& ev);
    void drawBar(const indicore::StudyValueEvent& ev);
    void drawLine(const indicore::StudyValueEvent& ev);
    void drawValueText(const indicore::StudyValueEvent& ev);
    void drawText(const indicore::StudyValueEvent& ev);
    bool isNewObject(Routine routine, bool haveCurrent, int32_t barNumber) const {
        return !haveCurrent || barNumber != lastBarNumbers_[routine];
    }

    void runActions(platform::Date timestamp);
    bool evaluate(const ConditionalAction& action);
    void apply(const ConditionalAction& action, platform::Date timestamp);
    std::shared_ptr<ChartManager> chartManager(const char* procedure) const;

    std::shared_ptr<faintlink::WeakReference> chartManager_;
    std::shared_ptr<vistrel::ChartRegion> region_;
    bool updatePerTick_ = true;
    Kind kind_ = Kind::None;
    indicore::StudyValueModes valueMode_ = indicore::ValueModeNone;
    indicore::StudyValueTypes valueType_ = indicore::ValueTypeReal;

    std::shared_ptr<vistrel::DataPointSeries> dataPoints_;
    std::shared_ptr<vistrel::BarSeries> bars_;
    std::shared_ptr<vistrel::LineSeries> lines_;
    std::shared_ptr<vistrel::TextSeries> texts_;
    std::shared_ptr<vistrel::ChartDimension> textOffset_;

    vistrel::DataPoint currentPoint_;
    vistrel::DataPoint previousPoint_;
    vistrel::ChartBar currentBar_;
    vistrel::ChartLine currentLine_;
    vistrel::ChartText currentText_;
    platform::Variant lastValue_;
    std::array<int32_t, 5> lastBarNumbers_{};

    std::vector<ConditionalAction> actions_;
};

} // namespace plotkit
