/*
 * Turns a typed contract description, a date range and session times into a list of tick stream
 * specifiers. Edits of the fields run checkOk, which decides whether "Ok" is enabled; OkClick then
 * starts a contract lookup that answers through events, and lookupComplete builds the entries,
 * raises TickfilesSpecified and hides the form. The lookup's result is held in contracts_ between
 * those steps, and waiting_ is set while an answer is awaited. Because the user can edit the
 * fields during the wait, lookupComplete reads and checks the dates again. A failure ends in a
 * text on ErrorLabel and leaves the form showing.
 */
#include "ui/trading/fTickfileSpecifier.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "ui/trading/LocaleDates.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace korvaneui {

using korvane::SecurityTypes;

namespace {

// The types for which a lookup may return several contracts, one taking over from another as the
// dates advance. For other types lookupComplete insists on a single contract.
bool isSeries(SecurityTypes t) {
    return t == korvane::SecTypeFuture || t == korvane::SecTypeOption || t == korvane::SecTypeFuturesOption;
}

bool isOptionLike(SecurityTypes t) {
    return t == korvane::SecTypeOption || t == korvane::SecTypeFuturesOption;
}

// A contract serves a day when the day's midnight is at or before its switch point.
bool serves(const korvane::Contract& c, platform::Date day) {
    // With an expiry of 20 June at midnight and a switch 5 days before, the last day served is 15
    // June; from 16 June on a later contract is needed. DatePart drops the time, so 15 June 17:00
    // still counts as 15 June.
    return platform::DatePart(day) <= c.ExpiryDate() - c.daysBeforeExpiryToSwitch();
}

// The contract's specifier on one line, for use in entry names; empty when the contract has none.
// The replacement is as long as the line break it replaces, so stepping on by 2 lands just after
// it.
std::string specifierText(const korvane::Contract& c) {
    std::string text = c.specifier() ? c.specifier()->ToString() : std::string();
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        text.replace(at, 2, "; ");
    return text;
}

// Reads the user's locale first and plain C notation second; empty when neither can read the text,
// as with an empty field. The order matters: under a German locale "1.234" is read as 1234 and the
// C reading is not tried.
std::optional<double> number(const std::string& value) {
    const QString text = QString::fromStdString(value).trimmed();
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    if (!ok) v = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<platform::Date> dateOf(const TextFieldModel& field) {
    return parseDateText(QString::fromStdString(field.Text()));
}

std::string generalDate(platform::Date value) {
    return generalDateText(value).toStdString();
}

// Needs From, To and Contract to be set already, since it formats both ends and dereferences the
// contract.
std::string rangeName(const korvane::TickfileSpecifier& e) {
    return generalDate(e.From) + "-" + generalDate(e.To) + " " + specifierText(*e.Contract);
}

// A field placed by its designed left, top, width and height.
void place(FieldModel& f, int32_t left, int32_t top, int32_t width, int32_t height) {
    f.Move(left, top, width, height);
}

int32_t widest(const uicommon::TextMeasurer& m, std::initializer_list<const TextFieldModel*> fields) {
    int32_t w = 0;
    for (const auto* f : fields)
        w = std::max(w, m.textWidth(f->Text()));
    return w;
}

// Gives 0 for a list without items, so a combo that is still empty keeps its designed width.
int32_t widestItem(const uicommon::TextMeasurer& m, const ListFieldModel& list) {
    int32_t w = 0;
    for (const auto& item : list.items())
        w = std::max(w, m.textWidth(item.text));
    return w;
}

} // namespace

// Captions, starting values and combo items are set before the handlers are connected, so that
// filling the form does not run them; what they would have done for the custom time fields is done
// by a direct call to sessionOptionsChanged.
fTickfileSpecifier::fTickfileSpecifier() {
    Frame2.Text("Contract specification");
    Frame1.Text("Data source");
    Frame3.Text("Dates/Times");
    SessionTimesFrame.Text("Session times");
    ShortNameLabel.Text("Short name");
    SymbolLabel.Text("Symbol");
    TypeLabel.Text("Type");
    ExpiryLabel.Text("Expiry");
    ExchangeLabel.Text("Exchange");
    CurrencyLabel.Text("Currency");
    StrikePriceLabel.Text("Strike price");
    RightLabel.Text("Right");
    FormatLabel.Text("Format");
    FromLabel.Text("From");
    ToLabel.Text("To");
    CompleteSessionLabel.Text("Complete session(s)");
    CustomFromLabel.Text("From");
    CustomToLabel.Text("To");
    UseContractTimesOption.Text("Use contract times");
    UseCustomTimesOption.Text("Use custom times");
    OkButton.Text("Ok");
    CancelButton.Text("Cancel");
    ErrorLabel.ForeColor(ErrorColor);

    CompleteSessionCheck.Value(CheckFieldModel::Checked);
    UseContractTimesOption.Value(CheckFieldModel::Checked);
    UseContractTimesOption.Enabled(false);
    UseCustomTimesOption.Enabled(false);
    OkButton.Enabled(false);

    // The enum value travels as the item's data, and selectedType casts it back; the shown text is
    // not parsed.
    for (SecurityTypes t : {korvane::SecTypeStock, korvane::SecTypeFuture, korvane::SecTypeOption,
                            korvane::SecTypeFuturesOption, korvane::SecTypeCash, korvane::SecTypeIndex})
        TypeCombo.AddItemWithData(korvane::SecTypeToString(t), static_cast<int32_t>(t));
    for (korvane::OptionRights r : {korvane::OptCall, korvane::OptPut})
        RightCombo.AddItemWithData(korvane::OptionRightToString(r), static_cast<int32_t>(r));
    sessionOptionsChanged();
    fitCaptions(uicommon::FixedTextMeasurer(0, 0));

    // The flag test keeps checkOk to changes of text; moving a field or enabling it does not call
    // for a new check. FormatCombo has no handler here because checkOk does not look at the
    // format.
    for (TextFieldModel* f : {&ShortNameText, &SymbolText, &ExpiryText, &ExchangeText, &CurrencyText, &StrikePriceText,
                              &FromText, &ToText, &CustomFromTimeText, &CustomToTimeText})
        fieldConnections_.push_back(f->Changed.connect([this](int32_t what) {
            if (what & uicommon::FieldChangeText) checkOk();
        }));
    fieldConnections_.push_back(TypeCombo.Changed.connect([this](int32_t what) {
        if (!(what & uicommon::FieldChangeSelection)) return;
        typeChosen();
        checkOk();
    }));
    fieldConnections_.push_back(RightCombo.Changed.connect([this](int32_t what) {
        if (what & uicommon::FieldChangeSelection) checkOk();
    }));
    fieldConnections_.push_back(CompleteSessionCheck.Click.connect([this] {
        const bool ticked = CompleteSessionCheck.isChecked();
        UseContractTimesOption.Enabled(ticked);
        UseCustomTimesOption.Enabled(ticked);
        sessionOptionsChanged();
        checkOk();
    }));
    // The two options are one choice: ticking one clears the other.
    auto exclusive = [this](CheckFieldModel& option, CheckFieldModel& other) {
        // An option that ends up clear leaves the other alone, so the two handlers cannot keep
        // undoing one another.
        fieldConnections_.push_back(option.Click.connect([this, &option, &other] {
            if (option.isChecked()) other.Value(CheckFieldModel::Unchecked);
            sessionOptionsChanged();
            checkOk();
        }));
    };
    exclusive(UseContractTimesOption, UseCustomTimesOption);
    exclusive(UseCustomTimesOption, UseContractTimesOption);
}

fTickfileSpecifier::~fTickfileSpecifier() = default;

// Each measure is the larger of its designed value and what the measured text needs, so small
// fonts keep the design and large ones push things apart. Places are worked out from left to right
// and top to bottom, as later ones build on earlier ones. Fields inside a frame are placed
// relative to its inner area; FrameInnerLeft and innerTop come in when the frame itself is sized.
void fTickfileSpecifier::fitCaptions(const uicommon::TextMeasurer& m, const FieldChrome& chrome) {
    // From a label's text to its field, where the text pushes the field along.
    constexpr int32_t LabelGap = 120;
    const int32_t textHeight = m.textHeight();
    const int32_t editHeight = std::max(285, textHeight + chrome.edit);
    const int32_t comboHeight = std::max(315, textHeight + chrome.edit);
    const int32_t innerTop = std::max(FrameInnerTop, textHeight + 45);
    innerTop_ = innerTop;
    auto frameWidthFor = [&](const TextFieldModel& frame, int32_t width) {
        return std::max(width, m.textWidth(frame.Text()) + chrome.frameTitle);
    };
    // A row's label from `left` up to a little before its field.
    auto labelBefore = [](TextFieldModel& label, int32_t left, const FieldModel& field) {
        // Reads the field's place, so the field has to be placed first. A field at 1200 with a
        // label from 120 gives a label 1020 wide, which ends 60 short of the field.
        place(label, left, field.Top(), field.Left() - left - 60, field.Height());
    };

    // "Contract specification": eight rows of a label and its field.
    const int32_t labelRoom = widest(m, {&ShortNameLabel, &SymbolLabel, &TypeLabel, &ExpiryLabel, &ExchangeLabel,
                                         &CurrencyLabel, &StrikePriceLabel, &RightLabel});
    // One left edge serves the eight rows. A widest label of 1300 gives 120 + 1300 + 120 = 1540,
    // and the fields move right from 1200.
    const int32_t fieldLeft = std::max(1200, 120 + labelRoom + LabelGap);
    // The tallest row kind sets the step: the designed combo height of 315 plus a gap of 45 gives
    // the designed 360.
    const int32_t pitch = std::max(360, comboHeight + 45);
    const int32_t typeWidth = std::max(1335, widestItem(m, TypeCombo) + chrome.combo);
    const int32_t rightWidth = std::max(855, widestItem(m, RightCombo) + chrome.combo);
    // Text fields follow the type combo, so a wide type name widens them too and the right edges
    // stay in line.
    const int32_t textWidth = std::max(1335, typeWidth);
    struct Row {
        FieldModel* field;
        TextFieldModel* label;
        int32_t width, height;
    } rows[] = {
        {&ShortNameText, &ShortNameLabel, textWidth, editHeight},
        {&SymbolText, &SymbolLabel, textWidth, editHeight},
        {&TypeCombo, &TypeLabel, typeWidth, comboHeight},
        {&ExpiryText, &ExpiryLabel, textWidth, editHeight},
        {&ExchangeText, &ExchangeLabel, textWidth, editHeight},
        {&CurrencyText, &CurrencyLabel, textWidth, editHeight},
        {&StrikePriceText, &StrikePriceLabel, textWidth, editHeight},
        {&RightCombo, &RightLabel, rightWidth, comboHeight},
    };
    int32_t top = 0;
    for (const Row& row : rows) {
        place(*row.field, fieldLeft, top, row.width, row.height);
        labelBefore(*row.label, 120, *row.field);
        top += pitch;
    }
    const int32_t contractWidth = frameWidthFor(Frame2, FrameInnerLeft + fieldLeft + textWidth + 120);
    // RightCombo is the lowest row, so the loop must have placed it before the frame's height can
    // be taken from it.
    const int32_t contractHeight = std::max(3255, innerTop + RightCombo.Top() + RightCombo.Height() + 180);
    place(Frame2, 120, 120, std::max(2775, contractWidth), contractHeight);

    // The right-hand column: its three frames share one width.
    const int32_t formatLeft = std::max(720, 120 + m.textWidth(FormatLabel.Text()) + LabelGap);
    const int32_t formatWidth = std::max(2775, widestItem(m, FormatCombo) + chrome.combo);
    place(FormatCombo, formatLeft, 0, formatWidth, comboHeight);
    labelBefore(FormatLabel, 120, FormatCombo);

    const int32_t fromLeft = std::max(480, m.textWidth(FromLabel.Text()) + LabelGap);
    place(FromText, fromLeft, 0, 1260, editHeight);
    // The designed numbers meet exactly: 480 + 1260 + 60 = 1800. A "From" label that needs more
    // room therefore moves the "To" label and its field along; a measured width of 500 gives 620
    // for the field and 1940 for the label.
    const int32_t toLabelLeft = std::max(1800, fromLeft + 1260 + 60);
    place(ToText, std::max(2160, toLabelLeft + m.textWidth(ToLabel.Text()) + LabelGap), 0, 1260, editHeight);
    labelBefore(FromLabel, 0, FromText);
    labelBefore(ToLabel, toLabelLeft, ToText);
    const int32_t checkTop = std::max(360, editHeight + 45);
    const int32_t checkSize = std::max(255, textHeight);
    place(CompleteSessionCheck, std::max(1560, m.textWidth(CompleteSessionLabel.Text()) + LabelGap), checkTop, 255,
          checkSize);
    labelBefore(CompleteSessionLabel, 0, CompleteSessionCheck);

    const int32_t optionWidth =
        std::max(1695, widest(m, {&UseContractTimesOption, &UseCustomTimesOption}) + chrome.radio);
    const int32_t optionHeight = std::max(255, textHeight);
    // The design lets the two rows overlap a little; once a row has to grow, they part.
    const bool designedRows = editHeight == 285 && optionHeight == 255;
    // In the designed case the second row starts 45 above the bottom of the first row's edit field
    // (240 against 285). Otherwise it starts at the taller of the two heights, so nothing
    // overlaps.
    const int32_t secondTop = designedRows ? 240 : std::max(editHeight, optionHeight);
    place(UseContractTimesOption, 0, 0, optionWidth, optionHeight);
    place(UseCustomTimesOption, 0, secondTop, optionWidth, optionHeight);
    const int32_t timeLabelLeft = std::max(2040, optionWidth + 60);
    const int32_t timeLeft = std::max(2640, timeLabelLeft + widest(m, {&CustomFromLabel, &CustomToLabel}) + LabelGap);
    // A sample time with seconds and an AM mark stands for the longest text expected here.
    const int32_t timeWidth = std::max(660, m.textWidth("00:00:00 AM") + chrome.edit);
    place(CustomFromTimeText, timeLeft, 0, timeWidth, editHeight);
    place(CustomToTimeText, timeLeft, secondTop, timeWidth, editHeight);
    labelBefore(CustomFromLabel, timeLabelLeft, CustomFromTimeText);
    labelBefore(CustomToLabel, timeLabelLeft, CustomToTimeText);

    // Takes the widest need of the three frames, so they must be compared before any of them is
    // placed.
    int32_t columnWidth = 3735;
    columnWidth = std::max(columnWidth, frameWidthFor(Frame1, FrameInnerLeft + formatLeft + formatWidth + 120));
    columnWidth = std::max(columnWidth, frameWidthFor(Frame3, FrameInnerLeft + ToText.Left() + 1260 + 195));
    columnWidth = std::max(columnWidth, frameWidthFor(SessionTimesFrame, FrameInnerLeft + timeLeft + timeWidth + 195));
    const int32_t columnLeft = std::max(3000, Frame2.Left() + Frame2.Width() + 105);
    place(Frame1, columnLeft, 120, columnWidth, std::max(1095, innerTop + comboHeight + 540));
    // The frames share an edge by overlapping 15: 120 + 1095 - 15 = 1200 for this one, and 1200 +
    // 975 - 15 = 2160 for the next. A taller frame pushes down those under it.
    place(Frame3, columnLeft, std::max(1200, Frame1.Top() + Frame1.Height() - 15), columnWidth,
          std::max(975, innerTop + checkTop + checkSize + 120));
    place(SessionTimesFrame, columnLeft, std::max(2160, Frame3.Top() + Frame3.Height() - 15), columnWidth,
          std::max(855, innerTop + secondTop + editHeight + 90));

    // Follows the column: in the designed case 3000 + 3735 + 105 = 6840.
    const int32_t buttonLeft = std::max(6840, columnLeft + columnWidth + 105);
    const int32_t buttonWidth = std::max(735, widest(m, {&OkButton, &CancelButton}) + chrome.button);
    const int32_t buttonHeight = std::max(495, textHeight + chrome.buttonHeight);
    place(OkButton, buttonLeft, 240, buttonWidth, buttonHeight);
    place(CancelButton, buttonLeft, std::max(840, OkButton.Top() + buttonHeight + 105), buttonWidth, buttonHeight);

    width_ = std::max(DialogWidth, buttonLeft + buttonWidth + 105);
    const int32_t framesBottom =
        std::max(Frame2.Top() + Frame2.Height(), SessionTimesFrame.Top() + SessionTimesFrame.Height());
    // Goes under whichever column reaches lower, and spans the window less 120 on the left and 105
    // on the right. The window's height is then taken from it.
    place(ErrorLabel, 120, std::max(3480, framesBottom + 105), width_ - 225, std::max(255, textHeight));
    height_ = std::max(DialogHeight, ErrorLabel.Top() + ErrorLabel.Height() + 120);
}

void fTickfileSpecifier::SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value) {
    formats_ = value;
    for (const auto& f : formats_)
        FormatCombo.AddItem(f.name);
    // A first choice is made for the user. Without formats nothing is selected, and lookupComplete
    // then sends an empty format ID.
    if (FormatCombo.ListCount() > 0) FormatCombo.ListIndex(0);
}

void fTickfileSpecifier::Activate() {
    visible_ = true;
    ShortNameText.SetFocus();
}

void fTickfileSpecifier::OkClick() {
    if (OkButton.Enabled()) startLookup();
}

void fTickfileSpecifier::CancelClick() {
    hide();
}

void fTickfileSpecifier::hide() {
    // The exchange lets Hidden go out once per showing. A second call, such as the closing guard
    // in lookupComplete after a handler has already cancelled the form, does nothing.
    if (!std::exchange(visible_, false)) return;
    Hidden();
}

void fTickfileSpecifier::chooseContractTimes() {
    UseContractTimesOption.Value(CheckFieldModel::Checked);
}

void fTickfileSpecifier::chooseCustomTimes() {
    UseCustomTimesOption.Value(CheckFieldModel::Checked);
}

void fTickfileSpecifier::wait(bool value) {
    // Raised on a real change, so repeated calls with the same value stay silent.
    if (std::exchange(waiting_, value) != value) WaitingChanged();
}

SecurityTypes fTickfileSpecifier::selectedType() const {
    // Without a selection there is no item data to read, hence the explicit SecTypeNone.
    return TypeCombo.ListIndex() < 0 ? korvane::SecTypeNone : static_cast<SecurityTypes>(TypeCombo.SelectedData());
}

// Until a type is chosen the expiry, strike and right fields stay enabled. A future then keeps the
// expiry, a stock none of the three. A disabled field keeps its text, which is why startLookup
// tests the type again before using these fields.
void fTickfileSpecifier::typeChosen() {
    const SecurityTypes t = selectedType();
    const bool optionFields = t == korvane::SecTypeNone || isOptionLike(t);
    ExpiryText.Enabled(optionFields || t == korvane::SecTypeFuture);
    StrikePriceText.Enabled(optionFields);
    RightCombo.Enabled(optionFields);
}

void fTickfileSpecifier::sessionOptionsChanged() {
    const bool custom = UseCustomTimesOption.isChecked();
    for (TextFieldModel* e : {&CustomFromTimeText, &CustomToTimeText}) {
        e->Enabled(custom);
        e->BackColor(custom ? uicommon::SystemColorWindowBackground : uicommon::SystemColorButtonFace);
    }
}

// Disables "Ok" first and enables it at the very end, so an early return leaves it disabled. It
// tests whether the entries can be used, not whether such a contract exists; that is left to the
// lookup.
void fTickfileSpecifier::checkOk() {
    OkButton.Enabled(false);
    const SecurityTypes t = selectedType();
    // A short name is enough by itself. Otherwise a symbol and a type are needed, and for options
    // also a strike and a right: symbol "ABC" with type option and no strike does not pass.
    const bool contractGiven = !ShortNameText.Text().empty() ||
                               (!SymbolText.Text().empty() && t != korvane::SecTypeNone && t != korvane::SecTypeBag &&
                                (!isOptionLike(t) || (!StrikePriceText.Text().empty() && !RightCombo.Text().empty())));
    if (!contractGiven) return;
    const auto from = dateOf(FromText);
    if (!from) return;
    const auto to = dateOf(ToText);
    const bool complete = CompleteSessionCheck.isChecked();
    if (!complete && !to) return;
    // With complete sessions an empty "To" is allowed and means the one session of the "From"
    // date, but a text that cannot be read is refused rather than taken as empty.
    if (complete && !ToText.Text().empty() && !to) return;
    if (to && *to < *from) return;
    if (UseCustomTimesOption.isChecked()) {
        const auto customFrom = dateOf(CustomFromTimeText);
        const auto customTo = dateOf(CustomToTimeText);
        // A date counts in days, so a bare time is a fraction below 1: 18:00 is 0.75. A value of 1
        // or more carries a date and is refused.
        if (!customFrom || !customTo || *customFrom >= 1 || *customTo >= 1) return;
    }
    OkButton.Enabled(true);
}

void fTickfileSpecifier::showError(const std::string& text) {
    ErrorLabel.Text(text);
}

void fTickfileSpecifier::startLookup() {
    ErrorLabel.Text("");
    wait(true);
    const SecurityTypes t = selectedType();
    double strike = 0;
    // checkOk has seen just that the strike is not empty, so it may still fail to convert. An
    // empty strike, possible when a short name was given, is sent as 0.
    if (isOptionLike(t) && !StrikePriceText.Text().empty()) {
        const auto value = number(StrikePriceText.Text());
        if (!value) {
            wait(false);
            showError("The strike price is not a number");
            return;
        }
        strike = *value;
    }
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, SymbolText.Text());
    spec->localSymbol(platform::libraryKey, ShortNameText.Text());
    spec->sectype(platform::libraryKey, t);
    // The expiry field may hold text from an earlier choice of type, so it is passed on for series
    // types alone.
    spec->expiry(platform::libraryKey, isSeries(t) ? ExpiryText.Text() : std::string());
    spec->exchange(platform::libraryKey, ExchangeText.Text());
    spec->currencyCode(platform::libraryKey, CurrencyText.Text());
    if (isOptionLike(t)) {
        spec->strike(platform::libraryKey, strike);
        if (!RightCombo.Text().empty())
            spec->right(platform::libraryKey, static_cast<korvane::OptionRights>(RightCombo.SelectedData()));
    }

    // The earlier lookup's answers are no longer wanted.
    invalidConnection_.disconnect();
    completeConnection_.disconnect();
    // Cleared before the new attempt, so that if creating the list fails no earlier result remains
    // for lookupComplete to find.
    contracts_.reset();
    try {
        auto root = root_.lock();
        if (!root) throw platform::Error(platform::errors::InvalidState, "fTickfileSpecifier", "no root object");
        auto list = root->NewContracts(spec);
        // The list is stored and both events are connected before Load, so an answer raised during
        // that call finds everything in place.
        contracts_ = list;
        invalidConnection_ =
            list->ContractSpecifierInvalid.connect([this](const std::string& reason) { specifierInvalid(reason); });
        completeConnection_ = list->NoMoreContractDetails.connect([this] { lookupComplete(); });
        list->Load();
    } catch (const platform::Error& e) {
        // Also reached when the root object is gone, through the error thrown above. The wait ends
        // before the text is shown.
        wait(false);
        showError("The contract lookup failed: " + e.description());
    }
}

void fTickfileSpecifier::specifierInvalid(const std::string& reason) {
    wait(false);
    showError("Invalid contract specification:" + reason);
}

void fTickfileSpecifier::lookupComplete() {
    wait(false);
    // A local reference keeps the list alive for the whole method, even if contracts_ is reset
    // meanwhile.
    const auto list = contracts_;
    if (!list) return;
    const int32_t n = list->Count();
    const SecurityTypes t = selectedType();
    if (n == 0) return showError("No contracts meet this specification");
    // With no type chosen the selection counts as not a series, so a short name by itself must
    // match exactly one contract.
    if (!isSeries(t) && n > 1) return showError("More than one contract meets this specification");
    std::vector<std::shared_ptr<korvane::Contract>> contracts;
    // The list counts from 1, the vector from 0.
    for (int32_t i = 1; i <= n; ++i)
        contracts.push_back(list->item(platform::Variant(i)));

    // The fields may have changed since "Ok" was pressed.
    const bool custom = UseCustomTimesOption.isChecked();
    const bool complete = CompleteSessionCheck.isChecked();
    const auto fromValue = dateOf(FromText);
    const auto toValue = dateOf(ToText);
    const auto customFrom = dateOf(CustomFromTimeText);
    const auto customTo = dateOf(CustomToTimeText);
    if (!fromValue || (!ToText.Text().empty() && !toValue) || (custom && (!customFrom || !customTo)))
        return showError("The dates or times are not valid");

    std::string formatId;
    for (const auto& f : formats_) {
        if (f.name == FormatCombo.Text()) {
            formatId = f.FormalID;
            break;
        }
    }

    auto builder = periodix::createSessionBuilder();
    // Without custom times, the last contract in the list supplies the session times used for the
    // whole range.
    builder->sessionStartTime(custom ? *customFrom : contracts.back()->sessionStartTime());
    builder->sessionEndTime(custom ? *customTo : contracts.back()->sessionEndTime());
    const auto session = builder->Session();
    platform::Date fS = 0, fE = 0, limit = 0;
    session->SessionTimes(*fromValue, fS, fE);
    if (toValue) {
        platform::Date tS = 0, tE = 0;
        session->SessionTimes(*toValue, tS, tE);
        // Complete sessions run to the end of the session found for "To"; otherwise the typed
        // moment is the limit. An empty "To" ends the range with the session of the "From" date.
        limit = complete ? tE : *toValue;
    } else {
        limit = fE;
    }

    size_t c = 0;
    // Starts at the first contract, in list order, that still serves the opening session. For
    // other types c stays 0, the single contract.
    if (isSeries(t)) {
        while (c < contracts.size() && !serves(*contracts[c], fS))
            ++c;
        if (c == contracts.size()) return showError("No contract for this from date");
    }
    auto giveCustomTimes = [&](korvane::Contract& contract) {
        contract.sessionStartTime(platform::libraryKey, *customFrom);
        contract.sessionEndTime(platform::libraryKey, *customTo);
    };
    if (custom) giveCustomTimes(*contracts[c]);
    // Moves to the first later contract that serves the day; false when none does.
    auto roll = [&](platform::Date day) {
        // c moves on success alone and goes forward only. newEntry takes its contract from c, so
        // roll has to come before it.
        if (!isSeries(t) || serves(*contracts[c], day)) return true;
        size_t next = c + 1;
        while (next < contracts.size() && !serves(*contracts[next], day))
            ++next;
        if (next == contracts.size()) return false;
        c = next;
        return true;
    };

    std::vector<korvane::TickfileSpecifier> entries;
    entries.reserve(1001);
    // The returned reference holds until the next call, which may move the entries when the vector
    // grows. Room for 1001 is reserved at the start and extended by 1000 at a time.
    auto newEntry = [&]() -> korvane::TickfileSpecifier& {
        if (entries.size() == entries.capacity()) entries.reserve(entries.capacity() + 1000);
        entries.emplace_back();
        entries.back().Contract = contracts[c];
        entries.back().tickfileFormatID = formatId;
        return entries.back();
    };
    platform::Date day = fS;
    if (complete) {
        // day keeps the time of day of the first session's start and moves on in whole days. From
        // a Friday to a Monday it visits four days; with Saturday and Sunday skipped, two entries
        // result.
        for (; day < limit; day += 1) {
            platform::Date s = 0, e = 0;
            session->SessionTimes(day, s, e);
            // A day that holds no session of its own (a weekend) would repeat the next day's session.
            if (day < s || day >= e) continue;
            const size_t before = c;
            // Returning here drops the entries gathered so far; no partial list goes out.
            if (!roll(day)) return showError("No contract from " + generalDate(day));
            // The contract just moved to has not had the custom times yet.
            if (custom && c != before) giveCustomTimes(*contracts[c]);
            auto& entry = newEntry();
            // Custom times are written out as an explicit start and end. A whole session is given
            // by its start and the EntireSession flag, with To left unset.
            if (custom) {
                entry.From = s;
                entry.To = e;
                entry.EntireSession = false;
                entry.filename = rangeName(entry);
            } else {
                entry.From = day;
                entry.EntireSession = true;
                entry.filename = "Session " + shortDateText(day).toStdString() + " " + specifierText(*contracts[c]);
            }
        }
        if (entries.empty()) return showError("No trading sessions in specified date range");
    } else {
        // One entry covers the range until the contract changes. Say a contract serves up to 15
        // June, sessions start at 09:30, and the range is 14 June 10:00 to 17 June 12:00. The loop
        // changes contract at 16 June 09:30, giving one entry from 14 June 10:00 to 16 June 09:30
        // and a second from there to 17 June 12:00.
        newEntry().From = *fromValue;
        for (day += 1; day < limit; day += 1) {
            const size_t before = c;
            if (!roll(day)) return showError("No contract from " + generalDate(day));
            if (c != before) {
                // The old entry is closed and named before newEntry makes another one the last.
                // The name contains To, so To is set first.
                entries.back().To = day;
                entries.back().filename = rangeName(entries.back());
                newEntry().From = day;
            }
        }
        entries.back().To = limit;
        entries.back().filename = rangeName(entries.back());
    }

    // Gives back the unused part of the reserve before the entries are handed to the handlers.
    entries.shrink_to_fit();
    // Hidden even when a handler throws: the entries have gone out.
    platform::ScopeGuard close([this] { hide(); });
    TickfilesSpecified(entries);
}

} // namespace korvaneui
