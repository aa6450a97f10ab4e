/*
 * Fills a list with the bar timeframes that the root object supports, keeps one of them selected
 * and turns a pick of "Custom" into a modal dialog. Setting the root object rebuilds the list;
 * programmatic selections and dialog results then meet in selectTimeframeItem, which inserts a
 * supported timeframe that is not yet listed. An item's text is also its key and is parsed back to
 * give the timeframe, so the list itself is the store. lastSelected_ holds the choice to return to
 * on Cancel, and a separate path through fit and Resize keeps the list wide enough for its texts.
 */
#include "ui/trading/TimeframeSelector.h"

#include "api/core/KorvaneAPI.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "ui/common/ControlPropertyBag.h"
#include "ui/common/ModalRunner.h"
#include "ui/common/TextFit.h"
#include "ui/trading/fTimeframeSpecifier.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>

namespace korvaneui {

namespace {

using velmora::TimeframeDesignator;
using velmora::TimePeriodUnits;

// Items are appended in this order. Keep entries of one unit together and their lengths rising,
// because insertTimeframeItem relies on both to find the place for a new one.
constexpr std::array<TimeframeDesignator, 27> kStandardTimeframes = {{
    {5, velmora::TimePeriodSeconds},      {15, velmora::TimePeriodSeconds},      {30, velmora::TimePeriodSeconds},
    {1, velmora::TimePeriodMinutes},      {2, velmora::TimePeriodMinutes},       {3, velmora::TimePeriodMinutes},
    {4, velmora::TimePeriodMinutes},      {5, velmora::TimePeriodMinutes},       {8, velmora::TimePeriodMinutes},
    {10, velmora::TimePeriodMinutes},     {13, velmora::TimePeriodMinutes},      {15, velmora::TimePeriodMinutes},
    {20, velmora::TimePeriodMinutes},     {21, velmora::TimePeriodMinutes},      {30, velmora::TimePeriodMinutes},
    {34, velmora::TimePeriodMinutes},     {55, velmora::TimePeriodMinutes},      {1, velmora::TimePeriodHours},
    {1, velmora::TimePeriodDays},         {1, velmora::TimePeriodWeeks},         {1, velmora::TimePeriodMonths},
    {100, velmora::TimePeriodVolume},     {1000, velmora::TimePeriodVolume},     {4, velmora::TimePeriodTickMovement},
    {5, velmora::TimePeriodTickMovement}, {10, velmora::TimePeriodTickMovement}, {20, velmora::TimePeriodTickMovement},
}};

// In order of preference: the first supported one is selected after a load, so 10 minutes is
// chosen only if 5 minutes is not supported. Each entry is also in kStandardTimeframes, so
// selecting it inserts nothing.
constexpr std::array<TimeframeDesignator, 9> kDefaultTimeframes = {{
    {5, velmora::TimePeriodMinutes},
    {10, velmora::TimePeriodMinutes},
    {15, velmora::TimePeriodMinutes},
    {20, velmora::TimePeriodMinutes},
    {30, velmora::TimePeriodMinutes},
    {1, velmora::TimePeriodHours},
    {1, velmora::TimePeriodDays},
    {1, velmora::TimePeriodWeeks},
    {1, velmora::TimePeriodMonths},
}};

OleColor colorOf(const platform::Variant& v) {
    return static_cast<OleColor>(platform::CLng(v));
}

platform::Variant colorValue(OleColor c) {
    return platform::Variant(static_cast<int32_t>(c));
}

} // namespace

TimeframeSelector::TimeframeSelector() {
    TimeframeCombo.Move(0, 0, DesignWidth, ListHeight);
    connections_[0] = TimeframeCombo.Changed.connect([this](int32_t what) {
        if (what == FieldChangeText) Change();
    });
    connections_[1] = TimeframeCombo.Click.connect([this] { picked(); });
    connections_[2] = TimeframeCombo.Changed.connect([this](int32_t what) {
        if (what & FieldChangeItems) fit();
    });
}

// Defined here because deleting dialog_ needs the complete type fTimeframeSpecifier.
TimeframeSelector::~TimeframeSelector() = default;

void TimeframeSelector::InitProperties() {
    try {
        backColor(SystemColorWindowBackground);
        foreColor(SystemColorWindowText);
    } catch (...) { // NOLINT(bugprone-empty-catch): a new instance ignores a failure here
    }
}

void TimeframeSelector::ReadProperties(ControlPropertyBag& bag) {
    readOrDefault(bag, "BackColor", colorValue(SystemColorWindowBackground),
                  [this](const platform::Variant& v) { backColor(colorOf(v)); });
    readOrDefault(bag, "ForeColor", colorValue(SystemColorWindowText),
                  [this](const platform::Variant& v) { foreColor(colorOf(v)); });
}

// The defaults must stay equal to those in ReadProperties, or a value left out of the bag as a
// default would be read back as another colour.
void TimeframeSelector::WriteProperties(ControlPropertyBag& bag) const {
    bag.WriteProperty("BackColor", colorValue(backColor()), colorValue(SystemColorWindowBackground));
    bag.WriteProperty("ForeColor", colorValue(foreColor()), colorValue(SystemColorWindowText));
}

void TimeframeSelector::requireRoot(const char* member) const {
    if (!root_)
        throw platform::Error(platform::errors::InvalidState, std::string("KorvaneUI25.TimeframeSelector:") + member,
                              "No reference to KorvaneAPI supplied yet");
}

// Uses root_ without a check of its own; the public selection calls run requireRoot first, and a
// load follows only after korvaneAPI has found the root object present.
bool TimeframeSelector::supported(int32_t length, TimePeriodUnits units) const {
    // A bar of no length is no timeframe, whatever a provider answers for it.
    if (length <= 0) return false;
    return platform::CBool(root_->IsSupportedHistoricalDataPeriod(length, units));
}

void TimeframeSelector::addTimeframeItem(int32_t length, TimePeriodUnits units) {
    if (!supported(length, units)) return;
    const std::string text = velmora::timeframeToString({length, units});
    TimeframeCombo.AddItem(text, text);
}

// Puts the item before the first longer one of its unit, else just after the last of its unit,
// else at the end. With all standard items listed, 7 minutes goes to index 9, before 8 minutes; 90
// minutes goes to index 18, after 55 minutes and before 1 hour.
void TimeframeSelector::insertTimeframeItem(int32_t length, TimePeriodUnits units) {
    if (!supported(length, units)) return;
    int32_t at = TimeframeCombo.ListCount();
    bool passedSameUnits = false;
    // Starts at 1 because item 0 is "Custom", which is not a timeframe and cannot be parsed as
    // one.
    for (int32_t i = 1; i < TimeframeCombo.ListCount(); ++i) {
        const TimeframeDesignator listed = velmora::timeframeFromString(TimeframeCombo.item(i).text);
        if (listed.units == units) {
            if (listed.length > length) {
                at = i;
                break;
            }
            passedSameUnits = true;
        } else if (passedSameUnits) {
            at = i;
            break;
        }
    }
    const std::string text = velmora::timeframeToString({length, units});
    TimeframeCombo.AddItem(text, text, at);
}

bool TimeframeSelector::selectTimeframeItem(int32_t length, TimePeriodUnits units) {
    if (!supported(length, units)) return false;
    const std::string key = velmora::timeframeToString({length, units});
    int32_t index = -1;
    try {
        index = TimeframeCombo.IndexOfKey(key);
    } catch (const platform::Error& e) {
        // A missing key is the sign that the timeframe has to be inserted; other errors go on to
        // the caller. The index is looked up again afterwards, as the insertion decides the place.
        if (e.number() != ListFieldModel::ElementNotFound) throw;
        insertTimeframeItem(length, units);
        index = TimeframeCombo.IndexOfKey(key);
    }
    // Remembered first: a Change handler that reads the choice sees the new one.
    lastSelected_ = {length, units};
    TimeframeCombo.ListIndex(index);
    return true;
}

void TimeframeSelector::loadTimeframeItems() {
    TimeframeCombo.Clear();
    // Has to be the first item, as insertTimeframeItem skips index 0.
    TimeframeCombo.AddItem(CustomItem, CustomItem);
    for (const auto& tf : kStandardTimeframes)
        addTimeframeItem(tf.length, tf.units);
    for (const auto& tf : kDefaultTimeframes)
        if (selectTimeframeItem(tf.length, tf.units)) return;
}

void TimeframeSelector::korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value) {
    root_ = std::move(value);
    // A null root object is refused only after the old one has been dropped, so the control is
    // left with just "Custom" in its list.
    if (!root_) {
        TimeframeCombo.Clear();
        TimeframeCombo.AddItem(CustomItem, CustomItem);
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "KorvaneUI25.TimeframeSelector:korvaneAPI");
    }
    loadTimeframeItems();
}

TimeframeDesignator TimeframeSelector::timeframeDesignator() const {
    requireRoot("timeframeDesignator");
    if (TimeframeCombo.ListIndex() < 0)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "KorvaneUI25.TimeframeSelector:timeframeDesignator");
    return velmora::timeframeFromString(TimeframeCombo.Text());
}

void TimeframeSelector::timeframeDesignator(const TimeframeDesignator& value) {
    requireRoot("timeframeDesignator");
    selectTimeframeItem(value.length, value.units);
}

void TimeframeSelector::selectTimeframe(const TimeframeDesignator& tfDesignator) {
    requireRoot("selectTimeframe");
    selectTimeframeItem(tfDesignator.length, tfDesignator.units);
}

void TimeframeSelector::picked() {
    if (TimeframeCombo.Text() != CustomItem) {
        // The user's own pick is the choice a cancelled "Custom" gives back, as much as one the selector
        // made: else Cancel would jump back to whatever was set or loaded last.
        lastSelected_ = velmora::timeframeFromString(TimeframeCombo.Text());
        Click();
        return;
    }
    if (!dialog_) {
        // Stored in dialog_ only once it is fully set up: if korvaneAPI throws, the next pick
        // starts again with a new dialog.
        auto made = std::make_unique<fTimeframeSpecifier>();
        if (root_) made->korvaneAPI(root_);
        dialog_ = std::move(made);
    }
    if (!runner_)
        throw platform::Error(platform::errors::InvalidState, "KorvaneUI25.TimeframeSelector:Click",
                              "No way to show the timeframe dialog");
    runner_->showModal(*dialog_);
    // The list still shows "Custom" at this point, so the earlier choice is selected again, and no
    // Click is raised.
    if (dialog_->cancelled()) {
        selectTimeframeItem(lastSelected_.length, lastSelected_.units);
        return;
    }
    const TimeframeDesignator chosen = dialog_->timeframeDesignator();
    selectTimeframeItem(chosen.length, chosen.units);
    Click();
}

void TimeframeSelector::textMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
    measurer_ = std::move(measurer);
    fit();
}

void TimeframeSelector::fit() {
    if (!measurer_) return;
    const int32_t minimumWidth = fitWidth(*measurer_, TimeframeCombo);
    const int32_t listHeight = std::max(ListHeight, fitHeight(*measurer_, FieldKind::List));
    // Compared before the old values are overwritten below. minimumWidth_ must then be set before
    // Resize, which reads it, and Fitted comes last so that its handlers see the final size.
    const bool changed = minimumWidth != minimumWidth_ || listHeight != TimeframeCombo.Height();
    minimumWidth_ = minimumWidth;
    TimeframeCombo.Move(TimeframeCombo.Left(), TimeframeCombo.Top(), TimeframeCombo.Width(), listHeight);
    // Passes the present width, so fitting can widen the control but not narrow it: at width 3705
    // a minimum of 4000 gives 4000, and a later minimum of 3500 leaves it at 4000.
    Resize(width_, height_);
    if (changed) Fitted();
}

// The height asked for is ignored in favour of the list's own. With a minimum of 2000, a width of
// 1500 becomes 2000 if there is a measurer and stays 1500 if not.
void TimeframeSelector::Resize(int32_t width, int32_t /*height*/) {
    width_ = measurer_ ? std::max(width, minimumWidth_) : width;
    TimeframeCombo.Move(0, 0, width_, TimeframeCombo.Height());
    height_ = TimeframeCombo.Height();
}

} // namespace korvaneui
