/*
 * Draws the values a study publishes as objects of one series on a chart region. initialise
 * chooses the kind of drawing from the definition's value mode and type; notify passes each value
 * through draw to the routine for that kind, which converts it, adds or updates an object, notes
 * the bar number and runs the conditional actions. The actions test and recolour currentPoint_,
 * which drawDataPoint alone assigns. finish drops the series, and draw then ignores whatever
 * arrives. Errors raised while drawing end in notify's log lines, whereas updatePreviousBar passes
 * its own on to the caller.
 */
#include "charting/ChartValueHandler.h"

#include "charting/ChartManager.h"
#include "charting/StudyValueConfiguration.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyLine.h"
#include "studies/framework/StudyText.h"

#include <cmath>
#include <exception>
#include <string>

namespace plotkit {

namespace {

std::string source(const char* procedure) {
    return platform::errorSource("Plotkit", "StudyValueHandler", procedure, ":");
}

// The source reads notify whichever routine raises it, since the drawing routines run only beneath
// notify. Callers rely on it not returning: objectOf uses its pointers straight after the check.
[[noreturn]] void notDrawable(const char* what) {
    throw platform::Error(platform::vberr::TypeMismatch, source("notify"), std::string("the value is not ") + what);
}

// The object a value holds, as the type its drawing kind needs; none for an empty object reference.
template <class T> T* objectOf(const platform::Variant& value, const char* what) {
    if (!value.isObject()) notDrawable(what);
    const auto& object = value.objectValue();
    if (!object) return nullptr;
    auto* typed = dynamic_cast<T*>(object.get());
    if (!typed) notDrawable(what);
    return typed;
}

// Operators that read the current data point's value; the three "previous" ones first ask whether there
// is a previous point, and a handler without data points never has one.
bool readsValue(int32_t op) {
    // A range test over the enum's numbers: OpBetween (4) passes, OpEqualPrevious (6) and an
    // unknown 14 do not. An operator added after OpXor needs the upper bound moved.
    return op >= OpTrue && op <= OpXor && op != OpLessThanPrevious && op != OpEqualPrevious &&
           op != OpGreaterThanPrevious;
}

// An operand that is neither a number nor convertible to one makes the test false: it cannot hold.
bool comparable(const platform::Variant& v, const platform::Variant& operand, int& result) {
    try {
        // result is written only when the comparison succeeds, so callers test the return value
        // before they read it.
        result = platform::compare(v, operand);
        return true;
    } catch (const platform::Error&) {
        return false;
    }
}

// Both sides become 32-bit integers and the test holds if a bit is left: 6 and 3 give 2 under
// OpAnd, so true; 4 and 3 give 0, so false; OpXor of two equal numbers is false too. A side that
// will not convert makes the test false.
bool bitwise(double v, const platform::Variant& operand, int32_t op) {
    int32_t a = 0;
    int32_t b = 0;
    try {
        a = platform::CLng(operand);
        b = platform::CLng(platform::Variant(v));
    } catch (const platform::Error&) {
        return false;
    }
    if (op == OpAnd) return (a & b) != 0;
    if (op == OpOr) return (a | b) != 0;
    return (a ^ b) != 0;
}

bool textOf(const platform::Variant& operand, std::string& out) {
    try {
        out = platform::CStr(operand);
        return true;
    } catch (const platform::Error&) {
        return false;
    }
}

std::string describeSource(const indicore::StudyValueEvent& ev) {
    if (auto* study = dynamic_cast<indicore::Study*>(ev.source.get())) return study->instanceName();
    return "(no study)";
}

} // namespace

void ChartValueHandler::initialise(platform::LibraryKey, const std::shared_ptr<ChartManager>& chartManager,
                                   const std::shared_ptr<vistrel::ChartRegion>& region,
                                   const std::shared_ptr<StudyValueConfiguration>& studyValueConfig,
                                   const std::shared_ptr<indicore::StudyValueDefinition>& studyValueDef,
                                   bool updatePerTick) {
    chartManager_ = faintlink::createWeakReference(chartManager);
    region_ = region;
    updatePerTick_ = updatePerTick;

    const platform::Variant& maximum = studyValueDef->maximumValue();
    const platform::Variant& minimum = studyValueDef->minimumValue();
    // A missing bound counts as 0: a maximum of 100 alone gives 0 to 100, a minimum of -50 alone
    // gives -50 to 0, and a minimum of 20 alone gives 20 to 0, which the check below refuses.
    if (!maximum.isEmpty() || !minimum.isEmpty()) {
        // The scale is held in single precision, as the bounds are given to the chart.
        const auto low = minimum.isEmpty() ? 0.0F : static_cast<float>(platform::CDbl(minimum));
        const auto high = maximum.isEmpty() ? 0.0F : static_cast<float>(platform::CDbl(maximum));
        // Checked before the region is touched: a lone bound on the wrong side of 0 makes no range, and the
        // region (often shared with the prices) must not be left fixed on a scale nobody asked for.
        if (std::isfinite(low) && std::isfinite(high) && low < high) {
            region_->autoscale(false);
            region_->setVerticalScale(low, high);
        } else {
            const auto bound = [](const platform::Variant& v) {
                return v.isEmpty() ? std::string("none") : platform::CStr(v);
            };
            platform::log(platform::LogLevel::Warning, source("initialise"),
                          "value " + studyValueDef->name() + " in region " + region_->name() + ": minimum " +
                              bound(minimum) + " and maximum " + bound(maximum) +
                              " make no range; the region's scale is left as it was");
        }
    }

    valueMode_ = studyValueDef->valueMode();
    valueType_ = studyValueDef->valueType();
    const int32_t layer = studyValueConfig->layer();
    switch (valueMode_) {
    // Only this mode looks at the value type. A type that is neither numeric nor text leaves
    // Kind::None and no series, so draw ignores the values.
    case indicore::ValueModeNone:
        if (valueType_ == indicore::ValueTypeInteger || valueType_ == indicore::ValueTypeReal) {
            kind_ = Kind::DataPoints;
            dataPoints_ = region_->addDataPointSeries(layer, 0, studyValueConfig->dataPointStyle());
        } else if (valueType_ == indicore::ValueTypeString) {
            kind_ = Kind::ValueTexts;
            texts_ = region_->addTextSeries(layer, 0, studyValueConfig->textStyle());
            textOffset_ = studyValueConfig->offset();
        }
        break;
    case indicore::ValueModeLine:
        kind_ = Kind::Lines;
        lines_ = region_->addLineSeries(layer, 0, studyValueConfig->lineStyle());
        break;
    case indicore::ValueModeBar:
        kind_ = Kind::Bars;
        bars_ = region_->addBarSeries(layer, 0, studyValueConfig->barStyle());
        break;
    case indicore::ValueModeText:
        kind_ = Kind::Texts;
        texts_ = region_->addTextSeries(layer, 0, studyValueConfig->textStyle());
        textOffset_ = studyValueConfig->offset();
        break;
    }
}

void ChartValueHandler::addConditionalAction(const ConditionalAction& pConditionalAction) {
    // Only a handler of data points has a current point: elsewhere such an action could only fail, after
    // each value had been drawn and before its bar was noted, so every later value would start an object.
    if (kind_ != Kind::DataPoints && kind_ != Kind::None &&
        (readsValue(pConditionalAction.Operator) || pConditionalAction.action == SRActSetValueColor))
        throw platform::Error(platform::errors::InvalidArgument, source("addConditionalAction"),
                              "pConditionalAction reads or recolours the current data point, and this handler "
                              "draws no data points");
    // Kept in the order of the calls, which is the order runActions tries them in; stopIfTrue
    // makes that order matter.
    actions_.push_back(pConditionalAction);
}

// Each series pointer is cleared once handled, so a second call finds nothing to remove, even if
// the first left the series on the chart. Removal comes before the reset because the region needs
// the pointer to know which series to take off.
void ChartValueHandler::finish(bool removeSeries) {
    if (dataPoints_) {
        if (removeSeries) region_->removeDataPointSeries(dataPoints_);
        dataPoints_.reset();
    }
    if (bars_) {
        if (removeSeries) region_->removeBarSeries(bars_);
        bars_.reset();
    }
    if (lines_) {
        if (removeSeries) region_->removeLineSeries(lines_);
        lines_.reset();
    }
    if (texts_) {
        if (removeSeries) region_->removeTextSeries(texts_);
        texts_.reset();
    }
}

// Writes the last value back into the current point and runs the actions again, with the caller's
// time. Handlers of other kinds leave at the first line, as currentPoint_ is never assigned for
// them.
void ChartValueHandler::updatePreviousBar(platform::Date timestamp) {
    if (!currentPoint_.valid()) return;
    if (!lastValue_.isEmpty()) currentPoint_.value(platform::CDbl(lastValue_));
    if (!actions_.empty()) runActions(timestamp);
}

void ChartValueHandler::notify(indicore::StudyValueEvent& ev) {
    if (ev.value.isEmpty()) return;
    if (!updatePerTick_) return;
    try {
        draw(ev);
    } catch (const platform::Error& e) {
        platform::log(platform::LogLevel::Error, source("notify"),
                      "value " + ev.valueName + " of " + describeSource(ev) + " not drawn: " + e.description() + " (" +
                          std::to_string(e.number()) + ", " + e.source() + ")");
    } catch (const std::exception& e) {
        platform::log(platform::LogLevel::Error, source("notify"),
                      "value " + ev.valueName + " of " + describeSource(ev) + " not drawn: " + e.what());
    }
}

void ChartValueHandler::draw(indicore::StudyValueEvent& ev) {
    // A finished handler has let go of its series: it draws nothing more.
    switch (kind_) {
    case Kind::DataPoints:
        if (dataPoints_) drawDataPoint(ev);
        break;
    case Kind::Bars:
        if (bars_) drawBar(ev);
        break;
    case Kind::Lines:
        if (lines_) drawLine(ev);
        break;
    case Kind::ValueTexts:
        if (texts_) drawValueText(ev);
        break;
    case Kind::Texts:
        if (texts_) drawText(ev);
        break;
    case Kind::None:
        break;
    }
}

// Each routine checks and converts the value before it makes a chart object, so that a value it cannot
// draw leaves no empty object behind, and notes the bar number before the actions run, so that a failing
// action cannot make the next value of the bar start another object.

void ChartValueHandler::drawDataPoint(const indicore::StudyValueEvent& ev) {
    const double value = platform::CDbl(ev.value);
    // A new object starts when there is none yet or the bar number differs from the last one
    // noted, whether higher or lower: bars 7, 7, 8 add a point, update it, then add a second.
    if (isNewObject(RoutineDataPoints, currentPoint_.valid(), ev.barNumber)) {
        // Must come before currentPoint_ is replaced. On the first value it copies an invalid
        // point, so the "previous" operators find nothing to compare with; later it is the last
        // point drawn, even if bar numbers were skipped.
        previousPoint_ = currentPoint_;
        currentPoint_ = dataPoints_->add(ev.barStartTime, 0, nullptr);
        // The new point takes the last value first and its own after it: with 10 drawn last and 12
        // arriving, it is given 10, then 12.
        if (!lastValue_.isEmpty()) currentPoint_.value(platform::CDbl(lastValue_));
    }
    currentPoint_.value(value);
    lastBarNumbers_[RoutineDataPoints] = ev.barNumber;
    lastValue_ = ev.value;
    if (!actions_.empty()) runActions(ev.timestamp);
}

void ChartValueHandler::drawBar(const indicore::StudyValueEvent& ev) {
    const auto* bar = objectOf<indicore::Bar>(ev.value, "a Bar");
    if (!bar) return;
    if (isNewObject(RoutineBars, currentBar_.valid(), ev.barNumber)) {
        currentBar_ = bars_->add(bar->datetime(), 0, nullptr);
        // Four ticks stand in for the whole bar, and the close must be last: 10, 12, 9, 11 has the
        // open first, the right extremes and the close as the latest price.
        currentBar_.tick(bar->openValue());
        currentBar_.tick(bar->highValue());
        currentBar_.tick(bar->lowValue());
        currentBar_.tick(bar->closeValue());
    } else {
        currentBar_.tick(bar->closeValue());
    }
    lastBarNumbers_[RoutineBars] = ev.barNumber;
    if (!actions_.empty()) runActions(ev.timestamp);
}

void ChartValueHandler::drawLine(const indicore::StudyValueEvent& ev) {
    const auto* line = objectOf<indicore::StudyLine>(ev.value, "a StudyLine");
    if (!line) return;
    if (!line->point1() || !line->point2()) notDrawable("a StudyLine with two points");
    // Held in a local so the manager outlives both lookups; it throws if the manager is gone,
    // before any line is added.
    auto manager = chartManager("notify");
    const vistrel::Period period1 = manager->getPeriod(platform::libraryKey, line->point1()->x());
    const vistrel::Period period2 = manager->getPeriod(platform::libraryKey, line->point2()->x());
    if (isNewObject(RoutineLines, currentLine_.valid(), ev.barNumber)) currentLine_ = lines_->add(0, nullptr);
    currentLine_.point1(region_->newPoint(static_cast<double>(period1.periodNumber()), line->point1()->y(), 0, 0));
    currentLine_.point2(region_->newPoint(static_cast<double>(period2.periodNumber()), line->point2()->y(), 0, 0));
    lastBarNumbers_[RoutineLines] = ev.barNumber;
    if (!actions_.empty()) runActions(ev.timestamp);
}

void ChartValueHandler::drawValueText(const indicore::StudyValueEvent& ev) {
    const std::string text = platform::CStr(ev.value);
    auto manager = chartManager("notify");
    const vistrel::Period period = manager->getPeriod(platform::libraryKey, ev.barStartTime);
    if (isNewObject(RoutineValueTexts, currentText_.valid(), ev.barNumber)) currentText_ = texts_->add(0, nullptr);
    currentText_.position(region_->newPoint(period.value(), 0.0, 3, 1));
    currentText_.text(text);
    lastBarNumbers_[RoutineValueTexts] = ev.barNumber;
    if (!actions_.empty()) runActions(ev.timestamp);
}

void ChartValueHandler::drawText(const indicore::StudyValueEvent& ev) {
    const auto* studyText = objectOf<indicore::StudyText>(ev.value, "a StudyText");
    // Unlike bars and lines, an empty reference is an error here and reaches the log.
    if (!studyText || !studyText->position()) notDrawable("a StudyText with a position");
    auto manager = chartManager("notify");
    const vistrel::Period period = manager->getPeriod(platform::libraryKey, studyText->position()->x());
    if (isNewObject(RoutineTexts, currentText_.valid(), ev.barNumber)) currentText_ = texts_->add(0, nullptr);
    currentText_.position(region_->newPoint(period.value(), studyText->position()->y(), 0, 0));
    currentText_.offset(textOffset_);
    currentText_.text(studyText->text());
    lastBarNumbers_[RoutineTexts] = ev.barNumber;
    if (!actions_.empty()) runActions(ev.timestamp);
}

void ChartValueHandler::runActions(platform::Date timestamp) {
    for (const ConditionalAction& action : actions_) {
        if (!evaluate(action)) continue;
        apply(action, timestamp);
        // stopIfTrue looks at the outcome after Not, and the action itself has been applied: if
        // the second of three is true and stops, the third is not even evaluated.
        if (action.stopIfTrue) break;
    }
}

bool ChartValueHandler::evaluate(const ConditionalAction& action) {
    // Special operands are resolved for every operator, as a special value may be read for its effect.
    platform::Variant special1;
    platform::Variant special2;
    if (action.isSpecial1 || action.isSpecial2) {
        auto manager = chartManager("notify");
        if (action.isSpecial1) special1 = manager->getSpecialValue(platform::libraryKey, platform::CLng(action.value1));
        if (action.isSpecial2) special2 = manager->getSpecialValue(platform::libraryKey, platform::CLng(action.value2));
    }
    const platform::Variant& a = action.isSpecial1 ? special1 : action.value1;
    const platform::Variant& b = action.isSpecial2 ? special2 : action.value2;

    const bool havePrevious = previousPoint_.valid();
    // 0.0 is a filler for handlers without a current point; addConditionalAction has refused them
    // the operators that would read it, and the "previous" cases check havePrevious first.
    const double v = currentPoint_.valid() ? currentPoint_.value() : 0.0;
    const double p = havePrevious ? previousPoint_.value() : 0.0;
    bool outcome = false;
    int cmp = 0;
    int cmp2 = 0;
    std::string vText;
    std::string aText;
    switch (action.Operator) {
    case OpTrue:
        outcome = v != 0.0;
        break;
    case OpLessThan:
        outcome = comparable(platform::Variant(v), a, cmp) && cmp < 0;
        break;
    case OpEqual:
        outcome = comparable(platform::Variant(v), a, cmp) && cmp == 0;
        break;
    case OpGreaterThan:
        outcome = comparable(platform::Variant(v), a, cmp) && cmp > 0;
        break;
    case OpBetween:
        // Both ends count: for 10 to 20, 10 and 20 hold and 20.5 does not. Numeric bounds given
        // the other way round, 20 to 10, can hold for no value.
        outcome = comparable(platform::Variant(v), a, cmp) && comparable(platform::Variant(v), b, cmp2) && cmp >= 0 &&
                  cmp2 <= 0;
        break;
    case OpLessThanPrevious:
        outcome = havePrevious && v < p;
        break;
    case OpEqualPrevious:
        outcome = havePrevious && v == p;
        break;
    case OpGreaterThanPrevious:
        outcome = havePrevious && v > p;
        break;
    case OpStartsWith:
        // The text operators work on the number as text: 125 starts with "12". compare stops at
        // the end of vText, so a longer operand does not match.
        vText = platform::CStr(v);
        outcome = textOf(a, aText) && vText.compare(0, aText.size(), aText) == 0 && aText.size() <= vText.size();
        break;
    case OpContains:
        vText = platform::CStr(v);
        outcome = textOf(a, aText) && vText.find(aText) != std::string::npos;
        break;
    case OpEndsWith:
        vText = platform::CStr(v);
        // The size test must come before the subtraction, which is unsigned and would wrap for an
        // operand longer than the value. For 125 and "25" the compare starts at 3 - 2 = 1 and
        // matches.
        outcome = textOf(a, aText) && aText.size() <= vText.size() &&
                  vText.compare(vText.size() - aText.size(), aText.size(), aText) == 0;
        break;
    case OpAnd:
    case OpOr:
    case OpXor:
        outcome = bitwise(v, a, action.Operator);
        break;
    default:
        outcome = false;
        break;
    }
    // Not also turns round a test that failed for want of a usable operand, a previous point or a
    // known operator: OpLessThanPrevious with Not is true on the first point.
    return action.Not ? !outcome : outcome;
}

// The colour is converted before the chart is touched, so a bad one changes nothing. Other action
// codes do nothing, yet stopIfTrue still ends the run for them.
void ChartValueHandler::apply(const ConditionalAction& action, platform::Date timestamp) {
    if (action.action == SRActSetPeriodBackgroundColor) {
        const int32_t colour = platform::CLng(action.actionValue);
        const vistrel::Period period = chartManager("notify")->getPeriod(platform::libraryKey, timestamp);
        region_->setPeriodBackgroundColor(period.periodNumber(), colour);
    } else if (action.action == SRActSetValueColor) {
        const int32_t colour = platform::CLng(action.actionValue);
        // Both directions get the colour, so it shows whether the value rose or fell.
        currentPoint_.upColor(colour);
        currentPoint_.downColor(colour);
    }
}

std::shared_ptr<ChartManager> ChartValueHandler::chartManager(const char* procedure) const {
    auto target = chartManager_ ? chartManager_->target() : nullptr;
    if (!target)
        throw platform::Error(platform::vberr::ObjectNotSet, source(procedure), "the chart manager no longer exists");
    // No checked cast is needed, as initialise stores only a ChartManager in the reference.
    return std::static_pointer_cast<ChartManager>(target);
}

} // namespace plotkit
