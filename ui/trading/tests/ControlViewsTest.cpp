// The controls' Qt views in a real widget tree: what the user types and picks reaches the control's logic,
// and what the logic changes shows. Each test saves a picture of its control (TK_SCREENSHOT_DIR, or
// "screenshots/" under the working folder) for a person to look at; the offscreen platform draws them too.
#include "DialogFixture.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Twips.h"
#include "testing/fakes/FakeBarDataProvider.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/GridWidget.h"
#include "ui/common/OleColor.h"
#include "ui/common/QtModalRunner.h"
#include "ui/common/SettingsPropertyBag.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/trading/ContractSpecifierBuilderWidget.h"
#include "ui/trading/TimeframeSelectorWidget.h"
#include "ui/trading/TimeframeSpecifierWidget.h"
#include "ui/trading/fTimeframeSpecifierDialog.h"
#include "velmora/UtilityGlobals.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace velmora;

// Drives the Qt views with key presses and emitted activated signals and then reads the control
// models, or changes a model and reads the widgets. The fixture's window hosts the widget under
// test through its layout. A test that needs bar periods calls supportUnits before it hands root
// to the control, since the control takes its units from there. Further tests cover the modal
// runner, the error sink and the grid, and the last one checks the settings store without the
// fixture.
class ControlViews : public dialogtest::DialogTest {
protected:
    // The layout is created with the window as its parent, so Qt deletes it with the window.
    // Widgets that a test makes with new and adds to the layout become the window's children and
    // need no delete either.
    ControlViews() {
        window.setWindowTitle(QStringLiteral("controls"));
        layout = new QVBoxLayout(&window);
    }

    // Lengths stop at 100, which the selector test relies on to have a length that is refused.
    // Each call appends to the list and adds the provider, so a test calls this once.
    void supportUnits(std::initializer_list<TimePeriodUnits> units) {
        for (TimePeriodUnits u : units)
            for (int32_t length = 0; length <= 100; ++length)
                bars->periods.push_back({length, u});
        root->ServiceProviders()->add(bars);
    }

    // Pending layout and paint events are handled first, so that the picture shows the state the
    // test has just reached. An empty TK_SCREENSHOT_DIR counts as unset. The ASSERTs leave only
    // this helper, not the calling test.
    static void save(QWidget& w, const char* fileName) {
        QCoreApplication::processEvents();
        const QPixmap picture = w.grab();
        ASSERT_FALSE(picture.isNull()) << fileName;
        const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
        const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(picture.save(QDir(dir).filePath(QString::fromLatin1(fileName))));
    }
    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    QVBoxLayout* layout;
    std::shared_ptr<testsupport::FakeBarDataProvider> bars = std::make_shared<testsupport::FakeBarDataProvider>("bars");
};

TEST_F(ControlViews, ContractSpecBuilderTypingAndPickingReachTheControl) {
    auto* builder = new korvaneui::ContractSpecBuilderWidget;
    layout->addWidget(builder);
    std::vector<std::string> events;
    // Both handlers are connected before root is set and the window shown. The exact list compared
    // after typing "ES" therefore holds one NotReady for each key and proves that the setup raised
    // neither event.
    auto ready = builder->control().Ready.connect([&] { events.push_back("Ready"); });
    auto notReady = builder->control().NotReady.connect([&] { events.push_back("NotReady"); });
    builder->control().korvaneAPI(root);
    show();

    auto* symbol = child<QLineEdit>(*builder, "SymbolText");
    auto* type = child<QComboBox>(*builder, "TypeCombo");
    auto* expiry = child<QLineEdit>(*builder, "ExpiryText");
    auto* exchange = child<QComboBox>(*builder, "ExchangeCombo");
    QTest::keyClicks(symbol, "ES");
    EXPECT_EQ(builder->control().SymbolText.Text(), "ES");
    EXPECT_EQ(events, (std::vector<std::string>{"NotReady", "NotReady"}));
    // Emitting activated stands in for a pick by the user: the view has to pass the index on to
    // the model. A future without an expiry is not ready yet; the expiry typed next completes it.
    emit type->activated(1); // Future
    EXPECT_EQ(events.back(), "NotReady");
    QTest::keyClicks(expiry, "202612");
    EXPECT_EQ(events.back(), "Ready");
    EXPECT_EQ(exchange->count(), static_cast<int>(root->GetExchangeCodes().size()));
    emit exchange->activated(exchange->findText(QStringLiteral("GLOBEX")));
    EXPECT_EQ(builder->control().ExchangeCombo.Text(), "GLOBEX");
    emit type->activated(0); // Stock: the expiry is disabled and keeps its text
    EXPECT_FALSE(expiry->isEnabled());
    EXPECT_EQ(expiry->text(), QStringLiteral("202612"));

    // Colours set on the control show in its fields; the labels keep theirs.
    builder->control().backColor(0x00E0FFFF);
    // The control takes the colour with red in the lowest byte: 0x00E0FFFF has red FF, green FF
    // and blue E0, which QColor names in the opposite order.
    EXPECT_EQ(symbol->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
    // Resized below its minimum, the control keeps its rows apart.
    builder->resize(10, 10);
    // A twip is 1/1440 inch, so 1710 twips are 114 pixels at 96 dots per inch. Widget and model
    // must both stop at the same minimum; if only one did, the fields would be placed for a width
    // the widget does not have.
    EXPECT_GE(builder->width(), platform::fromTwips(1710));
    EXPECT_EQ(builder->control().Width(), builder->control().minimumWidth());
    EXPECT_GE(builder->control().minimumWidth(), 1710) << "the designed minimum, or more for captions that need it";
    EXPECT_EQ(builder->width(), platform::fromTwips(builder->control().minimumWidth()));
    // With enough room again, a field's pixel position must be the model's twip position
    // converted, which shows that the view followed the second resize.
    builder->resize(platform::fromTwips(QSize(2190, 2835)));
    EXPECT_EQ(child<QLineEdit>(*builder, "CurrencyText")->geometry().top(),
              platform::fromTwips(builder->control().CurrencyText.Top()));
    emit type->activated(2); // Option
    QTest::keyClicks(child<QLineEdit>(*builder, "StrikePriceText"), "-5");
    EXPECT_EQ(events.back(), "NotReady");
    save(window, "ContractSpecifierBuilder.png");
}

TEST_F(ControlViews, TimeframeSpecifierTheLengthFieldRefusesWhatIsNotANumber) {
    supportUnits({TimePeriodMinutes, TimePeriodHours});
    auto* specifier = new korvaneui::TimeframeSpecifierWidget;
    layout->addWidget(specifier);
    specifier->control().korvaneAPI(root);
    show();
    auto* length = child<QLineEdit>(*specifier, "TimeframeLengthText");
    auto* units = child<QComboBox>(*specifier, "TimeframeUnitsCombo");
    ASSERT_EQ(units->count(), 2);
    EXPECT_EQ(units->currentText(), QStringLiteral("Minutes"));
    // Selecting the text first makes the first key replace the default length. Of "1a-2.%3" only
    // the digits are taken, which leaves 123.
    length->selectAll();
    QTest::keyClicks(length, "1a-2.%3");
    EXPECT_EQ(specifier->control().TimeframeLengthText.Text(), "123");
    // Seven of the forty nines fit: 123 grows to 1239999999, and one more digit would give
    // 12399999999, which is beyond the largest 32-bit integer.
    QTest::keyClicks(length, std::string(40, '9').c_str());
    EXPECT_EQ(specifier->control().DefaultLength(), 1239999999) << "stops before 2147483647 is passed";
    // A paste of 10 kB changes nothing.
    const std::string before = specifier->control().TimeframeLengthText.Text();
    QApplication::clipboard()->setText(QString(10240, QLatin1Char('7')));
    // The whole text is selected when the paste arrives, so a refused paste must also leave the
    // selection undeleted. Model and field are both compared, because either could change without
    // the other.
    length->selectAll();
    QTest::keyClick(length, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(specifier->control().TimeframeLengthText.Text(), before);
    EXPECT_EQ(length->text().toStdString(), before);

    // The counter is connected after the typing, so both changes come from the single pick of
    // Hours.
    int changes = 0;
    auto c = specifier->control().Change.connect([&] { ++changes; });
    emit units->activated(1);
    EXPECT_EQ(specifier->control().TimeframeUnitsCombo.Text(), "Hours");
    EXPECT_EQ(changes, 2);
    // The opposite direction: values set on the control by code must appear in the length field
    // and in the list.
    specifier->control().initialise(15, TimePeriodMinutes);
    EXPECT_EQ(length->text(), QStringLiteral("15"));
    EXPECT_EQ(units->currentText(), QStringLiteral("Minutes"));
    save(window, "TimeframeSpecifier.png");
}

// Units listed once the window is up need more room than the designed list has: the control grows to
// hold them, the window's layout with it, and the list's box follows the model.
TEST_F(ControlViews, TimeframeSpecifierGrowsForUnitsListedAfterItIsShown) {
    supportUnits({TimePeriodMinutes, TimePeriodTickVolume, TimePeriodTickMovement});
    auto* specifier = new korvaneui::TimeframeSpecifierWidget;
    layout->addWidget(specifier);
    show();
    // The minimum is taken while the control has no root and so no units from the provider.
    // Setting root after show() is the point of this test; the others do it before.
    const int before = specifier->minimumWidth();
    specifier->control().korvaneAPI(root);
    // Qt delivers layout requests as posted events, so the window takes on the new minimum only
    // once they have been handled.
    QCoreApplication::processEvents();
    EXPECT_GT(specifier->minimumWidth(), before);
    EXPECT_EQ(specifier->minimumWidth(), platform::fromTwips(specifier->control().minimumWidth()));
    EXPECT_GE(specifier->width(), specifier->minimumWidth());
    auto* units = child<QComboBox>(*specifier, "TimeframeUnitsCombo");
    const auto& model = specifier->control().TimeframeUnitsCombo;
    EXPECT_EQ(units->geometry(), platform::fromTwips(QRect(model.Left(), model.Top(), model.Width(), model.Height())));
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    const auto problems = uicommontest::captionProblems(window);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(ControlViews, TimeframeSelectorCustomShowsTheDialogModally) {
    supportUnits({TimePeriodMinutes, TimePeriodHours, TimePeriodDays, TimePeriodWeeks, TimePeriodMonths});
    auto* selector = new korvaneui::TimeframeSelectorWidget;
    layout->addWidget(selector);
    selector->control().korvaneAPI(root);
    std::vector<std::string> clicks;
    auto c = selector->control().Click.connect([&] { clicks.push_back(selector->control().Text()); });
    show();
    auto* combo = child<QComboBox>(*selector, "TimeframeCombo");
    EXPECT_EQ(combo->currentText(), QStringLiteral("5 Minutes"));
    // Custom is the first entry, which is why activated(0) opens the dialog in the steps below.
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Custom"));
    EXPECT_EQ(selector->height(), platform::fromTwips(330));
    save(window, "TimeframeSelector.png");

    // Cancel: the choice before comes back, no Click.
    whenShown([] {
        // This runs while the dialog is up, inside the emit further down. An ASSERT here leaves
        // only the callback, not the test.
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Specify a timeframe"));
        // The designed size, or larger where the captions in this font need it.
        auto* view = dynamic_cast<korvaneui::fTimeframeSpecifierDialog*>(dialog);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(dialog->size(), platform::fromTwips(QSize(view->form().Width(), view->form().Height())));
        EXPECT_GE(dialog->width(), platform::fromTwips(3585));
        EXPECT_GE(dialog->height(), platform::fromTwips(1095));
        EXPECT_TRUE(child(*dialog, "OkButton")->isEnabled());
        save(*dialog, "fTimeframeSpecifier.png");
        click(*dialog, "CancelButton");
    });
    // The emit returns only after the dialog has closed, so the callback that closes it has to be
    // registered beforehand. Otherwise the test would wait in the dialog.
    emit combo->activated(0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("5 Minutes"));
    EXPECT_TRUE(clicks.empty());

    // 7 minutes with Ok: inserted after 5 minutes, selected, clicked.
    whenShown([] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* length = child<QLineEdit>(*dialog, "TimeframeLengthText");
        length->selectAll();
        QTest::keyClicks(length, "7");
        EXPECT_TRUE(child(*dialog, "OkButton")->isEnabled());
        // The three zeros turn 7 into 7000, above the 100 that supportUnits offers, so Ok is
        // disabled. Typing 7 over it brings back a supported length before Ok is clicked.
        QTest::keyClicks(length, "000");
        EXPECT_FALSE(child(*dialog, "OkButton")->isEnabled()) << "7000 minutes are not supported";
        length->selectAll();
        QTest::keyClicks(length, "7");
        click(*dialog, "OkButton");
    });
    emit combo->activated(0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("7 Minutes"));
    EXPECT_EQ(combo->itemText(combo->currentIndex() - 1), QStringLiteral("5 Minutes"));
    // The exact list shows that Ok raised one Click and that the cancelled dialog before it raised
    // none.
    EXPECT_EQ(clicks, (std::vector<std::string>{"7 Minutes"}));

    // Closing the dialog through its frame counts as Cancel.
    whenShown([] { QApplication::activeModalWidget()->close(); });
    emit combo->activated(0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("7 Minutes"));
    EXPECT_EQ(clicks.size(), 1u);
}

// A runner keeps each form's view for its next showings; a new form made where an earlier one stood gets a
// view of its own, never the earlier form's, which is still wired to the form that is gone.
TEST_F(ControlViews, AModalRunnerGivesANewFormAtAnEarlierOnesAddressAViewOfItsOwn) {
    // A form that needs no user. The zero timer fires from the event loop after Activate has
    // returned, clears the visible state and raises Hidden, so that showModal can come back.
    struct SelfHidingForm : korvaneui::ModalForm {
        void Activate() override {
            shown = true;
            QTimer::singleShot(0, [this] {
                shown = false;
                Hidden();
            });
        }
        bool Visible() const override { return shown; }
        void closedByFrame() override {}
        bool shown = false;
    };
    int made = 0;
    korvaneui::QtModalRunner runner([&](korvaneui::ModalForm&) {
        ++made;
        return std::make_unique<QDialog>();
    });
    // The optional provides fixed storage: reset() destroys the form and emplace() builds the next
    // one in the same place. Two separate objects would not be sure to share an address.
    std::optional<SelfHidingForm> slot;
    slot.emplace();
    const void* first = &*slot;
    runner.showModal(*slot);
    runner.showModal(*slot);
    EXPECT_EQ(made, 1) << "a form's view is kept for its next showing";
    slot.reset();
    slot.emplace();
    // A precondition of the test, not a result of the runner: without equal addresses the last
    // count would prove nothing.
    ASSERT_EQ(static_cast<const void*>(&*slot), first);
    runner.showModal(*slot);
    EXPECT_EQ(made, 2);
}

// An exception that a host's handler raises in a slot reaches the error sink, not Qt.
TEST_F(ControlViews, AHandlersExceptionEndsInTheErrorSink) {
    struct Sink : korvaneui::ErrorSink {
        void handlerFailed(std::string_view source, std::string_view description) noexcept override {
            seen.push_back(std::string(source) + " | " + std::string(description));
        }
        std::vector<std::string> seen;
    };
    auto sink = std::make_shared<Sink>();
    // The former sink is kept and put back before the first ASSERT, which could leave the test
    // early and let later tests report into this one.
    auto previous = korvaneui::setErrorSink(sink);
    korvaneui::ContractSpecBuilderWidget builder;
    auto thrower = builder.control().NotReady.connect(
        [] { throw platform::Error(platform::errors::InvalidArgument, "host", "refused"); });
    builder.show();
    QTest::keyClicks(child<QLineEdit>(builder, "SymbolText"), "E");
    korvaneui::setErrorSink(previous);
    ASSERT_EQ(sink->seen.size(), 1u);
    // The source names the control, the field and the event, so a host can tell which handler
    // failed. The description carries the thrown text.
    EXPECT_NE(sink->seen[0].find("KorvaneUI25.ContractSpecBuilder:SymbolText_Change"), std::string::npos);
    EXPECT_NE(sink->seen[0].find("refused"), std::string::npos);
    EXPECT_EQ(builder.control().SymbolText.Text(), "E") << "the field changed before the handler ran";
}

TEST_F(ControlViews, GridOneCellsChangeIsOneDataChangedAndNeverAReset) {
    korvaneui::GridModel grid(4, 3);
    // AddItem inserts at the given row and splits the text at tabs. After three inserts the grid
    // has seven rows, with the blank ones pushed to 4 to 6, and Rows(4) cuts those off. Row 0
    // stays free for the headings.
    for (int32_t r = 1; r < 4; ++r)
        grid.AddItem("row " + std::to_string(r) + "\t" + std::to_string(r * 100) + "\tx", r);
    grid.Rows(4);
    grid.MergeCells(1);
    grid.MergeCol(0, true);
    grid.TextMatrix(0, 0, "Name");
    grid.TextMatrix(0, 1, "Price");
    // Gives row 2 the same name as row 1, so that the two merge in column 0 and the span at row 1
    // becomes 2.
    grid.TextMatrix(2, 0, "row 1");
    grid.ColAlignment(1, korvaneui::GridAlignRightCenter);
    // Row and Col choose the current cell, and the colour and bold settings that follow apply to
    // it. The same cell is later expected to be selected in the view.
    grid.Row(3);
    grid.Col(1);
    grid.CellBackColor(0x0000FF00);
    grid.CellFontBold(true);
    auto* view = new korvaneui::GridWidget(grid);
    layout->addWidget(view);
    view->setMinimumSize(300, 100);
    show();
    EXPECT_EQ(view->rowSpan(1, 0), 2) << "equal texts of column 0 merge";
    EXPECT_TRUE(view->selectionModel()->isSelected(view->tableModel().index(3, 1))) << "the current cell";

    // The spies start after the grid is filled and shown, so they count only what the edits below
    // cause. The first and last index of the one signal must both be the edited cell.
    QSignalSpy changed(&view->tableModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&view->tableModel(), &QAbstractItemModel::modelReset);
    grid.TextMatrix(3, 1, "301");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), view->tableModel().index(3, 1));
    EXPECT_EQ(changed[0][1].toModelIndex(), view->tableModel().index(3, 1));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(view->tableModel().data(view->tableModel().index(3, 1), Qt::DisplayRole).toString(),
              QStringLiteral("301"));
    EXPECT_EQ(view->tableModel().data(view->tableModel().index(3, 1), Qt::BackgroundRole).value<QColor>(),
              QColor(0, 0xFF, 0));

    // A merged name changing and a row coming and going: no reset either.
    QSignalSpy inserted(&view->tableModel(), &QAbstractItemModel::rowsInserted);
    // Row 2 gets its own name back and the span falls to 1. The row inserted at 2 is named like
    // row 1, so the span is 2 again, and the old row 2 moves to 3 until the insert is removed.
    grid.TextMatrix(2, 0, "row 2");
    EXPECT_EQ(view->rowSpan(1, 0), 1);
    grid.AddItem("row 1\t150", 2);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(view->rowSpan(1, 0), 2);
    EXPECT_EQ(view->model()->rowCount(), 5);
    grid.RemoveItem(2);
    EXPECT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(reset.count(), 0);
    // The edits of merged names may have added signals, so the count starts from zero for the
    // redraw check.
    changed.clear();

    // While redraw is off, changes are collected: two edited cells give no signal, and turning
    // redraw on sends one for both.
    grid.Redraw(false);
    EXPECT_FALSE(view->updatesEnabled());
    grid.TextMatrix(1, 1, "a");
    grid.TextMatrix(2, 1, "b");
    EXPECT_EQ(changed.count(), 0);
    grid.Redraw(true);
    EXPECT_TRUE(view->updatesEnabled());
    EXPECT_EQ(changed.count(), 1);

    // A height of 0 hides the row and -1 shows it again.
    grid.RowHeight(2, 0);
    EXPECT_TRUE(view->isRowHidden(2));
    grid.RowHeight(2, -1);
    EXPECT_FALSE(view->isRowHidden(2));
    EXPECT_TRUE(view->selectionModel()->isSelected(view->tableModel().index(3, 1))) << "kept over a new layout";
    save(window, "Grid.png");
}

} // namespace

namespace {

TEST(SettingsPropertyBag, ValuesKeepTheirKindsAndDefaultsAreNotStored) {
    dialogtest::application();
    // Declared before the settings, so the folder is removed only after QSettings has been
    // destroyed and has written its file.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("form.ini")), QSettings::IniFormat);
    korvaneui::SettingsPropertyBag bag(settings, QStringLiteral("TimeframeSpecifier1"));
    // A value is stored only when it differs from the default given with it. ForeColor equals its
    // default and is left out, so three of the four writes leave a key.
    bag.WriteProperty("BackColor", platform::Variant(int32_t{0x00112233}), platform::Variant(int32_t(0x80000005)));
    bag.WriteProperty("ForeColor", platform::Variant(int32_t(0x80000008)), platform::Variant(int32_t(0x80000008)));
    bag.WriteProperty("Enabled", platform::Variant(false), platform::Variant(true));
    bag.WriteProperty("Name", platform::Variant("5 Minutes"), platform::Variant(""));
    settings.sync();
    EXPECT_EQ(settings.allKeys().size(), 3);
    EXPECT_FALSE(settings.contains(QStringLiteral("TimeframeSpecifier1/ForeColor")));
    EXPECT_EQ(platform::CLng(bag.ReadProperty("BackColor", platform::Variant(0))), 0x00112233);
    // The value must come back as a Boolean and not merely as something that converts to one.
    EXPECT_EQ(bag.ReadProperty("Enabled", platform::Variant(true)).VarType(), platform::vbBoolean);
    EXPECT_FALSE(platform::CBool(bag.ReadProperty("Enabled", platform::Variant(true))));
    EXPECT_EQ(platform::CStr(bag.ReadProperty("Name", platform::Variant(""))), "5 Minutes");
    // Nothing is stored for ForeColor, so the read returns the default passed to it.
    EXPECT_EQ(platform::CLng(bag.ReadProperty("ForeColor", platform::Variant(int32_t(0x80000008)))),
              int32_t(0x80000008));
    // Writing the default again drops a stored value.
    bag.WriteProperty("Enabled", platform::Variant(true), platform::Variant(true));
    EXPECT_FALSE(settings.contains(QStringLiteral("TimeframeSpecifier1/Enabled")));
}

} // namespace
