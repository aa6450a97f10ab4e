// The one study-picker window that every trading chart of the program shares: "Select a study", holding a
// study picker that works on one chart's manager at a time. The window itself is made by whatever the
// program installed (the Qt view installs a real window; a test a stand-in); the hold on it is kept here,
// once per thread. A window the user closes is gone, with its picker: the next show, sync or unsync makes
// a new one, and only a show makes it visible. UI thread only.
#pragma once
#include "charting/ChartManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvaneui {

class StudyPickerWindow {
public:
    static constexpr const char* Caption = "Select a study";
    static constexpr int32_t DesignWidth = 9000;
    static constexpr int32_t DesignHeight = 4500;

    virtual ~StudyPickerWindow() = default;
    // The picker's initialise, called by its name: the picker serves this manager, or none.
    virtual void initialise(const std::shared_ptr<plotkit::ChartManager>& pChartManager) = 0;
    // Shows the window modeless, with no owner.
    virtual void show() = 0;
};

class KorvaneChartStudyPicker {
public:
    using Maker = std::function<std::unique_ptr<StudyPickerWindow>()>;

    // The thread's hold on the window.
    static KorvaneChartStudyPicker& instance();

    // How a window is made from now on. Without a maker, making a window fails with 0x80040403.
    void maker(Maker value) { maker_ = std::move(value); }
    bool hasMaker() const { return static_cast<bool>(maker_); }
    // Whether the program holds a window: from the first one made on, even while a closed one awaits
    // making again.
    bool held() const { return held_; }
    // The window, made when there is none.
    StudyPickerWindow& obtain();
    StudyPickerWindow* window() const { return window_.get(); }
    // The user closed the window: it and its picker go. The window may call this from its own close; it
    // is handed back, for the caller to delete when it is safe to.
    std::unique_ptr<StudyPickerWindow> closed(const StudyPickerWindow* window);
    // Drops the window and the maker (a test's reset).
    void reset();

private:
    Maker maker_;
    std::unique_ptr<StudyPickerWindow> window_;
    bool held_ = false;
};

} // namespace korvaneui
