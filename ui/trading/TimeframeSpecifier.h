// The timeframe specifier: a length field and a list of the bar units for which the root object can
// supply historical bars. Change is raised on every change of the length text, of the units' text and on
// every click in the units list; isTimeframeValid says whether the pair entered is a supported
// timeframe, and a length of 0 never is. The length field takes digits only, as long as the number stays
// a 32-bit integer. The logic and its field models, without Qt; its view is TimeframeSpecifierWidget.
// Keeps a counted reference to the root object. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "ui/common/FieldModel.h"
#include "ui/common/Namespace.h"
#include "ui/common/TextMeasurer.h"
#include "velmora/TimeframeDesignator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {
class KorvaneAPI;
}

namespace uicommon {
class ControlPropertyBag;
} // namespace uicommon

namespace korvaneui {

class TimeframeSpecifier {
public:
    static constexpr int32_t MinimumWidth = 1710;
    static constexpr int32_t MinimumHeight = 630;
    static constexpr int32_t DesignWidth = 2295;
    static constexpr int32_t DesignHeight = 750;
    static constexpr int32_t LabelWidth = 855;
    static constexpr int32_t LabelHeight = 255;
    static constexpr int32_t TextHeight = 285;
    static constexpr int32_t ListHeight = 330;
    static constexpr int32_t DefaultLengthValue = 5;
    static constexpr velmora::TimePeriodUnits DefaultUnitsValue = velmora::TimePeriodMinutes;

    TimeframeSpecifier();
    TimeframeSpecifier(const TimeframeSpecifier&) = delete;
    TimeframeSpecifier& operator=(const TimeframeSpecifier&) = delete;

    // A new instance on a form: window colours, length 5, minutes, enabled; failures ignored.
    void InitProperties();
    // "BackColor", "DefaultLength", "DefaultUnits", "Enabled", "ForeColor", each with its default; a
    // value that cannot be read or applied leaves that property at its default.
    void ReadProperties(ControlPropertyBag& bag);
    // The same keys; raises the length's conversion error when the length text is empty.
    void WriteProperties(ControlPropertyBag& bag) const;

    OleColor backColor() const { return TimeframeUnitsCombo.BackColor(); }
    void backColor(OleColor value);
    // The length text as a 32-bit integer: 13 for an empty text, 6 beyond the range.
    int32_t DefaultLength() const;
    // 0x80040402 "Value must be greater than zero" for 0 or less, the text unchanged.
    void DefaultLength(int32_t value);
    velmora::TimePeriodUnits DefaultUnits() const { return defaultUnits_; }
    void DefaultUnits(velmora::TimePeriodUnits value) { defaultUnits_ = value; }
    bool Enabled() const { return enabled_; }
    void Enabled(bool value);
    OleColor foreColor() const { return TimeframeUnitsCombo.ForeColor(); }
    void foreColor(OleColor value);
    // 0x80040403 without a root object.
    bool isTimeframeValid() const;
    // 0x80040403 without a root object; the length's conversion error for an empty length; 91 when no
    // units are selected.
    velmora::TimeframeDesignator timeframeDesignator() const;
    // Keeps the root object and lists the units it supports, then selects the default units (or the first
    // of minutes to years that is supported). A second root raises the list's duplicate-key error 35602
    // and changes nothing; an empty one raises 91 and changes nothing.
    void korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value);
    // Shows the length (any value) and makes the units the default, selecting them when supported.
    void initialise(int32_t length, velmora::TimePeriodUnits units);

    // The length field's filters. A keystroke: backspace (8) and tab (9) pass, a digit passes when the
    // text with it appended still is a 32-bit integer, anything else is discarded. A whole new text (a
    // paste, an edit in the middle): passes when it is empty or such a number of digits.
    bool acceptLengthKey(char key) const;
    static bool acceptLengthText(std::string_view text);

    // Lays the fields out for a new size of the control, raised first to the minimum size.
    void Resize(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // Measures the texts in the view's font from now on, and again whenever the units' items change: the
    // labels take the width of the wider caption, the fields the width of the widest unit and the height of
    // a line; the minimum and designed sizes grow to hold them, the control to at least its new minimum,
    // and Fitted is raised when either size changed. Without a measurer the designed sizes hold.
    void textMeasurer(std::shared_ptr<const TextMeasurer> measurer);
    int32_t minimumWidth() const { return minimumWidth_; }
    int32_t minimumHeight() const { return minimumHeight_; }
    int32_t designWidth() const { return designWidth_; }
    int32_t designHeight() const { return designHeight_; }
    platform::Event<> Fitted;

    platform::Event<> Change;
    // The control tells its container that a property changed ("Enabled").
    platform::Event<const std::string&> PropertyChanged;

    TextFieldModel LengthLabel;
    TextFieldModel TimeframeLengthText;
    TextFieldModel UnitsLabel;
    ListFieldModel TimeframeUnitsCombo;

private:
    bool supported(int32_t length, velmora::TimePeriodUnits units) const;
    void addUnitsItem(velmora::TimePeriodUnits units);
    bool selectUnitsItem(velmora::TimePeriodUnits units);
    void loadUnitsItems();
    void requireRoot(const char* member) const;
    void fit();

    std::shared_ptr<korvane::KorvaneAPI> root_;
    velmora::TimePeriodUnits defaultUnits_ = DefaultUnitsValue;
    bool enabled_ = true;
    int32_t width_ = DesignWidth;
    int32_t height_ = DesignHeight;
    std::shared_ptr<const TextMeasurer> measurer_;
    int32_t minimumWidth_ = MinimumWidth;
    int32_t minimumHeight_ = MinimumHeight;
    int32_t designWidth_ = DesignWidth;
    int32_t designHeight_ = DesignHeight;
    std::array<platform::Connection, 4> connections_;
};

} // namespace korvaneui
