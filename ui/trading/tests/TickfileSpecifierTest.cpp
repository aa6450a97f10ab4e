// The specifier dialog: its layout, the enabling rules, the "Ok" check, and what a lookup through the
// root's contract loading gives: the red-line messages, one entry per session or one per contract over a
// continuous range, and the roll from one contract of a series to the next. The form is driven without
// widgets; the last tests check its Qt view's binding.
#include "DialogFixture.h"

#include "platform/LibraryKeyInternal.h"
#include "platform/Twips.h"
#include "ui/common/QtModalRunner.h"
#include "ui/trading/LocaleDates.h"
#include "ui/trading/fTickfileSpecifier.h"
#include "ui/trading/fTickfileSpecifierDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace dialogtest {
namespace {

using korvaneui::FieldChrome;
using korvaneui::fTickfileSpecifier;
using platform::makeDate;

// Times of day are fractions of a day, so they can be added to a date: 9.5 / 24 is about 0.3958,
// and 6 March plus that is 6 March at 09:30.
constexpr double At0930 = 9.5 / 24;
constexpr double At1600 = 16.0 / 24;

// Gives each test a form already tied to the root, offered two formats and activated. Tests fill
// fields, call OkClick and then look at two places: error() for a refused lookup and entries for a
// successful one.
class SpecifierTest : public DialogTest {
protected:
    using Text = uicommon::TextFieldModel;

    SpecifierTest() {
        dialog.korvaneAPI(platform::libraryKey, root);
        // The first format offered is the one the form starts with, so "Live" is what later tests
        // expect in each entry's format ID.
        dialog.SupportedTickfileFormats({streamFormat("Live"), streamFormat("Store")});
        // Each raising of the event appends one element, so the size of entries counts events and
        // the size of an element counts the tickfiles in that event.
        connection = dialog.TickfilesSpecified.connect(
            [this](const std::vector<korvane::TickfileSpecifier>& e) { entries.push_back(e); });
        dialog.Activate();
    }
    static void pick(uicommon::ListFieldModel& list, const char* caption) { list.pick(list.IndexOfText(caption)); }
    void set(Text& field, const char* value) { field.Text(value); }
    void type(const char* caption) { pick(dialog.TypeCombo, caption); }
    bool okEnabled() const { return dialog.OkButton.Enabled(); }
    std::string error() const { return dialog.ErrorLabel.Text(); }
    // A future series of March and June 2026, switching 8 days before expiry, trading 09:30 to 16:00.
    void futures() {
        addContracts();
        // Expiry less the switch days gives the last day a contract serves. For ESH6 that is 17 -
        // 8 = 9 March, so ESM6 takes over on 10 March; for ESM6 it is 16 - 8 = 8 June, after which
        // the series has nothing left. The tests of rolls and range messages rest on these two
        // dates.
        contracts->rows = {{"ESH6", makeDate(2026, 3, 17), 8, At0930, At1600},
                           {"ESM6", makeDate(2026, 6, 16), 8, At0930, At1600}};
        set(dialog.SymbolText, "ES");
        // The expiry is left empty on purpose: a future without one stands for the whole series,
        // which is why two rows are accepted here and not reported as ambiguous.
        type("Future");
    }
    // Expects exactly one event so far and prints the form's error text if that fails. The
    // reference points into entries, so it must not be used after entries is cleared or appended
    // to.
    const std::vector<korvane::TickfileSpecifier>& result() {
        EXPECT_EQ(entries.size(), 1u) << error();
        // EXPECT_EQ does not stop the test, so a missing event still needs something to return.
        // The vector is static because a reference to a local one would dangle; callers assert the
        // size before they index.
        static const std::vector<korvane::TickfileSpecifier> none;
        return entries.empty() ? none : entries.front();
    }
    // Tells which contract of the series an entry was given.
    static std::string local(const korvane::TickfileSpecifier& e) { return e.Contract->specifier()->localSymbol(); }

    fTickfileSpecifier dialog;
    std::vector<std::vector<korvane::TickfileSpecifier>> entries;
    // Declared last and so destroyed first, before the entries its handler writes to and the form
    // whose event it is connected to.
    platform::Connection connection;
};

// A field's place in twips, comparable as a whole so that one expectation covers all four numbers.
struct Place {
    int32_t left, top, width, height;
    bool operator==(const Place&) const = default;
};
Place placeOf(const uicommon::FieldModel& f) {
    return {f.Left(), f.Top(), f.Width(), f.Height()};
}

TEST_F(SpecifierTest, AFreshFormAsLaidOut) {
    EXPECT_STREQ(fTickfileSpecifier::Caption, "Specify tickfile");
    EXPECT_EQ(dialog.Width(), 7680);
    EXPECT_EQ(dialog.Height(), 3855);
    EXPECT_EQ(dialog.Frame2.Text(), "Contract specification");
    EXPECT_EQ(placeOf(dialog.Frame2), (Place{120, 120, 2775, 3255}));
    // Inside a frame, places count from 120 right and 240 down of its corner.
    EXPECT_EQ(dialog.frameInnerTop(), 240);
    // In window terms this field starts at 120 + 120 + 1200 = 1440 across and 120 + 240 + 0 = 360
    // down, because Frame2 itself stands at 120, 120.
    EXPECT_EQ(placeOf(dialog.ShortNameText), (Place{1200, 0, 1335, 285}));
    EXPECT_EQ(placeOf(dialog.RightCombo), (Place{1200, 2520, 855, 315}));
    EXPECT_EQ(placeOf(dialog.FormatCombo), (Place{720, 0, 2775, 315}));
    EXPECT_EQ(placeOf(dialog.CompleteSessionCheck), (Place{1560, 360, 255, 255}));
    EXPECT_EQ(placeOf(dialog.CustomToTimeText).left, 2640);
    EXPECT_EQ(placeOf(dialog.Frame3), (Place{3000, 1200, 3735, 975}));
    EXPECT_EQ(placeOf(dialog.SessionTimesFrame), (Place{3000, 2160, 3735, 855}));
    EXPECT_EQ(placeOf(dialog.OkButton), (Place{6840, 240, 735, 495}));
    EXPECT_EQ(placeOf(dialog.CancelButton), (Place{6840, 840, 735, 495}));
    EXPECT_EQ(placeOf(dialog.ErrorLabel), (Place{120, 3480, 7455, 255}));
    // Red is the low byte of a colour here, so 0xFF is pure red; the view test expects the same
    // label in Qt::red.
    EXPECT_EQ(dialog.ErrorLabel.ForeColor(), 0x000000FFu);

    // An index of -1 means that no type is chosen yet.
    EXPECT_EQ(dialog.TypeCombo.ListIndex(), -1);
    std::vector<std::pair<std::string, int>> items;
    for (const auto& item : dialog.TypeCombo.items())
        items.emplace_back(item.text, item.data);
    // The numbers are the items' data and differ from their positions: 6 is skipped, so "Index" at
    // position 5 carries 7.
    EXPECT_EQ(items,
              (std::vector<std::pair<std::string, int>>{
                  {"Stock", 1}, {"Future", 2}, {"Option", 3}, {"Futures Option", 4}, {"Cash", 5}, {"Index", 7}}));
    EXPECT_EQ(dialog.RightCombo.ListCount(), 2);
    EXPECT_EQ(dialog.RightCombo.item(1).text, "Put");
    // Here too data and position differ: "Put" is at position 1 and carries 2.
    EXPECT_EQ(dialog.RightCombo.ItemData(1), 2);
    EXPECT_EQ(dialog.FormatCombo.Text(), "Live");

    EXPECT_FALSE(okEnabled());
    EXPECT_TRUE(dialog.CompleteSessionCheck.isChecked());
    EXPECT_TRUE(dialog.UseContractTimesOption.isChecked());
    // The ticked box alone does not enable the two options on a fresh form. They come on when the
    // box is changed to ticked, so tests that need them toggle it twice.
    EXPECT_FALSE(dialog.UseContractTimesOption.Enabled());
    EXPECT_FALSE(dialog.UseCustomTimesOption.Enabled());
    EXPECT_FALSE(dialog.CustomFromTimeText.Enabled());
}

// Every label holds its caption and ends before its field, every option and button holds its caption,
// every field lies inside its frame, the frames do not overlap, and the window holds them all.
void expectFits(const fTickfileSpecifier& d, const uicommon::TextMeasurer& m, const FieldChrome& chrome) {
    using F = const uicommon::FieldModel*;
    using L = const uicommon::TextFieldModel*;
    // Pointers to the base classes let one table mix text fields, lists and a check box. The label
    // side needs a text to measure, the field side only a place.
    const std::pair<L, F> labelled[] = {
        {&d.ShortNameLabel, &d.ShortNameText},
        {&d.SymbolLabel, &d.SymbolText},
        {&d.TypeLabel, &d.TypeCombo},
        {&d.ExpiryLabel, &d.ExpiryText},
        {&d.ExchangeLabel, &d.ExchangeText},
        {&d.CurrencyLabel, &d.CurrencyText},
        {&d.StrikePriceLabel, &d.StrikePriceText},
        {&d.RightLabel, &d.RightCombo},
        {&d.FormatLabel, &d.FormatCombo},
        {&d.FromLabel, &d.FromText},
        {&d.ToLabel, &d.ToText},
        {&d.CompleteSessionLabel, &d.CompleteSessionCheck},
        {&d.CustomFromLabel, &d.CustomFromTimeText},
        {&d.CustomToLabel, &d.CustomToTimeText},
    };
    for (const auto& [label, field] : labelled) {
        SCOPED_TRACE(label->Text());
        EXPECT_GE(label->Width(), m.textWidth(label->Text()));
        EXPECT_GE(label->Height(), m.textHeight());
        // Strictly less, so a label that touches its field fails as well.
        EXPECT_LT(label->Left() + label->Width(), field->Left());
    }
    // The chrome numbers are the width a control spends on things other than its text, so the
    // caption has to fit into what remains.
    for (L caption : {&d.UseContractTimesOption, &d.UseCustomTimesOption})
        EXPECT_GE(caption->Width(), m.textWidth(caption->Text()) + chrome.radio) << caption->Text();
    for (L caption : {&d.OkButton, &d.CancelButton})
        EXPECT_GE(caption->Width(), m.textWidth(caption->Text()) + chrome.button) << caption->Text();
    // Checks each item and not just the selected one, since any of them may be picked later.
    for (const auto* list : {&d.TypeCombo, &d.RightCombo, &d.FormatCombo})
        for (const auto& item : list->items())
            EXPECT_GE(list->Width(), m.textWidth(item.text) + chrome.combo) << item.text;

    // The children listed are a selection from each frame. A field added to a frame is not checked
    // for its fit until it is listed here.
    const std::pair<L, std::vector<F>> frames[] = {
        {&d.Frame2, {&d.ShortNameText, &d.TypeCombo, &d.RightCombo, &d.StrikePriceText}},
        {&d.Frame1, {&d.FormatCombo}},
        {&d.Frame3, {&d.ToText, &d.CompleteSessionCheck, &d.CompleteSessionLabel}},
        {&d.SessionTimesFrame, {&d.UseCustomTimesOption, &d.CustomToTimeText, &d.CustomToLabel}},
    };
    for (const auto& [frame, children] : frames) {
        SCOPED_TRACE(frame->Text());
        EXPECT_GE(frame->Width(), m.textWidth(frame->Text()) + chrome.frameTitle);
        for (F child : children) {
            // Children are placed from the frame's inner corner, so that offset is added before
            // comparing with the frame's size. By design ShortNameText ends at 120 + 1200 + 1335 =
            // 2655 of 2775, and RightCombo at 240 + 2520 + 315 = 3075 of 3255. The top offset is
            // asked of the form because fitting can change it; the left one is a constant.
            EXPECT_LE(fTickfileSpecifier::FrameInnerLeft + child->Left() + child->Width(), frame->Width());
            EXPECT_LE(d.frameInnerTop() + child->Top() + child->Height(), frame->Height());
        }
        // The buttons stand right of the frames and the error line below them. By design Frame3
        // ends at 3000 + 3735 = 6735, before the buttons at 6840, and Frame2 at 120 + 3255 = 3375,
        // above the label at 3480.
        EXPECT_LE(frame->Left() + frame->Width(), d.OkButton.Left());
        EXPECT_LE(frame->Top() + frame->Height(), d.ErrorLabel.Top());
    }
    EXPECT_LE(d.Frame2.Left() + d.Frame2.Width(), d.Frame1.Left());
    // 285 is the designed height of a text field such as ShortNameText. Only a text line plus edit
    // chrome above that makes rows grow, and only then must these pairs be clear of each other; a
    // text height of 360 passes the limit whatever the chrome.
    if (m.textHeight() + chrome.edit > 285) { // rows that had to grow part (the design lets them overlap)
        EXPECT_LE(d.UseContractTimesOption.Top() + d.UseContractTimesOption.Height(), d.UseCustomTimesOption.Top());
        EXPECT_LE(d.CustomFromTimeText.Top() + d.CustomFromTimeText.Height(), d.CustomToTimeText.Top());
    }
    EXPECT_LE(d.OkButton.Top() + d.OkButton.Height(), d.CancelButton.Top());
    EXPECT_LE(d.CancelButton.Left() + d.CancelButton.Width(), d.Width());
    EXPECT_LE(d.ErrorLabel.Top() + d.ErrorLabel.Height(), d.Height());
    EXPECT_GE(d.ErrorLabel.Height(), m.textHeight());
}

TEST_F(SpecifierTest, FittingGrowsWhatItsTextsNeedAndKeepsTheDesignWhereItSuffices) {
    const FieldChrome chrome;
    // The designed places hold a narrow font's texts: nothing moves.
    {
        // Measuring with fixed numbers in place of a real font keeps the results independent of
        // the fonts installed.
        const uicommon::FixedTextMeasurer narrow(40, 150);
        dialog.fitCaptions(narrow, chrome);
        EXPECT_EQ(placeOf(dialog.Frame2), (Place{120, 120, 2775, 3255}));
        EXPECT_EQ(placeOf(dialog.CompleteSessionCheck), (Place{1560, 360, 255, 255}));
        EXPECT_EQ(placeOf(dialog.OkButton), (Place{6840, 240, 735, 495}));
        EXPECT_EQ(dialog.Width(), 7680);
        EXPECT_EQ(dialog.Height(), 3855);
        expectFits(dialog, narrow, chrome);
    }
    // Wide and tall texts push fields right, rows down and the window out.
    for (const auto& wide : {uicommon::FixedTextMeasurer(120, 255), uicommon::FixedTextMeasurer(180, 360)}) {
        // The same form is fitted again without a reset in between, so growth left over from one
        // fit would carry into the next.
        dialog.fitCaptions(wide, chrome);
        expectFits(dialog, wide, chrome);
    }
    // These look at the last and widest fit. They ask only for growth, since the exact sizes
    // depend on the chrome values.
    EXPECT_GT(dialog.Width(), 7680);
    EXPECT_GT(dialog.Height(), 3855);
    // The check box stands right of its own label, so a wider label has to push it.
    EXPECT_GT(dialog.CompleteSessionCheck.Left(), 1560);
    // Each fit starts from the design: back to a narrow font, back to the designed window.
    dialog.fitCaptions(uicommon::FixedTextMeasurer(40, 150), chrome);
    EXPECT_EQ(placeOf(dialog.ShortNameText), (Place{1200, 0, 1335, 285}));
    EXPECT_EQ(dialog.Width(), 7680);
    EXPECT_EQ(dialog.frameInnerTop(), 240);
}

TEST_F(SpecifierTest, TheTypeEnablesTheContractFieldsAndTheCheckBoxTheSessionOptions) {
    struct Case {
        const char* type;
        bool expiry, strike, right;
    } cases[] = {
        {"Stock", false, false, false},       {"Future", true, false, false}, {"Option", true, true, true},
        {"Futures Option", true, true, true}, {"Cash", false, false, false},  {"Index", false, false, false},
    };
    // One form goes through all types in turn, so a field must also be switched off again, as when
    // "Cash" follows "Futures Option".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        type(c.type);
        EXPECT_EQ(dialog.ExpiryText.Enabled(), c.expiry);
        EXPECT_EQ(dialog.StrikePriceText.Enabled(), c.strike);
        EXPECT_EQ(dialog.RightCombo.Enabled(), c.right);
    }

    dialog.CompleteSessionCheck.toggle();
    EXPECT_FALSE(dialog.UseCustomTimesOption.Enabled()); // cleared
    dialog.CompleteSessionCheck.toggle();
    EXPECT_TRUE(dialog.UseCustomTimesOption.Enabled());
    // The two options are kept exclusive by the form: choosing one clears the other and switches
    // the custom time fields on or off.
    dialog.chooseCustomTimes();
    EXPECT_FALSE(dialog.UseContractTimesOption.isChecked());
    EXPECT_TRUE(dialog.CustomFromTimeText.Enabled());
    // The background follows the enabling: window colour while the field can be edited, button
    // face while it cannot.
    EXPECT_EQ(dialog.CustomFromTimeText.BackColor(), uicommon::SystemColorWindowBackground);
    dialog.chooseContractTimes();
    EXPECT_FALSE(dialog.UseCustomTimesOption.isChecked());
    EXPECT_FALSE(dialog.CustomToTimeText.Enabled());
    EXPECT_EQ(dialog.CustomToTimeText.BackColor(), uicommon::SystemColorButtonFace);
}

// A contract is named by a short name, or by a symbol with a type; option types also need a strike
// and a right, but no type needs an expiry. "To" may stay empty while complete sessions are asked
// for and is required for a continuous range. It may equal "From" but not precede it. Custom times
// need both ends, each without a date.
TEST_F(SpecifierTest, OkIsEnabledOnlyForAContractAndAValidRange) {
    struct Case {
        const char* what;
        const char *shortName, *symbol, *type, *strike, *right, *from, *to;
        bool complete, custom;
        const char *customFrom, *customTo;
        bool ok;
    } cases[] = {
        {"short name alone", "ESH6", "", "", "", "", "3/2/2026", "", true, false, "", "", true},
        {"no contract", "", "", "", "", "", "3/2/2026", "", true, false, "", "", false},
        {"symbol without type", "", "ES", "", "", "", "3/2/2026", "", true, false, "", "", false},
        {"future without expiry", "", "ES", "Future", "", "", "3/2/2026", "", true, false, "", "", true},
        {"option without strike", "", "ES", "Option", "", "Call", "3/2/2026", "", true, false, "", "", false},
        {"option without right", "", "ES", "Futures Option", "4000", "", "3/2/2026", "", true, false, "", "", false},
        {"option", "", "ES", "Option", "4000", "Put", "3/2/2026", "", true, false, "", "", true},
        {"from not a date", "ESH6", "", "", "", "", "3/32/2026", "", true, false, "", "", false},
        {"from with a time", "ESH6", "", "", "", "", "3/2/2026 9:30 AM", "", true, false, "", "", true},
        {"range without to", "ESH6", "", "", "", "", "3/2/2026", "", false, false, "", "", false},
        {"range", "ESH6", "", "", "", "", "3/2/2026", "3/4/2026 12:00 PM", false, false, "", "", true},
        {"to before from", "ESH6", "", "", "", "", "3/2/2026", "3/1/2026", true, false, "", "", false},
        {"to equal to from", "ESH6", "", "", "", "", "3/2/2026", "3/2/2026", true, false, "", "", true},
        {"custom times", "ESH6", "", "", "", "", "3/2/2026", "", true, true, "10:00 AM", "3:00 PM", true},
        {"custom time with a date", "ESH6", "", "", "", "", "3/2/2026", "", true, true, "3/2/2026 10:00 AM", "3:00 PM",
         false},
        {"custom time missing", "ESH6", "", "", "", "", "3/2/2026", "", true, true, "10:00 AM", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each row keeps one row's state out of the next. It gets no root, no
        // formats and no Activate, so the enabling must rest on the fields alone.
        fTickfileSpecifier d;
        d.ShortNameText.Text(c.shortName);
        d.SymbolText.Text(c.symbol);
        d.TypeCombo.ListIndex(d.TypeCombo.IndexOfText(c.type));
        d.StrikePriceText.Text(c.strike);
        d.RightCombo.ListIndex(d.RightCombo.IndexOfText(c.right));
        if (c.custom)
            d.chooseCustomTimes();
        else
            d.chooseContractTimes();
        // Sets the state outright, 1 for ticked and 0 for cleared, where toggle would depend on
        // the state before.
        d.CompleteSessionCheck.Value(c.complete ? 1 : 0);
        d.CustomFromTimeText.Text(c.customFrom);
        d.CustomToTimeText.Text(c.customTo);
        d.FromText.Text(c.from);
        d.ToText.Text(c.to);
        // Read directly after the last field was set, with no call to refresh the form, so the
        // button has to follow the fields by itself.
        EXPECT_EQ(d.OkButton.Enabled(), c.ok);
    }
}

TEST_F(SpecifierTest, ALookupThatFindsNoSingleContractShowsWhyAndStaysOpen) {
    set(dialog.ShortNameText, "ESH6");
    set(dialog.FromText, "3/2/2026");
    dialog.OkClick(); // no contract provider: the list ends empty at once
    EXPECT_EQ(error(), "No contracts meet this specification");
    EXPECT_TRUE(dialog.Visible());

    addContracts();
    // Two rows are one too many for this stock lookup, while the series tests accept two rows as
    // successive contracts.
    contracts->rows = {{"A"}, {"B"}};
    type("Stock");
    dialog.OkClick();
    EXPECT_EQ(error(), "More than one contract meets this specification");

    // A rejection is replaced by the end of the same lookup.
    contracts->rows.clear();
    contracts->rejection = "no such symbol";
    dialog.OkClick();
    EXPECT_EQ(error(), "No contracts meet this specification");
    // Two and not three: the first Ok came before the provider was added, so it had nothing to
    // count it.
    EXPECT_EQ(contracts->requests, 2);
    EXPECT_TRUE(entries.empty());
    // A failed lookup must also end the waiting, or the form would be left busy after showing its
    // message.
    EXPECT_FALSE(dialog.waiting());
}

TEST_F(SpecifierTest, ARejectedSpecificationShowsTheReason) {
    addContracts();
    // The provider only rejects; the list never ends.
    class Rejecting : public ListedContracts {
    public:
        // Reports the rejection for the very list it was asked to fill and leaves that list open,
        // so the form has only this event to go by.
        void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
            sendEvent(korvanesp::ContractInfoEventSpecifierInvalid, "unknown symbol", list);
        }
    };
    auto rejecting = std::make_shared<Rejecting>();
    // The provider added by addContracts has to go first, or it would still be registered beside
    // the rejecting one and could end the list.
    root->ServiceProviders()->remove(contracts);
    root->ServiceProviders()->add(rejecting, korvane::LogLevelNone, "rejecting");
    set(dialog.ShortNameText, "XXX");
    set(dialog.FromText, "3/2/2026");
    dialog.OkClick();
    EXPECT_EQ(error(), "Invalid contract specification:unknown symbol");
    EXPECT_FALSE(dialog.waiting());
    EXPECT_TRUE(dialog.Visible());
}

TEST_F(SpecifierTest, ASeriesRollsToTheNextContractAfterTheSwitchPointOneEntryPerSession) {
    futures();
    set(dialog.FromText, "3/6/2026"); // a Friday
    set(dialog.ToText, "3/11/2026");
    dialog.OkClick();
    const auto& e = result();
    // The weekend holds no session of its own and gives no entry; 9 March is March's last day.
    ASSERT_EQ(e.size(), 4u);
    // From Friday the 6th to Wednesday the 11th are six calendar days; without the 7th and 8th
    // four sessions remain. The "To" date is included.
    const std::vector<platform::Date> days = {makeDate(2026, 3, 6), makeDate(2026, 3, 9), makeDate(2026, 3, 10),
                                              makeDate(2026, 3, 11)};
    const std::vector<std::string> locals = {"ESH6", "ESH6", "ESM6", "ESM6"};
    for (size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(e[i].From, days[i] + At0930, 1e-9);
        // An entry for a whole session carries only its start. The end stays 0 and EntireSession
        // says how to read that.
        EXPECT_EQ(e[i].To, 0);
        EXPECT_TRUE(e[i].EntireSession);
        EXPECT_EQ(local(e[i]), locals[i]);
        EXPECT_EQ(e[i].tickfileFormatID, "urn:test:names.tickfileformats.Live");
    }
    // The name is "Session ", the short date and the specifier's text on one line. That text is
    // taken from the entry itself, so the test checks how the name is put together and not how a
    // specifier is written out.
    EXPECT_EQ(
        e[0].filename, "Session 3/6/26 " + [&] {
            std::string t = e[0].Contract->specifier()->ToString();
            // Each search starts again from the front and still ends, because the replacement
            // contains no line break.
            for (size_t at; (at = t.find("\r\n")) != std::string::npos;)
                t.replace(at, 2, "; ");
            return t;
        }());
    EXPECT_FALSE(dialog.Visible());
}

TEST_F(SpecifierTest, AContinuousRangeGivesOneEntryPerContract) {
    futures();
    // Clearing the box asks for one continuous stretch in place of separate sessions.
    dialog.CompleteSessionCheck.toggle();
    set(dialog.FromText, "3/6/2026");
    set(dialog.ToText, "3/11/2026 12:00 PM");
    dialog.OkClick();
    const auto& e = result();
    ASSERT_EQ(e.size(), 2u);
    // A "From" without a time is taken as midnight here, not moved to the start of the session.
    EXPECT_EQ(e[0].From, makeDate(2026, 3, 6));
    // March serves up to the 9th, so the change falls on 10 March at 09:30.
    EXPECT_NEAR(e[0].To, makeDate(2026, 3, 10) + At0930, 1e-9); // the roll day, at the From window's start
    // The second entry starts where the first one ends, so the range has neither a gap nor an
    // overlap at the roll.
    EXPECT_NEAR(e[1].From, e[0].To, 1e-12);
    EXPECT_NEAR(e[1].To, makeDate(2026, 3, 11, 12), 1e-9);
    EXPECT_EQ(local(e[0]), "ESH6");
    EXPECT_EQ(local(e[1]), "ESM6");
    EXPECT_FALSE(e[0].EntireSession || e[1].EntireSession);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    // Midnight is written as a bare date, which is why 3/6/26 has no time and the roll has one.
    EXPECT_EQ(e[0].filename.rfind("3/6/26-3/10/26 9:30:00 AM ", 0), 0u) << e[0].filename;
    EXPECT_EQ(e[1].filename.rfind("3/10/26 9:30:00 AM-3/11/26 12:00:00 PM ", 0), 0u) << e[1].filename;
}

TEST_F(SpecifierTest, CustomTimesGiveEachEntryItsWindowAndTheContractThoseTimes) {
    futures();
    // The options start disabled: the box is cleared and ticked again to reach them.
    dialog.CompleteSessionCheck.toggle();
    dialog.CompleteSessionCheck.toggle();
    dialog.chooseCustomTimes();
    set(dialog.CustomFromTimeText, "10:00 AM");
    set(dialog.CustomToTimeText, "3:00 PM");
    set(dialog.FromText, "3/9/2026");
    set(dialog.ToText, "3/10/2026");
    dialog.OkClick();
    const auto& e = result();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(e[1].From, makeDate(2026, 3, 10, 10), 1e-9);
    EXPECT_NEAR(e[1].To, makeDate(2026, 3, 10, 15), 1e-9);
    // The box is ticked, yet a custom window is not the entire session, so each entry carries an
    // explicit end.
    EXPECT_FALSE(e[1].EntireSession);
    EXPECT_EQ(e[1].filename.rfind("3/10/26 10:00:00 AM-3/10/26 3:00:00 PM ", 0), 0u) << e[1].filename;
    // Custom times do not shift the roll day: 10 March still belongs to June.
    EXPECT_EQ(local(e[1]), "ESM6");
    // The rows say 09:30 to 16:00, so 10:00 and 15:00 here show that the chosen times replaced the
    // contract's own.
    for (const auto& entry : e) {
        EXPECT_NEAR(entry.Contract->sessionStartTime(), 10.0 / 24, 1e-9);
        EXPECT_NEAR(entry.Contract->sessionEndTime(), 15.0 / 24, 1e-9);
    }
}

// June's last day is the 8th. Starting on the 9th finds no contract at all; running from the 5th
// to the 10th finds one at first and then none from the 9th at 09:30, the moment the message
// names.
TEST_F(SpecifierTest, TheRangeMessagesOfASeries) {
    futures();
    struct Case {
        const char *from, *to;
        std::string message; // empty: entries
    } cases[] = {
        {"6/9/2026", "", "No contract for this from date"},
        {"6/5/2026", "6/10/2026", "No contract from 6/9/26 9:30:00 AM"},
        {"6/5/2026", "6/8/2026", ""}, // the last day that June serves
        {"3/2/2026", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // Emptied for each row, so the count below belongs to this lookup alone.
        entries.clear();
        // A successful Ok hides the form, so it is activated again for each row. The symbol and
        // type set by futures() are not set again and have to last through all rows.
        dialog.Activate();
        set(dialog.FromText, c.from);
        set(dialog.ToText, c.to);
        dialog.OkClick();
        // Rows that succeed expect an empty text, so a message from an earlier row must be gone.
        EXPECT_EQ(error(), c.message);
        EXPECT_EQ(entries.size(), c.message.empty() ? 1u : 0u);
    }
    // Looks at what the last row left behind, so the row without a "To" must stay last in the
    // table.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size(), 1u); // no "To": the session holding "From"
}

TEST_F(SpecifierTest, AStrikeThatIsNotANumberIsShownAndNothingIsLookedUp) {
    addContracts();
    set(dialog.SymbolText, "ES");
    type("Option");
    set(dialog.StrikePriceText, "abc");
    dialog.RightCombo.pick(0);
    set(dialog.FromText, "3/2/2026");
    // Enabling asks only that a strike is given; whether it is a number is checked when Ok is
    // clicked.
    ASSERT_TRUE(okEnabled());
    dialog.OkClick();
    EXPECT_EQ(error(), "The strike price is not a number");
    // No request may have gone out: the strike is checked before the lookup starts.
    EXPECT_EQ(contracts->requests, 0);
}

TEST_F(SpecifierTest, TheViewMirrorsTheFormAndTurnsWhatTheUserDoesIntoCalls) {
    korvaneui::fTickfileSpecifierDialog view(dialog);
    view.show();
    EXPECT_EQ(view.windowTitle(), "Specify tickfile");
    // The window holds what the form laid out for its font, and never less than the designed size.
    EXPECT_EQ(view.size(), platform::fromTwips(QSize(dialog.Width(), dialog.Height())));
    // At 96 dots per inch a pixel is 15 twips, so the designed 7680 by 3855 come to 512 by 257.
    EXPECT_GE(view.width(), 512);
    EXPECT_GE(view.height(), 257);
    EXPECT_EQ(child<QGroupBox>(view, "Frame2")->title(), "Contract specification");
    auto* error = child<QLabel>(view, "ErrorLabel");
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(Qt::red));

    QTest::keyClicks(child<QLineEdit>(view, "ShortNameText"), "ESH6");
    EXPECT_EQ(dialog.ShortNameText.Text(), "ESH6");
    QTest::keyClicks(child<QLineEdit>(view, "FromText"), "3/2/2026");
    // Keys typed into the widgets reach the form, and the form's new state comes back to the
    // button.
    EXPECT_TRUE(child(view, "OkButton")->isEnabled());

    auto* types = child<QComboBox>(view, "TypeCombo");
    types->setCurrentIndex(types->findText("Stock"));
    // Qt sends activated only when a user picks an item, not when code sets the index, so the test
    // sends it itself.
    emit types->activated(types->currentIndex());
    EXPECT_EQ(dialog.TypeCombo.Text(), "Stock");
    EXPECT_FALSE(child<QLineEdit>(view, "ExpiryText")->isEnabled());

    // The options are one choice, kept by the form: a second click on the chosen one keeps it.
    QTest::mouseClick(child<QCheckBox>(view, "CompleteSessionCheck"), Qt::LeftButton);
    EXPECT_FALSE(dialog.CompleteSessionCheck.isChecked());
    QTest::mouseClick(child<QCheckBox>(view, "CompleteSessionCheck"), Qt::LeftButton);
    auto* custom = child<QRadioButton>(view, "UseCustomTimesOption");
    auto* contractTimes = child<QRadioButton>(view, "UseContractTimesOption");
    // Asserted because a click on a disabled button does nothing and the checks after it would
    // fail for the wrong reason.
    ASSERT_TRUE(custom->isEnabled());
    QTest::mouseClick(custom, Qt::LeftButton);
    EXPECT_TRUE(dialog.UseCustomTimesOption.isChecked());
    EXPECT_FALSE(contractTimes->isChecked());
    EXPECT_TRUE(child<QLineEdit>(view, "CustomFromTimeText")->isEnabled());
    QTest::mouseClick(custom, Qt::LeftButton);
    EXPECT_TRUE(custom->isChecked());
    QTest::mouseClick(contractTimes, Qt::LeftButton);
    EXPECT_FALSE(custom->isChecked());
    // The form's button-face background appears in the widget as the view's own Button colour, so
    // a disabled field blends with the window.
    EXPECT_EQ(child<QLineEdit>(view, "CustomToTimeText")->palette().color(QPalette::Base),
              view.palette().color(QPalette::Button));

    click(view, "OkButton"); // no contract provider: the list ends empty at once
    EXPECT_EQ(error->text(), "No contracts meet this specification");
    // The lookup is over, so no busy cursor may remain.
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SpecifierTest, EscapeInTheViewCancelsTheShowing) {
    // The runner asks this function for a view of the form it is to show. The cast holds because
    // this runner is only given the specifier form.
    uicommon::QtModalRunner runner([](uicommon::ModalForm& f) -> std::unique_ptr<QDialog> {
        return std::make_unique<korvaneui::fTickfileSpecifierDialog>(static_cast<fTickfileSpecifier&>(f));
    });
    set(dialog.ShortNameText, "ESH6");
    // Arranged before showModal, which does not return until the form is closed; the key press has
    // to come from inside that call.
    whenShown([] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    runner.showModal(dialog);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(dialog.ShortNameText.Text(), "ESH6"); // kept for a next showing
}

// Reading follows the default locale: US takes month first and refuses 13 as a month instead of
// swapping, German refuses slashes. A two-digit 26 becomes 2026, the year-first form is read under
// the US locale too, and a time alone gives just a fraction of a day.
TEST(LocaleDates, TextsAreReadAndWrittenInTheUserLocale) {
    struct Case {
        QLocale locale;
        const char* text;
        std::optional<platform::Date> value;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/9/2026", makeDate(2026, 3, 9)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/9/26", makeDate(2026, 3, 9)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/9/2026 2:30 PM", makeDate(2026, 3, 9, 14, 30)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/9/2026 2:30:15 PM", makeDate(2026, 3, 9, 14, 30, 15)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "9:30 AM", platform::TimeSerial(9, 30, 0)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2026-03-09 14:30", makeDate(2026, 3, 9, 14, 30)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "13/9/2026", std::nullopt},
        {QLocale(QLocale::English, QLocale::UnitedStates), "soon", std::nullopt},
        {QLocale(QLocale::German, QLocale::Germany), "09.03.2026 14:30", makeDate(2026, 3, 9, 14, 30)},
        {QLocale(QLocale::German, QLocale::Germany), "3/9/2026", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The parser takes no locale argument, so each row sets the default one, which holds for
        // the whole process.
        QLocale::setDefault(c.locale);
        const auto v = korvaneui::parseDateText(QString::fromLatin1(c.text));
        // Asserted because the comparison below reads both values; where both are empty the text
        // was refused as expected and nothing is left to compare.
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_NEAR(*v, *c.value, 1e-9);
        }
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The general form writes only the parts that are there: a date at midnight has no time, a
    // time alone has no date, and a written time includes its seconds. The short form drops the
    // time.
    EXPECT_EQ(korvaneui::generalDateText(makeDate(2026, 3, 9)), "3/9/26");
    EXPECT_EQ(korvaneui::generalDateText(makeDate(2026, 3, 9, 14, 30)), "3/9/26 2:30:00 PM");
    EXPECT_EQ(korvaneui::generalDateText(platform::TimeSerial(9, 30, 0)), "9:30:00 AM");
    EXPECT_EQ(korvaneui::shortDateText(makeDate(2026, 3, 9, 14, 30)), "3/9/26");
    // Leaves the C locale as the default, so the US one does not carry over into later tests.
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace dialogtest
