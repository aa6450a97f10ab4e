// The timeframe selector: one list of the common bar timeframes for which the root object can supply
// historical bars, headed by "Custom", which opens the "Specify a timeframe" dialog for any other. A
// timeframe set or entered that is not listed goes in its sorted place. Click is raised after a pick
// by the user (a cancelled "Custom" raises none and gives back the choice before it); Change whenever the
// list's text changes. The logic and its list model, without Qt; its view is TimeframeSelectorWidget,
// which also hands it the runner that shows the dialog. Keeps a counted reference to the root object.
// User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "ui/common/FieldModel.h"
#include "ui/common/Namespace.h"
#include "ui/common/TextMeasurer.h"
#include "velmora/TimeframeDesignator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace korvane {
class KorvaneAPI;
}

namespace uicommon {
class ControlPropertyBag;
class ModalRunner;
} // namespace uicommon

namespace korvaneui {

class fTimeframeSpecifier;

class TimeframeSelector {
public:
    static constexpr const char* CustomItem = "Custom";
    static constexpr int32_t DesignWidth = 3705;
    static constexpr int32_t ListHeight = 330;

    TimeframeSelector();
    ~TimeframeSelector();
    TimeframeSelector(const TimeframeSelector&) = delete;
    TimeframeSelector& operator=(const TimeframeSelector&) = delete;

    void InitProperties();
    // "BackColor" then "ForeColor", each with its default.
    void ReadProperties(ControlPropertyBag& bag);
    void WriteProperties(ControlPropertyBag& bag) const;

    OleColor backColor() const { return TimeframeCombo.BackColor(); }
    void backColor(OleColor value) { TimeframeCombo.BackColor(value); }
    OleColor foreColor() const { return TimeframeCombo.ForeColor(); }
    void foreColor(OleColor value) { TimeframeCombo.ForeColor(value); }
    const std::string& Text() const { return TimeframeCombo.Text(); }
    // 0x80040403 without a root object; the selected item's timeframe, 91 when none is selected and 5
    // while "Custom" itself is.
    velmora::TimeframeDesignator timeframeDesignator() const;
    // Selects the timeframe, inserting it when it is supported but not listed; an unsupported one changes
    // nothing. 0x80040403 without a root object.
    void timeframeDesignator(const velmora::TimeframeDesignator& value);
    void selectTimeframe(const velmora::TimeframeDesignator& tfDesignator);
    // Keeps the root object and rebuilds the list, selecting the first supported default.
    void korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value);

    // How the "Custom" dialog is shown; a program's view hands in one over Qt, a test a script.
    void modalRunner(std::shared_ptr<ModalRunner> runner) { runner_ = std::move(runner); }
    // The dialog, once the first "Custom" pick has made it.
    fTimeframeSpecifier* dialog() const { return dialog_.get(); }

    // The list takes the control's width (at least its minimum, once measured); the control takes the
    // list's height.
    void Resize(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // Measures the list's texts in the view's font from now on, and again whenever its items change: the
    // list takes at least the width of its widest item and the height of a line, the control grows to
    // hold it, and Fitted is raised when the minimum width or the height changed. Without a measurer the
    // designed height holds and any width goes.
    void textMeasurer(std::shared_ptr<const TextMeasurer> measurer);
    int32_t minimumWidth() const { return minimumWidth_; }
    int32_t designWidth() const { return std::max(DesignWidth, minimumWidth_); }
    platform::Event<> Fitted;

    platform::Event<> Change;
    platform::Event<> Click;

    ListFieldModel TimeframeCombo;

private:
    bool supported(int32_t length, velmora::TimePeriodUnits units) const;
    void addTimeframeItem(int32_t length, velmora::TimePeriodUnits units);
    void insertTimeframeItem(int32_t length, velmora::TimePeriodUnits units);
    bool selectTimeframeItem(int32_t length, velmora::TimePeriodUnits units);
    void loadTimeframeItems();
    void picked();
    void requireRoot(const char* member) const;
    void fit();

    std::shared_ptr<korvane::KorvaneAPI> root_;
    velmora::TimeframeDesignator lastSelected_{};
    std::unique_ptr<fTimeframeSpecifier> dialog_;
    std::shared_ptr<ModalRunner> runner_;
    int32_t width_ = DesignWidth;
    int32_t height_ = ListHeight;
    std::shared_ptr<const TextMeasurer> measurer_;
    int32_t minimumWidth_ = 0;
    std::array<platform::Connection, 3> connections_;
};

} // namespace korvaneui
