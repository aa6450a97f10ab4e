/*
 * Holds the state and rules of a form that describes a contract, and computes its layout without
 * drawing anything. Field changes arrive through the connections made in the constructor: edits
 * and picks lead to the readiness rule, a new type first switches the dependent fields on or off,
 * and changed list items lead to a new fit. Fitting derives sizes from measured text, then hands
 * over to Resize, which places the rows. A root object must be supplied before a specifier can be
 * built, and it also fills the exchange list.
 */
#include "ui/trading/ContractSpecifierBuilder.h"

#include "api/common/EnumTexts.h"
#include "api/common/TradingEnums.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "ui/common/ControlPropertyBag.h"
#include "ui/common/TextFit.h"
#include "velmora/NumberText.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace korvaneui {

namespace {

constexpr const char* kBackColor = "BackColor";
constexpr const char* kForeColor = "ForeColor";

// Indexed by row, so the order must match the one in field().
constexpr std::array<const char*, ContractSpecBuilder::RowCount> kCaptions = {
    "Short name", "Symbol", "Type", "Expiry", "Exchange", "Currency", "Strike price", "Right"};

OleColor colorOf(const platform::Variant& v) {
    return static_cast<OleColor>(platform::CLng(v));
}

// Stores the colour as a signed 32-bit number, the form that colorOf turns back into a colour.
platform::Variant colorValue(OleColor c) {
    return platform::Variant(static_cast<int32_t>(c));
}

} // namespace

ContractSpecBuilder::ContractSpecBuilder() {
    for (int32_t row = 0; row < RowCount; ++row) {
        Labels[static_cast<size_t>(row)].Text(kCaptions[static_cast<size_t>(row)]);
        Labels[static_cast<size_t>(row)].Move(0, 0, LabelWidth, LabelHeight);
        // The type, exchange and right rows hold lists, which are designed taller than text boxes
        // (315 against 285). These numbers must follow field() if the rows are reordered.
        const bool list = row == 2 || row == 4 || row == 7;
        field(row).Move(LabelWidth, 0, DesignWidth - LabelWidth, list ? ListHeight : TextHeight);
    }
    const auto onText = [this](int32_t what) {
        if (what == FieldChangeText) checkReady();
    };
    // Lists count as changed when their selection changes, text boxes when their text does. Other
    // notices don't run the readiness rule.
    const auto onPick = [this](int32_t what) {
        if (what == FieldChangeSelection) checkReady();
    };
    connections_[0] = LocalSymbolText.Changed.connect(onText);
    connections_[1] = SymbolText.Changed.connect(onText);
    // The type has its own handler because it must update the enabled fields before readiness is
    // judged.
    connections_[2] = TypeCombo.Changed.connect([this](int32_t what) {
        if (what == FieldChangeSelection) typeChosen();
    });
    connections_[3] = ExpiryText.Changed.connect(onText);
    connections_[4] = ExchangeCombo.Changed.connect(onPick);
    connections_[5] = CurrencyText.Changed.connect(onText);
    connections_[6] = StrikePriceText.Changed.connect(onText);
    connections_[7] = RightCombo.Changed.connect(onPick);
    // Tested as a bit, so a notice that combines an item change with something else still causes a
    // fit.
    const auto onItems = [this](int32_t what) {
        if (what & FieldChangeItems) fit();
    };
    connections_[8] = TypeCombo.Changed.connect(onItems);
    connections_[9] = ExchangeCombo.Changed.connect(onItems);
    connections_[10] = RightCombo.Changed.connect(onItems);
    // The moves above put each row at the top; this call spreads them out, (2835 - 315) / 7 = 360
    // apart, so the last row ends exactly at 2835.
    Resize(DesignWidth, DesignHeight);
}

// The one mapping from row number to field, which the loops over the rows rely on. A row outside 0
// to 7 raises error 381.
FieldModel& ContractSpecBuilder::field(int32_t row) {
    switch (row) {
    case 0:
        return LocalSymbolText;
    case 1:
        return SymbolText;
    case 2:
        return TypeCombo;
    case 3:
        return ExpiryText;
    case 4:
        return ExchangeCombo;
    case 5:
        return CurrencyText;
    case 6:
        return StrikePriceText;
    case 7:
        return RightCombo;
    default:
        throw platform::Error(381, "KorvaneUI25.ContractSpecBuilder:field", "Invalid property array index");
    }
}

void ContractSpecBuilder::Initialize() {
    // The flag is set as it is tested, so a repeated call can't add the types and rights twice.
    if (std::exchange(initialized_, true)) return;
    NotReady();
    for (korvane::SecurityTypes t : {korvane::SecTypeStock, korvane::SecTypeFuture, korvane::SecTypeOption,
                                     korvane::SecTypeFuturesOption, korvane::SecTypeCash, korvane::SecTypeIndex})
        TypeCombo.AddItem(korvane::SecTypeToString(t));
    for (korvane::OptionRights r : {korvane::OptCall, korvane::OptPut})
        RightCombo.AddItem(korvane::OptionRightToString(r));
}

void ContractSpecBuilder::InitProperties() {
    try {
        // If this colour fails, the text colour below isn't attempted either.
        backColor(SystemColorWindowBackground);
        foreColor(SystemColorWindowText);
    } catch (...) { // NOLINT(bugprone-empty-catch): a new instance ignores a failure here
    }
}

void ContractSpecBuilder::ReadProperties(ControlPropertyBag& bag) {
    readOrDefault(bag, kBackColor, colorValue(SystemColorWindowBackground),
                  [this](const platform::Variant& v) { backColor(colorOf(v)); });
    readOrDefault(bag, kForeColor, colorValue(SystemColorWindowText),
                  [this](const platform::Variant& v) { foreColor(colorOf(v)); });
}

void ContractSpecBuilder::WriteProperties(ControlPropertyBag& bag) const {
    // The defaults passed here are the ones ReadProperties falls back on, so change them in both
    // places.
    bag.WriteProperty(kBackColor, colorValue(backColor()), colorValue(SystemColorWindowBackground));
    bag.WriteProperty(kForeColor, colorValue(foreColor()), colorValue(SystemColorWindowText));
}

void ContractSpecBuilder::allFields(void (FieldModel::*set)(OleColor), OleColor value) {
    for (int32_t row = 0; row < RowCount; ++row)
        (field(row).*set)(value);
}

void ContractSpecBuilder::backColor(OleColor value) {
    // BackColor names both a getter and a setter; the cast selects the setter.
    allFields(static_cast<void (FieldModel::*)(OleColor)>(&FieldModel::BackColor), value);
}

void ContractSpecBuilder::foreColor(OleColor value) {
    allFields(static_cast<void (FieldModel::*)(OleColor)>(&FieldModel::ForeColor), value);
}

bool ContractSpecBuilder::isNumber(const std::string& text) {
    try {
        // A text that converts to infinity or to no number at all is refused as well as one that
        // fails to convert.
        return std::isfinite(velmora::doubleFromString(text));
    } catch (const platform::Error&) {
        return false;
    }
}

std::shared_ptr<korvane::ContractSpecifier> ContractSpecBuilder::contractSpecifier() const {
    if (!root_)
        throw platform::Error(platform::errors::InvalidState, "KorvaneUI25.ContractSpecBuilder:contractSpecifier",
                              "No reference to KorvaneAPI supplied yet");
    // An empty strike stands for 0 and skips the conversion. Readiness isn't checked here, so a
    // caller may build a specifier from incomplete fields.
    const double strike = StrikePriceText.Text().empty() ? 0 : velmora::doubleFromString(StrikePriceText.Text());
    return root_->newContractSpecifier(LocalSymbolText.Text(), SymbolText.Text(), ExchangeCombo.Text(),
                                       korvane::SecTypeFromString(TypeCombo.Text()), CurrencyText.Text(),
                                       ExpiryText.Text(), strike, korvane::OptionRightFromString(RightCombo.Text()));
}

void ContractSpecBuilder::korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value) {
    // Stored before the check, so an empty reference replaces an earlier root, and
    // contractSpecifier then raises its own error.
    root_ = std::move(value);
    if (!root_)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "KorvaneUI25.ContractSpecBuilder:korvaneAPI");
    // Another root lists the same codes: each is listed once, and the exchange chosen stays chosen.
    for (const std::string& code : root_->GetExchangeCodes())
        if (ExchangeCombo.IndexOfText(code) < 0) ExchangeCombo.AddItem(code);
}

bool ContractSpecBuilder::ready() const {
    const std::string& shortName = LocalSymbolText.Text();
    const std::string& strike = StrikePriceText.Text();
    if (shortName.empty() && SymbolText.Text().empty()) return false;
    // Applies even when a short name is given: a strike of "0" or "abc" blocks readiness, an empty
    // one doesn't. isNumber comes first because the conversion raises on other text.
    if (!strike.empty() && (!isNumber(strike) || velmora::doubleFromString(strike) <= 0)) return false;
    // A short name is enough by itself; the type, expiry and right matter just for a contract
    // given by symbol.
    if (!shortName.empty()) return true;
    switch (korvane::SecTypeFromString(TypeCombo.Text())) {
    case korvane::SecTypeNone:
        return false;
    case korvane::SecTypeFuture:
        return !ExpiryText.Text().empty();
    case korvane::SecTypeOption:
    case korvane::SecTypeFuturesOption:
        return !ExpiryText.Text().empty() && !strike.empty() && !RightCombo.Text().empty();
    default:
        return true;
    }
}

// Raises an event on each call, not just when the state flips, so typing three letters into the
// symbol raises three.
void ContractSpecBuilder::checkReady() {
    if (ready())
        Ready();
    else
        NotReady();
}

// Starts with everything enabled, which is how no type and both option types leave it. A future
// drops strike and right; the remaining types drop the expiry too.
void ContractSpecBuilder::typeChosen() {
    bool expiry = true;
    bool optionFields = true;
    switch (korvane::SecTypeFromString(TypeCombo.Text())) {
    case korvane::SecTypeNone:
        break;
    case korvane::SecTypeFuture:
        optionFields = false;
        break;
    case korvane::SecTypeOption:
    case korvane::SecTypeFuturesOption:
        break;
    default:
        expiry = optionFields = false;
        break;
    }
    ExpiryText.Enabled(expiry);
    StrikePriceText.Enabled(optionFields);
    RightCombo.Enabled(StrikePriceText.Enabled());
    // Comes last, so handlers of Ready or NotReady find the fields already enabled or disabled for
    // the new type.
    checkReady();
}

void ContractSpecBuilder::textMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
    // An empty measurer ends further fitting but keeps the sizes reached so far.
    measurer_ = std::move(measurer);
    fit();
}

void ContractSpecBuilder::fit() {
    if (!measurer_) return;
    const TextMeasurer& m = *measurer_;
    std::vector<std::string> captions;
    for (const auto& label : Labels)
        captions.push_back(label.Text());
    // Each size starts from the design constant, not from the current size, so a smaller font
    // shrinks the layout back, though never below the design.
    const int32_t labelWidth = std::max(LabelWidth, fitWidth(m, FieldKind::Label, captions));
    const int32_t labelHeight = std::max(LabelHeight, fitHeight(m, FieldKind::Label));
    const int32_t textHeight = std::max(TextHeight, fitHeight(m, FieldKind::TextBox));
    const int32_t listHeight = std::max(ListHeight, fitHeight(m, FieldKind::List));
    const int32_t items = std::max({fitWidth(m, TypeCombo), fitWidth(m, ExchangeCombo), fitWidth(m, RightCombo)});
    const int32_t rowHeight = std::max({labelHeight, textHeight, listHeight});
    for (int32_t row = 0; row < RowCount; ++row) {
        FieldModel& f = field(row);
        const bool list = dynamic_cast<ListFieldModel*>(&f) != nullptr;
        const int32_t height = list ? listHeight : textHeight;
        const bool grew = labelHeight > LabelHeight || height > (list ? ListHeight : TextHeight);
        // Just the height changes here; Resize below sets the position and width.
        f.Move(f.Left(), f.Top(), f.Width(), height);
        // Where the label or its field outgrew the design, the label is as tall as the field, so that its
        // caption stands level with the field's text.
        TextFieldModel& label = Labels[static_cast<size_t>(row)];
        label.Move(label.Left(), label.Top(), labelWidth, grew ? std::max(labelHeight, height) : LabelHeight);
    }
    // With labels 900 wide and items 1200 wide, the minimum is 900 + 1200 = 2100, while the
    // designed width is 900 + 1335 = 2235.
    const int32_t minimumWidth = labelWidth + std::max(MinimumWidth - LabelWidth, items);
    const int32_t minimumHeight = std::max(MinimumHeight, (RowCount - 1) * rowHeight + listHeight);
    const int32_t designWidth = labelWidth + std::max(DesignWidth - LabelWidth, items);
    // At the designed heights this gives 7 * (315 + 45) + 315 = 2835, exactly DesignHeight. The
    // minimum leaves out the gap: 7 * 315 + 315 = 2520.
    const int32_t designHeight = std::max(DesignHeight, (RowCount - 1) * (rowHeight + RowGap) + listHeight);
    // Compared before the members are overwritten below.
    const bool changed = minimumWidth != minimumWidth_ || minimumHeight != minimumHeight_ ||
                         designWidth != designWidth_ || designHeight != designHeight_;
    minimumWidth_ = minimumWidth;
    minimumHeight_ = minimumHeight;
    designWidth_ = designWidth;
    designHeight_ = designHeight;
    // Needs the new minimums in place, since it raises the current size to them.
    Resize(width_, height_);
    // Raised last, so a handler reads the finished layout, and skipped when no size changed.
    if (changed) Fitted();
}

void ContractSpecBuilder::Resize(int32_t width, int32_t height) {
    width_ = std::max(width, minimumWidth_);
    height_ = std::max(height, minimumHeight_);
    const int32_t fieldWidth = width_ - Labels[0].Width();
    // Seven steps separate eight rows, and the last row's height is kept free at the bottom.
    // Rounding to whole twips can shift that row slightly: a height of 3000 gives a pitch of 384,
    // so it ends at 3003.
    const auto pitch = static_cast<int32_t>(std::nearbyint(static_cast<double>(height_ - RightCombo.Height()) / 7.0));
    for (int32_t row = 0; row < RowCount; ++row) {
        TextFieldModel& label = Labels[static_cast<size_t>(row)];
        FieldModel& f = field(row);
        label.Move(0, row * pitch, label.Width(), label.Height());
        // The labels share one width, so the first one's right edge is where all the fields begin.
        f.Move(Labels[0].Width(), row * pitch, fieldWidth, f.Height());
    }
}

FieldModel& ContractSpecBuilder::GotFocus() {
    // The short name takes the focus unless it is empty and the symbol is filled; with both empty
    // it is still the short name.
    FieldModel& target = (LocalSymbolText.Text().empty() && !SymbolText.Text().empty())
                             ? static_cast<FieldModel&>(SymbolText)
                             : static_cast<FieldModel&>(LocalSymbolText);
    target.SetFocus();
    return target;
}

} // namespace korvaneui
