/*
 * Lets the user enter a bar length and a unit, and answers whether the root object can supply bars
 * for that pair. The field models hold the entry itself: the length exists only as text and is
 * converted each time it is read. Setting the root through korvaneAPI fills the units list and
 * selects a unit, and until then the validity test and the designator raise an error. Edits in the
 * fields come back as Change, while new list items or a new measurer run fit, which recomputes the
 * sizes and ends in Resize, where the fields get their places.
 */
#include "ui/trading/TimeframeSpecifier.h"

#include "api/core/KorvaneAPI.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "ui/common/ControlPropertyBag.h"
#include "ui/common/TextFit.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>
#include <vector>

namespace korvaneui {

namespace {

constexpr const char* kClass = "KorvaneUI25.TimeFrameSpecifier:";

// The units offered, in list order.
constexpr std::array<velmora::TimePeriodUnits, 10> kOfferedUnits = {
    velmora::TimePeriodSeconds,    velmora::TimePeriodMinutes,     velmora::TimePeriodHours, velmora::TimePeriodDays,
    velmora::TimePeriodWeeks,      velmora::TimePeriodMonths,      velmora::TimePeriodYears, velmora::TimePeriodVolume,
    velmora::TimePeriodTickVolume, velmora::TimePeriodTickMovement};

// Tried in turn when the default units are not offered; the count-based units never are a fallback.
constexpr std::array<velmora::TimePeriodUnits, 6> kFallbackUnits = {
    velmora::TimePeriodMinutes, velmora::TimePeriodHours,  velmora::TimePeriodDays,
    velmora::TimePeriodWeeks,   velmora::TimePeriodMonths, velmora::TimePeriodYears};

// The colon in the prefix joins the two parts: "DefaultLength" becomes
// "KorvaneUI25.TimeFrameSpecifier:DefaultLength".
std::string source(const char* member) {
    return std::string(kClass) + member;
}

// Optional minus sign, then digits only, within the range of a 32-bit integer.
bool isLongText(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    // Refuses both an empty text and a lone minus sign.
    if (digits.empty()) return false;
    // The sum is 64 bits wide and the loop stops once it passes 2147483648, so no digit string,
    // however long, can overflow it.
    int64_t value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
        if (value > int64_t{INT32_MAX} + 1) return false;
    }
    // The negative range reaches one further than the positive: "-2147483648" passes, "2147483648"
    // does not.
    return negative ? value <= int64_t{INT32_MAX} + 1 : value <= INT32_MAX;
}

// A text that does not convert raises an error, which goes on to the caller; isTimeframeValid
// therefore tests for an empty text before it calls this.
int32_t lengthOf(const std::string& text) {
    return platform::CLng(platform::Variant(text));
}

OleColor colorOf(const platform::Variant& v) {
    return static_cast<OleColor>(platform::CLng(v));
}

// A colour is stored as a signed 32-bit integer, the form that colorOf reads back and casts to a
// colour again.
platform::Variant colorValue(OleColor c) {
    return platform::Variant(static_cast<int32_t>(c));
}

} // namespace

TimeframeSpecifier::TimeframeSpecifier() {
    LengthLabel.Text("Length");
    UnitsLabel.Text("Units");
    LengthLabel.Move(0, 0, LabelWidth, LabelHeight);
    UnitsLabel.Move(0, 0, LabelWidth, LabelHeight);
    TimeframeLengthText.Move(LabelWidth, 0, DesignWidth - LabelWidth, TextHeight);
    TimeframeUnitsCombo.Move(LabelWidth, 0, DesignWidth - LabelWidth, ListHeight);
    // Only a change of the text counts as an edit; moving, colouring or enabling the field must
    // not raise Change.
    connections_[0] = TimeframeLengthText.Changed.connect([this](int32_t what) {
        if (what == FieldChangeText) Change();
    });
    connections_[1] = TimeframeUnitsCombo.Changed.connect([this](int32_t what) {
        if (what == FieldChangeText) Change();
    });
    connections_[2] = TimeframeUnitsCombo.Click.connect([this] { Change(); });
    // Tested as a bit, since a change of the items may be reported together with others. Longer
    // unit names can need a wider control.
    connections_[3] = TimeframeUnitsCombo.Changed.connect([this](int32_t what) {
        if (what & FieldChangeItems) fit();
    });
    // Runs last because it places the fields from the label width and field heights set above. At
    // the designed 2295 by 750 the fields are 2295 - 855 = 1440 wide and the units row starts at
    // 750 - 330 = 420.
    Resize(DesignWidth, DesignHeight);
}

// The setters run in order, so one that throws also skips those after it.
void TimeframeSpecifier::InitProperties() {
    try {
        backColor(SystemColorWindowBackground);
        DefaultLength(DefaultLengthValue);
        DefaultUnits(DefaultUnitsValue);
        Enabled(true);
        foreColor(SystemColorWindowText);
    } catch (...) { // NOLINT(bugprone-empty-catch): a new instance ignores a failure here
    }
}

void TimeframeSpecifier::ReadProperties(ControlPropertyBag& bag) {
    readOrDefault(bag, "BackColor", colorValue(SystemColorWindowBackground),
                  [this](const platform::Variant& v) { backColor(colorOf(v)); });
    readOrDefault(bag, "DefaultLength", platform::Variant(DefaultLengthValue),
                  [this](const platform::Variant& v) { DefaultLength(platform::CLng(v)); });
    // Only stores the units. They are selected in the list when korvaneAPI loads it, so the
    // properties are to be read before the root is supplied.
    readOrDefault(
        bag, "DefaultUnits", platform::Variant(static_cast<int32_t>(DefaultUnitsValue)),
        [this](const platform::Variant& v) { DefaultUnits(static_cast<velmora::TimePeriodUnits>(platform::CLng(v))); });
    readOrDefault(bag, "Enabled", platform::Variant(true),
                  [this](const platform::Variant& v) { Enabled(platform::CBool(v)); });
    readOrDefault(bag, "ForeColor", colorValue(SystemColorWindowText),
                  [this](const platform::Variant& v) { foreColor(colorOf(v)); });
}

void TimeframeSpecifier::WriteProperties(ControlPropertyBag& bag) const {
    // Read before the first write, so that a length that does not convert raises its error while
    // the bag is still untouched.
    const int32_t length = DefaultLength();
    bag.WriteProperty("BackColor", colorValue(backColor()), colorValue(SystemColorWindowBackground));
    bag.WriteProperty("DefaultLength", platform::Variant(length), platform::Variant(DefaultLengthValue));
    bag.WriteProperty("DefaultUnits", platform::Variant(static_cast<int32_t>(defaultUnits_)),
                      platform::Variant(static_cast<int32_t>(DefaultUnitsValue)));
    bag.WriteProperty("Enabled", platform::Variant(enabled_), platform::Variant(true));
    bag.WriteProperty("ForeColor", colorValue(foreColor()), colorValue(SystemColorWindowText));
}

void TimeframeSpecifier::backColor(OleColor value) {
    TimeframeLengthText.BackColor(value);
    TimeframeUnitsCombo.BackColor(value);
}

void TimeframeSpecifier::foreColor(OleColor value) {
    TimeframeLengthText.ForeColor(value);
    TimeframeUnitsCombo.ForeColor(value);
}

// There is no stored default apart from the field: whatever the user has typed is what this
// returns and what WriteProperties saves.
int32_t TimeframeSpecifier::DefaultLength() const {
    return lengthOf(TimeframeLengthText.Text());
}

void TimeframeSpecifier::DefaultLength(int32_t value) {
    if (value <= 0)
        throw platform::Error(platform::errors::InvalidArgument, source("DefaultLength"),
                              "Value must be greater than zero");
    TimeframeLengthText.Text(std::to_string(value));
}

void TimeframeSpecifier::Enabled(bool value) {
    enabled_ = value;
    TimeframeLengthText.Enabled(value);
    TimeframeUnitsCombo.Enabled(value);
    PropertyChanged("Enabled");
}

// To be called before anything that reaches supported, which uses the root without a check of its
// own.
void TimeframeSpecifier::requireRoot(const char* member) const {
    if (!root_)
        throw platform::Error(platform::errors::InvalidState, source(member),
                              "No reference to KorvaneAPI supplied yet");
}

bool TimeframeSpecifier::supported(int32_t length, velmora::TimePeriodUnits units) const {
    return platform::CBool(root_->IsSupportedHistoricalDataPeriod(length, units));
}

bool TimeframeSpecifier::isTimeframeValid() const {
    requireRoot("isTimeframeValid");
    const std::string& text = TimeframeLengthText.Text();
    if (text.empty() || TimeframeUnitsCombo.Text().empty()) return false;
    const int32_t length = lengthOf(text);
    // A bar of no length is no timeframe, whatever a provider answers for it; 0 only asks after a unit.
    if (length <= 0) return false;
    // Here the real length is asked about, so a unit that is listed can still be refused for a
    // particular length.
    return supported(length, velmora::timePeriodUnitsFromString(TimeframeUnitsCombo.Text()));
}

// Does not ask whether the root supports the pair, and lets a length of 0 through;
// isTimeframeValid answers that. The length is converted first, so when both length and units are
// missing the conversion error is the one raised.
velmora::TimeframeDesignator TimeframeSpecifier::timeframeDesignator() const {
    requireRoot("timeframeDesignator");
    const int32_t length = lengthOf(TimeframeLengthText.Text());
    if (TimeframeUnitsCombo.ListIndex() < 0)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("timeframeDesignator"));
    return {length, velmora::timePeriodUnitsFromString(TimeframeUnitsCombo.Text())};
}

void TimeframeSpecifier::addUnitsItem(velmora::TimePeriodUnits units) {
    if (!supported(0, units)) return;
    const std::string text = velmora::timePeriodUnitsToString(units);
    // The unit's name is both key and caption. selectUnitsItem finds the row by this key, and
    // korvaneAPI compares against it to refuse duplicates.
    TimeframeUnitsCombo.AddItem(text, text);
}

// Returns false with the selection untouched when the root does not support the units, which lets
// loadUnitsItems go on to the next candidate.
bool TimeframeSpecifier::selectUnitsItem(velmora::TimePeriodUnits units) {
    if (!supported(0, units)) return false;
    TimeframeUnitsCombo.ListIndex(TimeframeUnitsCombo.IndexOfKey(velmora::timePeriodUnitsToString(units)));
    return true;
}

// All units are added before any is selected, because selection looks the row up by key. If the
// default is minutes and the root supports only hours and days, hours is selected. defaultUnits_
// keeps minutes even then, so WriteProperties does not save the fallback.
void TimeframeSpecifier::loadUnitsItems() {
    for (velmora::TimePeriodUnits units : kOfferedUnits)
        addUnitsItem(units);
    if (selectUnitsItem(defaultUnits_)) return;
    for (velmora::TimePeriodUnits units : kFallbackUnits)
        if (selectUnitsItem(units)) return;
}

void TimeframeSpecifier::korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value) {
    if (!value) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("korvaneAPI"));
    // The units are keys of the list: a second root would list them again. Refused before anything
    // changes, rather than halfway through the list.
    for (velmora::TimePeriodUnits units : kOfferedUnits) {
        // Asks the new object directly, because root_ is not replaced until every unit has passed.
        if (!platform::CBool(value->IsSupportedHistoricalDataPeriod(0, units))) continue;
        const std::string text = velmora::timePeriodUnitsToString(units);
        const auto& items = TimeframeUnitsCombo.items();
        if (std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.key == text; }))
            throw platform::Error(ListFieldModel::KeyNotUnique, source("korvaneAPI"),
                                  "Key is not unique in collection");
    }
    // Must come before loadUnitsItems, which asks root_ about each unit.
    root_ = std::move(value);
    loadUnitsItems();
}

// Writes the text directly instead of through DefaultLength, which would refuse 0 or less. Without
// a root the units are only remembered, and korvaneAPI selects them later.
void TimeframeSpecifier::initialise(int32_t length, velmora::TimePeriodUnits units) {
    TimeframeLengthText.Text(std::to_string(length));
    defaultUnits_ = units;
    if (root_) selectUnitsItem(units);
}

bool TimeframeSpecifier::acceptLengthKey(char key) const {
    if (key == '\b' || key == '\t') return true;
    if (key < '0' || key > '9') return false;
    // The key is tried at the end of the text: after "214748364" a 7 passes, but an 8 would make
    // 2147483648 and is discarded.
    return isLongText(TimeframeLengthText.Text() + key);
}

bool TimeframeSpecifier::acceptLengthText(std::string_view text) {
    if (text.empty()) return true;
    // isLongText admits a minus sign, so it has to be ruled out here first.
    return text[0] != '-' && isLongText(text);
}

void TimeframeSpecifier::textMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
    measurer_ = std::move(measurer);
    fit();
}

// Every size is computed afresh from the designed constants and the measured texts, so repeated
// calls do not add up and the minimum and designed sizes can shrink again. The control's own width
// and height are only ever raised here.
void TimeframeSpecifier::fit() {
    if (!measurer_) return;
    const TextMeasurer& m = *measurer_;
    const int32_t labelWidth =
        std::max(LabelWidth, fitWidth(m, FieldKind::Label, {LengthLabel.Text(), UnitsLabel.Text()}));
    const int32_t labelHeight = std::max(LabelHeight, fitHeight(m, FieldKind::Label));
    const int32_t textHeight = std::max(TextHeight, fitHeight(m, FieldKind::TextBox));
    const int32_t listHeight = std::max(ListHeight, fitHeight(m, FieldKind::List));
    const int32_t items = fitWidth(m, TimeframeUnitsCombo);
    // Where a label or its field outgrew the design, the label is as tall as the field, so that its caption
    // stands level with the field's text.
    const auto level = [&](int32_t fieldHeight, int32_t designed) {
        // With labels at 255 and a field grown from 285 to 360, the label becomes 360 high; with
        // nothing grown it stays at 255.
        return labelHeight > LabelHeight || fieldHeight > designed ? std::max(labelHeight, fieldHeight) : LabelHeight;
    };
    LengthLabel.Move(LengthLabel.Left(), LengthLabel.Top(), labelWidth, level(textHeight, TextHeight));
    UnitsLabel.Move(UnitsLabel.Left(), UnitsLabel.Top(), labelWidth, level(listHeight, ListHeight));
    // Only the height matters here; Resize below sets position and width from the new label width.
    TimeframeLengthText.Move(TimeframeLengthText.Left(), TimeframeLengthText.Top(), TimeframeLengthText.Width(),
                             textHeight);
    TimeframeUnitsCombo.Move(TimeframeUnitsCombo.Left(), TimeframeUnitsCombo.Top(), TimeframeUnitsCombo.Width(),
                             listHeight);
    // The designed room between the two rows: the length's field and the units' list at the minimum height,
    // and the more at the designed one.
    constexpr int32_t minimumGap = MinimumHeight - TextHeight - ListHeight;
    // The gaps are 630 - 285 - 330 = 15 at the minimum and 750 - 285 - 330 = 135 as designed. With
    // a text height of 360 and a list height of 400, the minimum height becomes 775 and the
    // designed height 895.
    constexpr int32_t designGap = DesignHeight - TextHeight - ListHeight;
    const int32_t minimumWidth = labelWidth + std::max(MinimumWidth - LabelWidth, items);
    const int32_t minimumHeight = std::max(MinimumHeight, textHeight + minimumGap + listHeight);
    const int32_t designWidth = labelWidth + std::max(DesignWidth - LabelWidth, items);
    const int32_t designHeight = std::max(DesignHeight, textHeight + designGap + listHeight);
    // Compared before the members are overwritten, so that Fitted is raised only for a real
    // change.
    const bool changed = minimumWidth != minimumWidth_ || minimumHeight != minimumHeight_ ||
                         designWidth != designWidth_ || designHeight != designHeight_;
    minimumWidth_ = minimumWidth;
    minimumHeight_ = minimumHeight;
    designWidth_ = designWidth;
    designHeight_ = designHeight;
    // Needs the new minimum sizes and field heights in place, since it clamps to the former and
    // lays out with the latter. Fitted follows it, so a handler sees the finished layout.
    Resize(width_, height_);
    if (changed) Fitted();
}

// A request for 1000 by 500 is raised to 1710 by 630 while the minimum is as designed. The length
// row stays at the top and the units row is held to the bottom edge, so extra height goes between
// them.
void TimeframeSpecifier::Resize(int32_t width, int32_t height) {
    width_ = std::max(width, minimumWidth_);
    height_ = std::max(height, minimumHeight_);
    const int32_t fieldWidth = width_ - LengthLabel.Width();
    LengthLabel.Move(0, 0, LengthLabel.Width(), LengthLabel.Height());
    TimeframeLengthText.Move(LengthLabel.Width(), 0, fieldWidth, TimeframeLengthText.Height());
    const int32_t unitsTop = height_ - TimeframeUnitsCombo.Height();
    UnitsLabel.Move(0, unitsTop, UnitsLabel.Width(), UnitsLabel.Height());
    TimeframeUnitsCombo.Move(LengthLabel.Width(), unitsTop, fieldWidth, TimeframeUnitsCombo.Height());
}

} // namespace korvaneui
