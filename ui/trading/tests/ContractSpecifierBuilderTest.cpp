/*
 * Drives a ContractSpecBuilder through its field models, without a window, and checks what it
 * reports and builds. The fixture records Ready and NotReady in events, and the tests clear that
 * list before the step they look at. The first tests cover readiness and the enabling of fields,
 * the next ones the contract specifier and the exchange list that need a root object, and the last
 * ones layout, focus and stored colours. Layout tests use a measurer with fixed widths, so the
 * expected sizes can be worked out by hand.
 */
#include "ui/trading/ContractSpecifierBuilder.h"

#include "api/contracts/ContractSpecifier.h"
#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"
#include "ui/common/ControlPropertyBag.h"
#include "ui/common/TextMeasurer.h"
#include "ui/trading/tests/ControlFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using controltest::expectApart;
using korvaneui::ContractSpecBuilder;
using korvaneui::FieldModel;
using korvaneui::ListFieldModel;
using testsupport::errorNumber;

namespace {

class Builder : public controltest::ControlTest {
protected:
    // The events are connected before Initialize, so the one it raises is recorded as well; the
    // first test counts on that.
    Builder() {
        ready = builder.Ready.connect([this] { events.push_back("Ready"); });
        notReady = builder.NotReady.connect([this] { events.push_back("NotReady"); });
        builder.Initialize();
    }

    // Picks by text, so the tests do not depend on the order of the rows.
    static void choose(ListFieldModel& list, const std::string& text) { list.pick(list.IndexOfText(text)); }
    // Types the text one character at a time, as the user's keystrokes change the field.
    static void type(korvaneui::TextFieldModel& field, const std::string& text) {
        // Adds to what the field already holds. "ESZ6" passes through "E", "ES" and "ESZ", which
        // makes four changes and not one.
        for (char ch : text)
            field.Text(field.Text() + ch);
    }
    // The empty text for no events matches neither outcome, so a case that raises nothing fails
    // instead of passing unnoticed.
    std::string last() const { return events.empty() ? "" : events.back(); }

    ContractSpecBuilder builder;
    platform::Connection ready, notReady;
};

} // namespace

TEST_F(Builder, ANewControlIsNotReadyAndOffersTheTypesAndRights) {
    // Exactly one event comes from setting up, although several fields and lists are prepared.
    EXPECT_EQ(events, (std::vector<std::string>{"NotReady"}));
    std::vector<std::string> types;
    for (const auto& item : builder.TypeCombo.items())
        types.push_back(item.text);
    EXPECT_EQ(types, (std::vector<std::string>{"Stock", "Future", "Option", "Futures Option", "Cash", "Index"}));
    ASSERT_EQ(builder.RightCombo.ListCount(), 2);
    EXPECT_EQ(builder.RightCombo.item(0).text, "Call");
    EXPECT_EQ(builder.RightCombo.item(1).text, "Put");
    // Exchanges come from the root object, which has not been handed over yet.
    EXPECT_EQ(builder.ExchangeCombo.ListCount(), 0);
    EXPECT_EQ(builder.TypeCombo.ListIndex(), -1);
    // As long as no type is chosen, no field is ruled out.
    for (int32_t row = 0; row < ContractSpecBuilder::RowCount; ++row)
        EXPECT_TRUE(builder.field(row).Enabled()) << row;
    EXPECT_EQ(builder.Labels[6].Text(), "Strike price");
}

// A short name is enough by itself; otherwise a symbol and a type are needed, with an expiry for
// futures, and an expiry, a strike and a right for options. A strike that is filled in must be a
// positive number in either case. Only the last event of each case counts, since typing passes
// through unfinished states.
TEST_F(Builder, ReadinessFollowsTheFieldsAsTheyStand) {
    struct Case {
        const char* what;
        std::function<void(ContractSpecBuilder&)> fill;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"short name alone", [](ContractSpecBuilder& b) { type(b.LocalSymbolText, "ESZ6"); }, "Ready"},
        {"symbol, no type", [](ContractSpecBuilder& b) { type(b.SymbolText, "ES"); }, "NotReady"},
        {"symbol, stock",
         [](ContractSpecBuilder& b) {
             type(b.SymbolText, "XYZ");
             choose(b.TypeCombo, "Stock");
         },
         "Ready"},
        {"symbol, future without expiry",
         [](ContractSpecBuilder& b) {
             type(b.SymbolText, "ES");
             choose(b.TypeCombo, "Future");
         },
         "NotReady"},
        {"symbol, future with expiry",
         [](ContractSpecBuilder& b) {
             type(b.SymbolText, "ES");
             choose(b.TypeCombo, "Future");
             type(b.ExpiryText, "202612");
         },
         "Ready"},
        {"option with expiry, strike and right",
         [](ContractSpecBuilder& b) {
             type(b.SymbolText, "XYZ");
             choose(b.TypeCombo, "Option");
             type(b.ExpiryText, "202612");
             type(b.StrikePriceText, "42.5");
             choose(b.RightCombo, "Put");
         },
         "Ready"},
        {"option without right",
         [](ContractSpecBuilder& b) {
             type(b.SymbolText, "XYZ");
             choose(b.TypeCombo, "Futures Option");
             type(b.ExpiryText, "202612");
             type(b.StrikePriceText, "42.5");
         },
         "NotReady"},
        {"option, expiry cleared afterwards",
         [](ContractSpecBuilder& b) {
             type(b.SymbolText, "XYZ");
             choose(b.TypeCombo, "Option");
             type(b.ExpiryText, "202612");
             type(b.StrikePriceText, "40");
             choose(b.RightCombo, "Call");
             // Everything was complete one step earlier, so this shows that readiness is also
             // taken back.
             b.ExpiryText.Text("");
         },
         "NotReady"},
        {"strike 0",
         [](ContractSpecBuilder& b) {
             // The short name alone would be ready, so in this and the next strike cases the
             // strike is the sole reason for the refusal.
             type(b.LocalSymbolText, "ESZ6");
             type(b.StrikePriceText, "0");
         },
         "NotReady"},
        {"strike -5",
         [](ContractSpecBuilder& b) {
             type(b.LocalSymbolText, "ESZ6");
             type(b.StrikePriceText, "-5");
         },
         "NotReady"},
        {"strike of letters",
         [](ContractSpecBuilder& b) {
             type(b.LocalSymbolText, "ESZ6");
             b.StrikePriceText.Text("abc");
         },
         "NotReady"},
        {"strike pasted, 10 kB of digits",
         [](ContractSpecBuilder& b) {
             type(b.LocalSymbolText, "ESZ6");
             // Set in one step, like a paste. A number of 10240 digits lies far beyond the range
             // of a double, which ends near 1.8e308.
             b.StrikePriceText.Text(std::string(10240, '9'));
         },
         "NotReady"},
        {"exchange and currency alone", [](ContractSpecBuilder& b) { type(b.CurrencyText, "USD"); }, "NotReady"},
    };
    for (const auto& c : cases) {
        // Each case starts from a cleared control.
        for (auto* f : {&builder.LocalSymbolText, &builder.SymbolText, &builder.ExpiryText, &builder.CurrencyText,
                        &builder.StrikePriceText})
            f->Text("");
        builder.TypeCombo.ListIndex(-1);
        builder.RightCombo.ListIndex(-1);
        // Emptying the fields raises events of its own, so the list is cleared after that and
        // before the case is filled in.
        events.clear();
        c.fill(builder);
        EXPECT_EQ(last(), c.expected) << c.what;
    }
}

TEST_F(Builder, EveryKeystrokeRaisesOneEventAlsoWhenTheOutcomeStaysTheSame) {
    events.clear();
    type(builder.LocalSymbolText, "ESZ6");
    // "E" is already a short name, so all four keystrokes report Ready.
    EXPECT_EQ(events, (std::vector<std::string>(4, "Ready")));
    events.clear();
    type(builder.CurrencyText, "USD");
    choose(builder.TypeCombo, "Stock");
    // Three keystrokes for "USD" and one choice of type make four events, though the outcome never
    // changed.
    EXPECT_EQ(events, (std::vector<std::string>(4, "Ready")));
    events.clear();
    builder.LocalSymbolText.Text("ESZ6"); // no change of text, no event
    EXPECT_TRUE(events.empty());
}

TEST_F(Builder, TheTypeEnablesItsFieldsAndKeepsTheirTexts) {
    struct Case {
        const char* type;
        bool expiry;
        bool strikeAndRight;
    };
    const Case cases[] = {{"Stock", false, false}, {"Cash", false, false}, {"Index", false, false},
                          {"Future", true, false}, {"Option", true, true}, {"Futures Option", true, true}};
    // Typed while no type is chosen and the field is enabled; the loop then checks that the text
    // outlasts each switch.
    type(builder.ExpiryText, "202612");
    // One control goes through all the types in turn, so fields disabled by "Stock" must come back
    // with "Future" and "Option".
    for (const auto& c : cases) {
        choose(builder.TypeCombo, c.type);
        EXPECT_EQ(builder.ExpiryText.Enabled(), c.expiry) << c.type;
        EXPECT_EQ(builder.StrikePriceText.Enabled(), c.strikeAndRight) << c.type;
        EXPECT_EQ(builder.RightCombo.Enabled(), c.strikeAndRight) << c.type;
        EXPECT_TRUE(builder.SymbolText.Enabled() && builder.ExchangeCombo.Enabled() && builder.CurrencyText.Enabled());
        EXPECT_EQ(builder.ExpiryText.Text(), "202612");
    }
}

TEST_F(Builder, TheSpecifierIsBuiltFromTheFieldsAsTheyStandDisabledOnesIncluded) {
    // Needed before "SMART" can be chosen below, because the exchange list is filled from the
    // root.
    builder.korvaneAPI(root);
    type(builder.SymbolText, "xyz");
    type(builder.ExpiryText, "202612");
    choose(builder.TypeCombo, "Stock");
    // Makes sure the expiry really is in a disabled field, or the check of expiry() below would
    // prove nothing.
    ASSERT_FALSE(builder.ExpiryText.Enabled());
    choose(builder.ExchangeCombo, "SMART");
    type(builder.CurrencyText, "usd");
    const auto spec = builder.contractSpecifier();
    ASSERT_NE(spec, nullptr);
    // Symbol and currency were typed in small letters and come out in capitals.
    EXPECT_EQ(spec->symbol(), "XYZ");
    EXPECT_EQ(spec->sectype(), korvane::SecTypeStock);
    EXPECT_EQ(spec->exchange(), "SMART");
    EXPECT_EQ(spec->currencyCode(), "USD");
    EXPECT_EQ(spec->expiry(), "202612");
    // An empty strike field counts as 0 here and is no error, unlike a text that is not a number.
    EXPECT_EQ(spec->strike(), 0);
    EXPECT_NE(builder.contractSpecifier(), spec) << "a new specifier on every read";

    builder.SymbolText.Text("");
    choose(builder.TypeCombo, "Option");
    // Follows the usual option symbol layout: the root padded to six characters, the date 261218,
    // C for call and the strike in thousandths, 42.5 * 1000 = 42500 in eight digits.
    builder.LocalSymbolText.Text("XYZ   261218C00042500");
    builder.StrikePriceText.Text("42.5");
    choose(builder.RightCombo, "Call");
    const auto option = builder.contractSpecifier();
    // 42.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(option->strike(), 42.5);
    EXPECT_EQ(option->right(), korvane::OptCall);
}

// The three failures are provoked one after the other, each with the earlier cause removed, so
// each error number belongs to one cause.
TEST_F(Builder, TheSpecifierFailsWithoutARootOrAStrikeNumberAndPassesOnTheRootsRefusal) {
    type(builder.LocalSymbolText, "ESZ6");
    testsupport::expectError([&] { builder.contractSpecifier(); }, platform::errors::InvalidState,
                             "KorvaneUI25.ContractSpecBuilder:contractSpecifier",
                             "No reference to KorvaneAPI supplied yet");
    builder.korvaneAPI(root);
    builder.StrikePriceText.Text("4x");
    EXPECT_EQ(errorNumber([&] { builder.contractSpecifier(); }), platform::vberr::TypeMismatch);
    // The strike is emptied again so that the missing short name and symbol are all that is left
    // to refuse.
    builder.StrikePriceText.Text("");
    builder.LocalSymbolText.Text("");
    EXPECT_EQ(errorNumber([&] { builder.contractSpecifier(); }), platform::errors::InvalidArgument);
}

TEST_F(Builder, ExchangeCodesAreListedOnceAlsoAfterASecondRoot) {
    builder.korvaneAPI(root);
    const auto codes = root->GetExchangeCodes();
    ASSERT_EQ(builder.ExchangeCombo.ListCount(), static_cast<int32_t>(codes.size()));
    // The list keeps the root's order, not only its number of codes.
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(builder.ExchangeCombo.item(static_cast<int32_t>(i)).text, codes[i]);
    choose(builder.ExchangeCombo, "SMART");
    // Cleared after the choice, so that the last check sees only what the second root causes.
    events.clear();
    // The second root must neither add the codes again nor lose the user's choice, and as nothing
    // changes for the user, no event is raised.
    builder.korvaneAPI(korvane::createKorvaneAPI());
    EXPECT_EQ(builder.ExchangeCombo.ListCount(), static_cast<int32_t>(codes.size()));
    EXPECT_EQ(builder.ExchangeCombo.Text(), "SMART");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(errorNumber([&] { builder.korvaneAPI(nullptr); }), platform::vberr::ObjectNotSet);
}

TEST_F(Builder, ResizingKeepsTheMinimumSizeAndSpacesTheRowsEvenly) {
    // Too small both ways, so the minimum holds: 855 + 855 = 1710 wide and 8 * 315 = 2520 high.
    builder.Resize(1000, 1000);
    EXPECT_EQ(builder.Width(), 1710);
    EXPECT_EQ(builder.Height(), 2520);
    for (int32_t row = 0; row < ContractSpecBuilder::RowCount; ++row) {
        const FieldModel& f = builder.field(row);
        EXPECT_EQ(f.Top(), row * 315) << row;
        EXPECT_EQ(f.Left(), 855);
        EXPECT_EQ(f.Width(), 855);
        EXPECT_EQ(builder.Labels[static_cast<size_t>(row)].Top(), row * 315);
        EXPECT_EQ(builder.Labels[static_cast<size_t>(row)].Width(), 855);
    }
    // Row 7 is a list and row 6 a text box, which is 30 twips lower in height at the same row
    // spacing.
    EXPECT_EQ(builder.field(7).Height(), 315);
    EXPECT_EQ(builder.field(6).Height(), 285);
    builder.Resize(3000, 3000); // (3000 - 315) / 7 = 383.57
    // The row distance is rounded, not cut off: 383.57 becomes 384. Extra width goes to the fields
    // alone, 3000 - 855 = 2145.
    EXPECT_EQ(builder.field(1).Top(), 384);
    EXPECT_EQ(builder.field(1).Width(), 2145);
}

// Every label and field of the builder.
std::vector<const FieldModel*> allFields(ContractSpecBuilder& b) {
    // Label and field of a row follow each other. The pointers lead into the builder and hold only
    // as long as it lives.
    std::vector<const FieldModel*> out;
    for (int32_t row = 0; row < ContractSpecBuilder::RowCount; ++row) {
        out.push_back(&b.Labels[static_cast<size_t>(row)]);
        out.push_back(&b.field(row));
    }
    return out;
}

TEST_F(Builder, MeasuredTextsWidenTheLabelsAndListsAndTheRowsStayApart) {
    // 120 twips a character, lines 300 high: "Strike price" and "Futures Option" are the widest texts.
    builder.textMeasurer(std::make_shared<korvaneui::FixedTextMeasurer>(120, 300));
    // 12 characters give 1440 + 150 = 1590 for the labels, and 14 give 1680 + 450 = 2130 for the
    // lists, together 3720.
    const int32_t labelWidth = 12 * 120 + 150;
    const int32_t listWidth = 14 * 120 + 450;
    EXPECT_EQ(builder.minimumWidth(), labelWidth + listWidth);
    // A row needs 300 + 120 = 420, so eight rows touching each other take 3360. The design adds 45
    // between rows: 7 * 465 + 420 = 3675.
    EXPECT_EQ(builder.minimumHeight(), 8 * 420);
    EXPECT_EQ(builder.designWidth(), labelWidth + listWidth);
    EXPECT_EQ(builder.designHeight(), 7 * (420 + 45) + 420);
    EXPECT_EQ(builder.Width(), builder.minimumWidth()) << "grown from its designed 2190";

    // The size 0 by 0 falls back to the minimum, where the rows lie edge to edge; the designed
    // size has the same width but spaces them out.
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{builder.designWidth(), builder.designHeight()}}) {
        builder.Resize(width, height);
        SCOPED_TRACE(width);
        EXPECT_EQ(builder.Width(), std::max(width, builder.minimumWidth()));
        expectApart(allFields(builder), builder.Width(), builder.Height());
        for (int32_t row = 0; row < ContractSpecBuilder::RowCount; ++row) {
            EXPECT_EQ(builder.Labels[static_cast<size_t>(row)].Width(), labelWidth);
            EXPECT_EQ(builder.field(row).Left(), labelWidth);
            EXPECT_GE(builder.field(row).Width(), listWidth);
            EXPECT_EQ(builder.field(row).Height(), 420);
        }
    }
}

TEST_F(Builder, ItemsListedLaterAreMeasuredAndAShortTextKeepsTheDesignedSizes) {
    ContractSpecBuilder later;
    // Given before Initialize, so at this point the labels can be measured but the types are not
    // listed yet.
    later.textMeasurer(std::make_shared<korvaneui::FixedTextMeasurer>(120, 300));
    int32_t fitted = 0;
    auto c = later.Fitted.connect([&] { ++fitted; });
    const int32_t before = later.minimumWidth();
    later.Initialize(); // lists the types, "Futures Option" among them
    // At least one, because filling more than one list may raise it more than once.
    EXPECT_GE(fitted, 1);
    EXPECT_EQ(later.minimumWidth(), 12 * 120 + 150 + 14 * 120 + 450);
    EXPECT_GT(later.minimumWidth(), before);
    EXPECT_EQ(later.Width(), later.minimumWidth());

    // Texts that fit the designed boxes change nothing.
    ContractSpecBuilder small;
    // The longest label needs 12 * 10 + 150 = 270 and the longest item 14 * 10 + 450 = 590, both
    // below the designed 855; a row needs 100 + 120 = 220, below 285.
    small.textMeasurer(std::make_shared<korvaneui::FixedTextMeasurer>(10, 100));
    small.Initialize();
    EXPECT_EQ(small.minimumWidth(), ContractSpecBuilder::MinimumWidth);
    EXPECT_EQ(small.minimumHeight(), ContractSpecBuilder::MinimumHeight);
    EXPECT_EQ(small.designWidth(), ContractSpecBuilder::DesignWidth);
    EXPECT_EQ(small.designHeight(), ContractSpecBuilder::DesignHeight);
    EXPECT_EQ(small.Labels[6].Width(), ContractSpecBuilder::LabelWidth);
    EXPECT_EQ(small.Labels[6].Height(), ContractSpecBuilder::LabelHeight);
    EXPECT_EQ(small.field(7).Height(), ContractSpecBuilder::ListHeight);
}

TEST_F(Builder, TheFocusGoesToTheSymbolOnlyWhenItAloneIsFilled) {
    // Addresses are compared, since the question is which field is returned and not what it holds.
    // With both fields empty, the short name gets the focus.
    EXPECT_EQ(&builder.GotFocus(), &builder.LocalSymbolText);
    builder.SymbolText.Text("ES");
    EXPECT_EQ(&builder.GotFocus(), &builder.SymbolText);
    builder.LocalSymbolText.Text("ESZ6");
    EXPECT_EQ(&builder.GotFocus(), &builder.LocalSymbolText);
}

TEST_F(Builder, ColoursApplyToTheEightFieldsAndPersistOnlyWhenNotTheirDefaults) {
    korvaneui::MemoryPropertyBag bag;
    builder.InitProperties();
    builder.WriteProperties(bag);
    // Colours at their defaults are not written at all, so an untouched control leaves the bag
    // empty.
    EXPECT_TRUE(bag.names().empty());

    builder.backColor(0x00C0FFFF);
    EXPECT_EQ(builder.RightCombo.BackColor(), 0x00C0FFFFu);
    EXPECT_EQ(builder.Labels[0].BackColor(), korvaneui::SystemColorWindowBackground) << "labels keep theirs";
    builder.WriteProperties(bag);
    // The bag was still empty after the first write, so this name comes from the changed colour
    // alone; the text colour is still at its default.
    EXPECT_EQ(bag.names(), (std::vector<std::string>{"BackColor"}));

    ContractSpecBuilder loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.backColor(), 0x00C0FFFFu);
    // The bag holds no ForeColor, and a missing entry yields the default.
    EXPECT_EQ(loaded.foreColor(), korvaneui::SystemColorWindowText);

    // A value that does not convert leaves that colour at its default and loading goes on.
    korvaneui::MemoryPropertyBag bad;
    bad.store("BackColor", platform::Variant("red"));
    bad.store("ForeColor", platform::Variant(int32_t{0xFF}));
    loaded.ReadProperties(bad);
    // The control still had 0x00C0FFFF from the first bag, so this shows a fall back to the
    // default and not a leftover value.
    EXPECT_EQ(loaded.backColor(), korvaneui::SystemColorWindowBackground);
    EXPECT_EQ(loaded.foreColor(), 0xFFu);
}
