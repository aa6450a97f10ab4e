// The specifier dialog: its window, the enabling rules, the "Ok" check, and what a lookup through the
// root's contract loading gives: the red-line messages, one entry per session or one per contract over a
// continuous range, and the roll from one contract of a series to the next.
#include "DialogFixture.h"

#include "platform/LibraryKeyInternal.h"
#include "ui/trading/LocaleDates.h"
#include "ui/trading/fTickfileSpecifier.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace dialogtest {
namespace {

using korvaneui::fTickfileSpecifier;
using platform::makeDate;

constexpr double At0930 = 9.5 / 24;
constexpr double At1600 = 16.0 / 24;

class SpecifierTest : public DialogTest {
protected:
    SpecifierTest() {
        dialog.korvaneAPI(platform::libraryKey, root);
        dialog.SupportedTickfileFormats({streamFormat("Live"), streamFormat("Store")});
        connection = dialog.TickfilesSpecified.connect(
            [this](const std::vector<korvane::TickfileSpecifier>& e) { entries.push_back(e); });
        dialog.show();
    }
    QLineEdit* text(const char* name) { return child<QLineEdit>(dialog, name); }
    void set(const char* name, const char* value) { text(name)->setText(QString::fromUtf8(value)); }
    void type(const char* caption) {
        auto* box = child<QComboBox>(dialog, "TypeCombo");
        box->setCurrentIndex(box->findText(QString::fromLatin1(caption)));
    }
    bool okEnabled() { return child(dialog, "OkButton")->isEnabled(); }
    std::string error() { return child<QLabel>(dialog, "ErrorLabel")->text().toStdString(); }
    // A future series of March and June 2026, switching 8 days before expiry, trading 09:30 to 16:00.
    void futures() {
        addContracts();
        contracts->rows = {{"ESH6", makeDate(2026, 3, 17), 8, At0930, At1600},
                           {"ESM6", makeDate(2026, 6, 16), 8, At0930, At1600}};
        set("SymbolText", "ES");
        type("Future");
    }
    const std::vector<korvane::TickfileSpecifier>& result() {
        EXPECT_EQ(entries.size(), 1u) << error();
        static const std::vector<korvane::TickfileSpecifier> none;
        return entries.empty() ? none : entries.front();
    }
    static std::string local(const korvane::TickfileSpecifier& e) { return e.Contract->specifier()->localSymbol(); }

    fTickfileSpecifier dialog;
    std::vector<std::vector<korvane::TickfileSpecifier>> entries;
    platform::Connection connection;
};

TEST_F(SpecifierTest, AFreshWindowAsLaidOut) {
    EXPECT_EQ(dialog.windowTitle(), "Specify tickfile");
    EXPECT_EQ(dialog.size(), QSize(512, 257));
    EXPECT_EQ(child<QGroupBox>(dialog, "Frame2")->title(), "Contract specification");
    EXPECT_EQ(child<QGroupBox>(dialog, "Frame2")->geometry(), QRect(8, 8, 185, 217));
    // Inside a frame, places count from 120 right and 240 down of its corner.
    EXPECT_EQ(text("ShortNameText")->geometry(), QRect(88, 16, 89, 19));
    EXPECT_EQ(child<QLabel>(dialog, "ErrorLabel")->geometry(), QRect(8, 232, 497, 17));
    EXPECT_EQ(child<QLabel>(dialog, "ErrorLabel")->palette().color(QPalette::WindowText), QColor(Qt::red));

    auto* types = child<QComboBox>(dialog, "TypeCombo");
    EXPECT_EQ(types->currentIndex(), -1);
    std::vector<std::pair<std::string, int>> items;
    for (int i = 0; i < types->count(); ++i)
        items.emplace_back(types->itemText(i).toStdString(), types->itemData(i).toInt());
    EXPECT_EQ(items,
              (std::vector<std::pair<std::string, int>>{
                  {"Stock", 1}, {"Future", 2}, {"Option", 3}, {"Futures Option", 4}, {"Cash", 5}, {"Index", 7}}));
    auto* rights = child<QComboBox>(dialog, "RightCombo");
    EXPECT_EQ(rights->count(), 2);
    EXPECT_EQ(rights->itemText(1), "Put");
    EXPECT_EQ(rights->itemData(1).toInt(), 2);
    EXPECT_EQ(child<QComboBox>(dialog, "FormatCombo")->currentText(), "Live");

    EXPECT_FALSE(okEnabled());
    EXPECT_TRUE(child<QCheckBox>(dialog, "CompleteSessionCheck")->isChecked());
    auto* contractTimes = child<QRadioButton>(dialog, "UseContractTimesOption");
    EXPECT_TRUE(contractTimes->isChecked());
    EXPECT_FALSE(contractTimes->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(dialog, "UseCustomTimesOption")->isEnabled());
    EXPECT_FALSE(text("CustomFromTimeText")->isEnabled());
}

TEST_F(SpecifierTest, TheTypeEnablesTheContractFieldsAndTheCheckBoxTheSessionOptions) {
    struct Case {
        const char* type;
        bool expiry, strike, right;
    } cases[] = {
        {"Stock", false, false, false},       {"Future", true, false, false}, {"Option", true, true, true},
        {"Futures Option", true, true, true}, {"Cash", false, false, false},  {"Index", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        type(c.type);
        EXPECT_EQ(text("ExpiryText")->isEnabled(), c.expiry);
        EXPECT_EQ(text("StrikePriceText")->isEnabled(), c.strike);
        EXPECT_EQ(child<QComboBox>(dialog, "RightCombo")->isEnabled(), c.right);
    }

    auto* custom = child<QRadioButton>(dialog, "UseCustomTimesOption");
    QTest::mouseClick(child<QCheckBox>(dialog, "CompleteSessionCheck"), Qt::LeftButton);
    EXPECT_FALSE(custom->isEnabled()); // cleared
    QTest::mouseClick(child<QCheckBox>(dialog, "CompleteSessionCheck"), Qt::LeftButton);
    EXPECT_TRUE(custom->isEnabled());
    QTest::mouseClick(custom, Qt::LeftButton);
    EXPECT_TRUE(text("CustomFromTimeText")->isEnabled());
    EXPECT_EQ(text("CustomFromTimeText")->palette().color(QPalette::Base), dialog.palette().color(QPalette::Base));
    QTest::mouseClick(child<QRadioButton>(dialog, "UseContractTimesOption"), Qt::LeftButton);
    EXPECT_FALSE(text("CustomToTimeText")->isEnabled());
    EXPECT_EQ(text("CustomToTimeText")->palette().color(QPalette::Base), dialog.palette().color(QPalette::Button));
}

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
        fTickfileSpecifier d;
        child<QLineEdit>(d, "ShortNameText")->setText(c.shortName);
        child<QLineEdit>(d, "SymbolText")->setText(c.symbol);
        auto* types = child<QComboBox>(d, "TypeCombo");
        types->setCurrentIndex(types->findText(c.type));
        child<QLineEdit>(d, "StrikePriceText")->setText(c.strike);
        auto* rights = child<QComboBox>(d, "RightCombo");
        rights->setCurrentIndex(rights->findText(c.right));
        child<QRadioButton>(d, c.custom ? "UseCustomTimesOption" : "UseContractTimesOption")->setChecked(true);
        child<QCheckBox>(d, "CompleteSessionCheck")->setChecked(c.complete);
        child<QLineEdit>(d, "CustomFromTimeText")->setText(c.customFrom);
        child<QLineEdit>(d, "CustomToTimeText")->setText(c.customTo);
        child<QLineEdit>(d, "FromText")->setText(c.from);
        child<QLineEdit>(d, "ToText")->setText(c.to);
        EXPECT_EQ(child(d, "OkButton")->isEnabled(), c.ok);
    }
}

TEST_F(SpecifierTest, ALookupThatFindsNoSingleContractShowsWhyAndStaysOpen) {
    set("ShortNameText", "ESH6");
    set("FromText", "3/2/2026");
    click(dialog, "OkButton"); // no contract provider: the list ends empty at once
    EXPECT_EQ(error(), "No contracts meet this specification");
    EXPECT_TRUE(dialog.isVisible());

    addContracts();
    contracts->rows = {{"A"}, {"B"}};
    type("Stock");
    click(dialog, "OkButton");
    EXPECT_EQ(error(), "More than one contract meets this specification");

    // A rejection is replaced by the end of the same lookup.
    contracts->rows.clear();
    contracts->rejection = "no such symbol";
    click(dialog, "OkButton");
    EXPECT_EQ(error(), "No contracts meet this specification");
    EXPECT_EQ(contracts->requests, 2);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SpecifierTest, ARejectedSpecificationShowsTheReason) {
    addContracts();
    // The provider only rejects; the list never ends.
    class Rejecting : public ListedContracts {
    public:
        void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
            sendEvent(korvanesp::ContractInfoEventSpecifierInvalid, "unknown symbol", list);
        }
    };
    auto rejecting = std::make_shared<Rejecting>();
    root->ServiceProviders()->remove(contracts);
    root->ServiceProviders()->add(rejecting, korvane::LogLevelNone, "rejecting");
    set("ShortNameText", "XXX");
    set("FromText", "3/2/2026");
    click(dialog, "OkButton");
    EXPECT_EQ(error(), "Invalid contract specification:unknown symbol");
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SpecifierTest, ASeriesRollsToTheNextContractAfterTheSwitchPointOneEntryPerSession) {
    futures();
    set("FromText", "3/6/2026"); // a Friday
    set("ToText", "3/11/2026");
    click(dialog, "OkButton");
    const auto& e = result();
    // The weekend holds no session of its own and gives no entry; 9 March is March's last day.
    ASSERT_EQ(e.size(), 4u);
    const std::vector<platform::Date> days = {makeDate(2026, 3, 6), makeDate(2026, 3, 9), makeDate(2026, 3, 10),
                                              makeDate(2026, 3, 11)};
    const std::vector<std::string> locals = {"ESH6", "ESH6", "ESM6", "ESM6"};
    for (size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(e[i].From, days[i] + At0930, 1e-9);
        EXPECT_EQ(e[i].To, 0);
        EXPECT_TRUE(e[i].EntireSession);
        EXPECT_EQ(local(e[i]), locals[i]);
        EXPECT_EQ(e[i].tickfileFormatID, "urn:test:names.tickfileformats.Live");
    }
    EXPECT_EQ(
        e[0].filename, "Session 3/6/26 " + [&] {
            std::string t = e[0].Contract->specifier()->ToString();
            for (size_t at; (at = t.find("\r\n")) != std::string::npos;)
                t.replace(at, 2, "; ");
            return t;
        }());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SpecifierTest, AContinuousRangeGivesOneEntryPerContract) {
    futures();
    QTest::mouseClick(child<QCheckBox>(dialog, "CompleteSessionCheck"), Qt::LeftButton);
    set("FromText", "3/6/2026");
    set("ToText", "3/11/2026 12:00 PM");
    click(dialog, "OkButton");
    const auto& e = result();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].From, makeDate(2026, 3, 6));
    EXPECT_NEAR(e[0].To, makeDate(2026, 3, 10) + At0930, 1e-9); // the roll day, at the From window's start
    EXPECT_NEAR(e[1].From, e[0].To, 1e-12);
    EXPECT_NEAR(e[1].To, makeDate(2026, 3, 11, 12), 1e-9);
    EXPECT_EQ(local(e[0]), "ESH6");
    EXPECT_EQ(local(e[1]), "ESM6");
    EXPECT_FALSE(e[0].EntireSession || e[1].EntireSession);
    EXPECT_EQ(e[0].filename.rfind("3/6/26-3/10/26 9:30:00 AM ", 0), 0u) << e[0].filename;
    EXPECT_EQ(e[1].filename.rfind("3/10/26 9:30:00 AM-3/11/26 12:00:00 PM ", 0), 0u) << e[1].filename;
}

TEST_F(SpecifierTest, CustomTimesGiveEachEntryItsWindowAndTheContractThoseTimes) {
    futures();
    // The options start disabled: the box is cleared and ticked again to reach them.
    QTest::mouseClick(child<QCheckBox>(dialog, "CompleteSessionCheck"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(dialog, "CompleteSessionCheck"), Qt::LeftButton);
    QTest::mouseClick(child<QRadioButton>(dialog, "UseCustomTimesOption"), Qt::LeftButton);
    set("CustomFromTimeText", "10:00 AM");
    set("CustomToTimeText", "3:00 PM");
    set("FromText", "3/9/2026");
    set("ToText", "3/10/2026");
    click(dialog, "OkButton");
    const auto& e = result();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(e[1].From, makeDate(2026, 3, 10, 10), 1e-9);
    EXPECT_NEAR(e[1].To, makeDate(2026, 3, 10, 15), 1e-9);
    EXPECT_FALSE(e[1].EntireSession);
    EXPECT_EQ(e[1].filename.rfind("3/10/26 10:00:00 AM-3/10/26 3:00:00 PM ", 0), 0u) << e[1].filename;
    EXPECT_EQ(local(e[1]), "ESM6");
    for (const auto& entry : e) {
        EXPECT_NEAR(entry.Contract->sessionStartTime(), 10.0 / 24, 1e-9);
        EXPECT_NEAR(entry.Contract->sessionEndTime(), 15.0 / 24, 1e-9);
    }
}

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
        entries.clear();
        dialog.show();
        set("FromText", c.from);
        set("ToText", c.to);
        click(dialog, "OkButton");
        EXPECT_EQ(error(), c.message);
        EXPECT_EQ(entries.size(), c.message.empty() ? 1u : 0u);
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size(), 1u); // no "To": the session holding "From"
}

TEST_F(SpecifierTest, AStrikeThatIsNotANumberIsShownAndNothingIsLookedUp) {
    addContracts();
    set("SymbolText", "ES");
    type("Option");
    set("StrikePriceText", "abc");
    child<QComboBox>(dialog, "RightCombo")->setCurrentIndex(0);
    set("FromText", "3/2/2026");
    ASSERT_TRUE(okEnabled());
    click(dialog, "OkButton");
    EXPECT_EQ(error(), "The strike price is not a number");
    EXPECT_EQ(contracts->requests, 0);
}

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
        QLocale::setDefault(c.locale);
        const auto v = korvaneui::parseDateText(QString::fromLatin1(c.text));
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_NEAR(*v, *c.value, 1e-9);
        }
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(korvaneui::generalDateText(makeDate(2026, 3, 9)), "3/9/26");
    EXPECT_EQ(korvaneui::generalDateText(makeDate(2026, 3, 9, 14, 30)), "3/9/26 2:30:00 PM");
    EXPECT_EQ(korvaneui::generalDateText(platform::TimeSerial(9, 30, 0)), "9:30:00 AM");
    EXPECT_EQ(korvaneui::shortDateText(makeDate(2026, 3, 9, 14, 30)), "3/9/26");
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace dialogtest
