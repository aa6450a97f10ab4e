// How one output value of a study is drawn: whether at all, in which region, on which layer, with which
// style of its kind and, for text values, with which offset. The styles and the offset are shared, not
// copied: a later change of the object shows through every configuration that holds it. Holds data only
// and checks no value. Made by StudyValueConfigurations::add, which alone sets the value name. UI thread.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "vistrel/ChartStyles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plotkit {

class StudyValueConfigurations;

class StudyValueConfiguration : public platform::Object {
public:
    StudyValueConfiguration(platform::Passkey<StudyValueConfigurations>, std::string valueName)
        : valueName_(std::move(valueName)) {}

    const std::shared_ptr<vistrel::BarStyle>& barStyle() const { return barStyle_; }
    void barStyle(const std::shared_ptr<vistrel::BarStyle>& value) { barStyle_ = value; }
    // Empty or "$default": the study configuration's region; "$custom": a region of the value's own.
    const std::string& chartRegionName() const { return chartRegionName_; }
    void chartRegionName(const std::string& value) { chartRegionName_ = value; }
    const std::shared_ptr<vistrel::DataPointStyle>& dataPointStyle() const { return dataPointStyle_; }
    void dataPointStyle(const std::shared_ptr<vistrel::DataPointStyle>& value) { dataPointStyle_ = value; }
    // Drawn at all: the chart manager makes a handler only for a configuration with true.
    bool includeInChart() const { return includeInChart_; }
    void includeInChart(bool value) { includeInChart_ = value; }
    int32_t layer() const { return layer_; }
    void layer(int32_t value) { layer_ = value; }
    const std::shared_ptr<vistrel::LineStyle>& lineStyle() const { return lineStyle_; }
    void lineStyle(const std::shared_ptr<vistrel::LineStyle>& value) { lineStyle_ = value; }
    const std::shared_ptr<vistrel::ChartDimension>& offset() const { return offset_; }
    void offset(const std::shared_ptr<vistrel::ChartDimension>& value) { offset_ = value; }
    const std::shared_ptr<vistrel::TextStyle>& textStyle() const { return textStyle_; }
    void textStyle(const std::shared_ptr<vistrel::TextStyle>& value) { textStyle_ = value; }
    const std::string& valueName() const { return valueName_; }

private:
    bool includeInChart_ = false;
    std::string valueName_;
    std::shared_ptr<vistrel::BarStyle> barStyle_;
    std::shared_ptr<vistrel::DataPointStyle> dataPointStyle_;
    std::shared_ptr<vistrel::LineStyle> lineStyle_;
    std::shared_ptr<vistrel::TextStyle> textStyle_;
    std::string chartRegionName_;
    int32_t layer_ = 245;
    std::shared_ptr<vistrel::ChartDimension> offset_;
};

} // namespace plotkit
