// Recording stand-ins for the chart's controller, regions and periods: each call is written to a call log
// ("addChartRegion 20 0 style Study", "suspendDrawing True", "periods.add 45000.5") and passed on to a real
// chart model, whose answers come back wrapped, so that a test checks both the calls and their effect.
// Regions are wrapped once each: the same model region always gives the same recording region.
#pragma once
#include "testing/fakes/CallLog.h"
#include "vistrel/ChartController.h"
#include "vistrel/ChartModel.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Gives up to 15 significant digits with trailing zeros dropped, so a test can write the plain
// number: 20.0 becomes "20" and 0.1 becomes "0.1". Values from 1e15 up switch to exponent form
// ("1e+15"), and two doubles that differ only past the 15th digit give the same text. The longest
// result, with sign, point and a three-digit exponent, fits well inside the 32 characters.
inline std::string chartNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}
// Spelled out because std::to_string would turn a bool into "1" or "0"; tests compare log entries
// as text, so the capitals matter.
inline std::string chartFlag(bool v) {
    return v ? "True" : "False";
}
// Only presence is recorded, not identity: two different styles both log as the given word, and a
// null pointer logs as "none". A test that cares which object was passed has to look at the inner
// chart.
template <class T> std::string chartObject(const std::shared_ptr<T>& p, const char* what) {
    return p ? what : "none";
}

// Logs item, add and find, then forwards them; count() is forwarded without an entry, so code may
// ask for it freely without changing the expected log. The Period objects come back exactly as the
// inner collection gives them.
class RecordingPeriods : public vistrel::Periods {
public:
    RecordingPeriods(std::shared_ptr<vistrel::Periods> inner, std::shared_ptr<CallLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}
    vistrel::Period item(platform::Date timestamp) override {
        log_->push_back("periods.item " + chartNumber(timestamp));
        return inner_->item(timestamp);
    }
    vistrel::Period add(platform::Date timestamp) override {
        log_->push_back("periods.add " + chartNumber(timestamp));
        return inner_->add(timestamp);
    }
    // Can log although it is const: the constness covers the shared_ptr member, not the log it
    // points to. A search that finds nothing is logged the same way as a hit.
    std::optional<vistrel::Period> find(platform::Date timestamp) const override {
        log_->push_back("periods.find " + chartNumber(timestamp));
        return inner_->find(timestamp);
    }
    int32_t count() const override { return inner_->count(); }
    // Lets RecordingChartController::periods() tell whether this wrapper still stands for the
    // collection the inner chart now returns.
    const std::shared_ptr<vistrel::Periods>& inner() const { return inner_; }

private:
    std::shared_ptr<vistrel::Periods> inner_;
    std::shared_ptr<CallLog> log_;
};

// Changes and object creation are logged under the region's name, while the property getters are
// forwarded silently, so a log shows what was done to a region and not how often it was read. The
// entry is written before the inner call, so it is there even if that call throws, and it precedes
// anything logged as a result of the call.
class RecordingChartRegion : public vistrel::ChartRegion {
public:
    RecordingChartRegion(std::shared_ptr<vistrel::ChartRegion> inner, std::shared_ptr<CallLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}
    // The controller uses this both to find the existing wrapper for a region and to unwrap one
    // before handing it back to the inner chart.
    const std::shared_ptr<vistrel::ChartRegion>& inner() const { return inner_; }

    std::string name() const override { return inner_->name(); }
    void setTitle(const std::string& text, int32_t color, const std::shared_ptr<vistrel::ChartFont>& font) override {
        record("setTitle " + text + " " + std::to_string(color) + " " + chartObject(font, "font"));
        inner_->setTitle(text, color, font);
    }
    bool autoscale() const override { return inner_->autoscale(); }
    void autoscale(bool value) override {
        record("autoscale " + chartFlag(value));
        inner_->autoscale(value);
    }
    void setVerticalScale(double minimum, double maximum) override {
        record("setVerticalScale " + chartNumber(minimum) + " " + chartNumber(maximum));
        inner_->setVerticalScale(minimum, maximum);
    }
    // The series is the inner region's own object, not a recording one: calls made on it later
    // leave no entry. For the same reason the matching remove method can pass it straight back
    // without unwrapping.
    std::shared_ptr<vistrel::DataPointSeries>
    addDataPointSeries(int32_t layer, int32_t subLayer,
                       const std::shared_ptr<vistrel::DataPointStyle>& style) override {
        record(seriesCall("addDataPointSeries", layer, subLayer, chartObject(style, "style")));
        return inner_->addDataPointSeries(layer, subLayer, style);
    }
    std::shared_ptr<vistrel::BarSeries> addBarSeries(int32_t layer, int32_t subLayer,
                                                     const std::shared_ptr<vistrel::BarStyle>& style) override {
        record(seriesCall("addBarSeries", layer, subLayer, chartObject(style, "style")));
        return inner_->addBarSeries(layer, subLayer, style);
    }
    std::shared_ptr<vistrel::LineSeries> addLineSeries(int32_t layer, int32_t subLayer,
                                                       const std::shared_ptr<vistrel::LineStyle>& style) override {
        record(seriesCall("addLineSeries", layer, subLayer, chartObject(style, "style")));
        return inner_->addLineSeries(layer, subLayer, style);
    }
    std::shared_ptr<vistrel::TextSeries> addTextSeries(int32_t layer, int32_t subLayer,
                                                       const std::shared_ptr<vistrel::TextStyle>& style) override {
        record(seriesCall("addTextSeries", layer, subLayer, chartObject(style, "style")));
        return inner_->addTextSeries(layer, subLayer, style);
    }
    // The entry names no series, so the log shows that one was removed, and from which region, but
    // not which one.
    void removeDataPointSeries(const std::shared_ptr<vistrel::DataPointSeries>& series) override {
        record("removeDataPointSeries");
        inner_->removeDataPointSeries(series);
    }
    void removeBarSeries(const std::shared_ptr<vistrel::BarSeries>& series) override {
        record("removeBarSeries");
        inner_->removeBarSeries(series);
    }
    void removeLineSeries(const std::shared_ptr<vistrel::LineSeries>& series) override {
        record("removeLineSeries");
        inner_->removeLineSeries(series);
    }
    void removeTextSeries(const std::shared_ptr<vistrel::TextSeries>& series) override {
        record("removeTextSeries");
        inner_->removeTextSeries(series);
    }
    vistrel::ChartLine addLine(int32_t layer) override {
        record("addLine " + std::to_string(layer));
        return inner_->addLine(layer);
    }
    vistrel::ChartText addText(int32_t layer) override {
        record("addText " + std::to_string(layer));
        return inner_->addText(layer);
    }
    // The two codes are logged as plain integers after the coordinates: x 1.5, y 20, codes 0 and 1
    // give "newPoint 1.5 20 0 1" behind the region's name.
    vistrel::ChartPoint newPoint(double x, double y, int32_t xCode, int32_t yCode) override {
        record("newPoint " + chartNumber(x) + " " + chartNumber(y) + " " + std::to_string(xCode) + " " +
               std::to_string(yCode));
        return inner_->newPoint(x, y, xCode, yCode);
    }
    std::shared_ptr<vistrel::ChartDimension> newDimension(double x, double y) override {
        record("newDimension " + chartNumber(x) + " " + chartNumber(y));
        return inner_->newDimension(x, y);
    }
    void setPeriodBackgroundColor(int32_t periodNumber, int32_t color) override {
        record("setPeriodBackgroundColor " + std::to_string(periodNumber) + " " + std::to_string(color));
        inner_->setPeriodBackgroundColor(periodNumber, color);
    }
    double gridlineSpacingY() const override { return inner_->gridlineSpacingY(); }
    void gridlineSpacingY(double value) override {
        record("gridlineSpacingY " + chartNumber(value));
        inner_->gridlineSpacingY(value);
    }
    double minimumHeight() const override { return inner_->minimumHeight(); }
    void minimumHeight(double value) override {
        record("minimumHeight " + chartNumber(value));
        inner_->minimumHeight(value);
    }
    bool integerYScale() const override { return inner_->integerYScale(); }
    void integerYScale(bool value) override {
        record("integerYScale " + chartFlag(value));
        inner_->integerYScale(value);
    }
    double priceStep() const override { return inner_->priceStep(); }
    void priceStep(double value) override {
        record("priceStep " + chartNumber(value));
        inner_->priceStep(value);
    }
    bool hasGridText() const override { return inner_->hasGridText(); }
    void hasGridText(bool value) override {
        record("hasGridText " + chartFlag(value));
        inner_->hasGridText(value);
    }
    // The style is the inner region's own object, so changes made directly on it are not logged;
    // only assigning a style through the setter is.
    std::shared_ptr<vistrel::RegionStyle> regionStyle() const override { return inner_->regionStyle(); }
    void regionStyle(const std::shared_ptr<vistrel::RegionStyle>& style) override {
        record("regionStyle " + chartObject(style, "style"));
        inner_->regionStyle(style);
    }
    double percentHeight() const override { return inner_->percentHeight(); }
    double minimumPercentHeight() const override { return inner_->minimumPercentHeight(); }

private:
    // Asks the inner region for its name at the time of the call and puts it in front, which keeps
    // regions sharing one log apart: autoscale(true) on a region named "Price" gives
    // "Price.autoscale True".
    void record(const std::string& call) const { log_->push_back(inner_->name() + "." + call); }
    // Common text of the four add-series calls: layer 2, sublayer 0 and a null style give
    // "addBarSeries 2 0 none".
    static std::string seriesCall(const char* what, int32_t layer, int32_t subLayer, const std::string& style) {
        return std::string(what) + " " + std::to_string(layer) + " " + std::to_string(subLayer) + " " + style;
    }
    std::shared_ptr<vistrel::ChartRegion> inner_;
    std::shared_ptr<CallLog> log_;
};

// Hands out recording regions and periods in place of the inner chart's own, and unwraps a region
// on its way back in. Wrappers are cached, so callers may compare region pointers as they would
// with the real chart.
class RecordingChartController : public vistrel::ChartController {
public:
    // The default arguments are evaluated at each construction, so a controller made without them
    // gets a chart model of its own. Passing in a log shared with other fakes puts their calls and
    // the chart's into one ordered sequence.
    explicit RecordingChartController(
        std::shared_ptr<vistrel::ChartController> inner = std::make_shared<vistrel::ChartModel>(),
        std::shared_ptr<CallLog> log = makeCallLog())
        : inner_(std::move(inner)), log_(std::move(log)) {
        // Must go through inner_, as the parameter has been moved from by now. The wrappers are
        // dropped before the event is passed on, so a listener that looks up regions while
        // handling it gets new ones and not those of the cleared chart. The handler captures this,
        // so it may only run while this object exists.
        cleared_ = inner_->ChartCleared.connect([this] {
            regions_.clear();
            ChartCleared();
        });
    }
    const std::shared_ptr<vistrel::ChartController>& inner() const { return inner_; }
    const std::shared_ptr<CallLog>& log() const { return log_; }
    // The recording region that stands for a region of the inner chart.
    std::shared_ptr<RecordingChartRegion> wrap(const std::shared_ptr<vistrel::ChartRegion>& region) {
        // A null region stays null, so a failed lookup on the inner chart still looks like one to
        // the caller.
        if (!region) return nullptr;
        // Matches by pointer, so the argument must be a region of the inner chart; a recording
        // region would not be recognised and would be wrapped a second time. Asking twice for the
        // same inner region adds one entry to the list and returns it both times.
        for (const auto& r : regions_)
            if (r->inner() == region) return r;
        regions_.push_back(std::make_shared<RecordingChartRegion>(region, log_));
        return regions_.back();
    }

    std::shared_ptr<vistrel::Periods> periods() override {
        auto inner = inner_->periods();
        // Keeps one wrapper for as long as the inner chart returns the same collection, and makes
        // a new one when it returns another, so calls don't go on reaching a collection the chart
        // has replaced. Fetching the periods is not itself logged.
        if (!periods_ || periods_->inner() != inner) periods_ = std::make_shared<RecordingPeriods>(inner, log_);
        return periods_;
    }
    bool suspendDrawing() const override { return inner_->suspendDrawing(); }
    void suspendDrawing(bool value) override {
        log_->push_back("suspendDrawing " + chartFlag(value));
        inner_->suspendDrawing(value);
    }
    // Doesn't touch the region list itself: the handler connected in the constructor empties it
    // when the inner chart raises ChartCleared, which also covers a clear made directly on the
    // inner chart.
    void clearChart() override {
        log_->push_back("clearChart");
        inner_->clearChart();
    }
    // The lookup is logged whether or not the region exists.
    std::shared_ptr<vistrel::ChartRegion> regionByName(const std::string& name) override {
        log_->push_back("regionByName " + name);
        return wrap(inner_->regionByName(name));
    }
    std::shared_ptr<vistrel::ChartRegion> addChartRegion(double percentHeight, double minimumPercentHeight,
                                                         const std::shared_ptr<vistrel::RegionStyle>& style,
                                                         const std::string& name) override {
        // The name comes last and is added as it is, so an empty name leaves a trailing space in
        // the entry.
        log_->push_back("addChartRegion " + chartNumber(percentHeight) + " " + chartNumber(minimumPercentHeight) + " " +
                        chartObject(style, "style") + " " + name);
        return wrap(inner_->addChartRegion(percentHeight, minimumPercentHeight, style, name));
    }
    void removeChartRegion(const std::shared_ptr<vistrel::ChartRegion>& region) override {
        log_->push_back("removeChartRegion " + (region ? region->name() : std::string("none")));
        // The inner chart knows only its own regions, so a wrapper is replaced by the region it
        // holds. For a plain region or null the cast gives null, and the argument is passed on
        // unchanged.
        auto recording = std::dynamic_pointer_cast<RecordingChartRegion>(region);
        inner_->removeChartRegion(recording ? recording->inner() : region);
    }
    // Reading a default style is logged here, unlike the getters of a region. The bare name in the
    // log is a read; the name followed by "style" or "none" is an assignment.
    std::shared_ptr<vistrel::RegionStyle> defaultRegionStyle() const override {
        log_->push_back("defaultRegionStyle");
        return inner_->defaultRegionStyle();
    }
    void defaultRegionStyle(const std::shared_ptr<vistrel::RegionStyle>& style) override {
        log_->push_back("defaultRegionStyle " + chartObject(style, "style"));
        inner_->defaultRegionStyle(style);
    }
    std::shared_ptr<vistrel::DataPointStyle> defaultDataPointStyle() const override {
        log_->push_back("defaultDataPointStyle");
        return inner_->defaultDataPointStyle();
    }
    std::shared_ptr<vistrel::LineStyle> defaultLineStyle() const override {
        log_->push_back("defaultLineStyle");
        return inner_->defaultLineStyle();
    }
    std::shared_ptr<vistrel::BarStyle> defaultBarStyle() const override {
        log_->push_back("defaultBarStyle");
        return inner_->defaultBarStyle();
    }
    std::shared_ptr<vistrel::TextStyle> defaultTextStyle() const override {
        log_->push_back("defaultTextStyle");
        return inner_->defaultTextStyle();
    }
    // Session times are also logged when read, so an extra query by the code under test shows up
    // as an extra entry.
    platform::Date currentSessionStartTime() const override {
        log_->push_back("currentSessionStartTime");
        return inner_->currentSessionStartTime();
    }
    platform::Date currentSessionEndTime() const override {
        log_->push_back("currentSessionEndTime");
        return inner_->currentSessionEndTime();
    }
    void setSessionTimes(platform::Date startTime, platform::Date endTime) override {
        log_->push_back("setSessionTimes " + chartNumber(startTime) + " " + chartNumber(endTime));
        inner_->setSessionTimes(startTime, endTime);
    }
    void setBarPeriod(int32_t barLength, int32_t timeUnits) override {
        log_->push_back("setBarPeriod " + std::to_string(barLength) + " " + std::to_string(timeUnits));
        inner_->setBarPeriod(barLength, timeUnits);
    }
    // Reading the visible range leaves no entry; moving it through the lastVisiblePeriod setter
    // does.
    int32_t firstVisiblePeriod() const override { return inner_->firstVisiblePeriod(); }
    int32_t lastVisiblePeriod() const override { return inner_->lastVisiblePeriod(); }
    void lastVisiblePeriod(int32_t value) override {
        log_->push_back("lastVisiblePeriod " + std::to_string(value));
        inner_->lastVisiblePeriod(value);
    }
    void notifyPeriodAdded(int32_t count) override {
        log_->push_back("notifyPeriodAdded " + std::to_string(count));
        inner_->notifyPeriodAdded(count);
    }
    int32_t chartBackColor() const override { return inner_->chartBackColor(); }
    void chartBackColor(int32_t value) override {
        log_->push_back("chartBackColor " + std::to_string(value));
        inner_->chartBackColor(value);
    }
    bool showHorizontalScrollBar() const override { return inner_->showHorizontalScrollBar(); }
    void showHorizontalScrollBar(bool value) override {
        log_->push_back("showHorizontalScrollBar " + chartFlag(value));
        inner_->showHorizontalScrollBar(value);
    }

private:
    std::shared_ptr<vistrel::ChartController> inner_;
    std::shared_ptr<CallLog> log_;
    // Holds both the wrappers and, through them, the inner regions. While an entry stands, its
    // region stays alive, so no new region can appear at the same address and be mistaken for it
    // in wrap().
    std::vector<std::shared_ptr<RecordingChartRegion>> regions_;
    // Null until periods() is first called.
    std::shared_ptr<RecordingPeriods> periods_;
    // Declared last and therefore destroyed first, before the list and the log that its handler's
    // object still owns.
    platform::Connection cleared_;
};

} // namespace testsupport
