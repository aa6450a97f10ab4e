// A level line drawn across the whole width of a study's region: its level in the region's units, colour,
// thickness and line style (vistrel::ChartLineStyles). Holds data only and checks no value. Made by
// StudyHorizontalRules::add. UI thread only.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>

namespace plotkit {

class StudyHorizontalRules;

class StudyHorizontalRule : public platform::Object {
public:
    explicit StudyHorizontalRule(platform::Passkey<StudyHorizontalRules>) {}

    int32_t color() const { return color_; }
    void color(int32_t value) { color_ = value; }
    int32_t style() const { return style_; }
    void style(int32_t value) { style_ = value; }
    int32_t thickness() const { return thickness_; }
    void thickness(int32_t value) { thickness_ = value; }
    double y() const { return y_; }
    void y(double value) { y_ = value; }

private:
    double y_ = 0.0;
    int32_t color_ = 0;
    int32_t thickness_ = 1;
    int32_t style_ = 0;
};

} // namespace plotkit
