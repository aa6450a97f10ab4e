// The selection dialog: its window, the filter built from the formats, adding tick files through a
// scripted file-open dialog and tick streams through the specifier dialog, "Ok" and "Cancel", and the
// replay controller showing it modally through the installed maker. The form is driven without widgets;
// the controller's test goes through the Qt views.
#include "DialogFixture.h"

#include "api/replay/Tapemill.h"
#include "api/ticker/Tickers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Twips.h"
#include "testing/fakes/FakeTickfileProvider.h"
#include "ui/common/QtModalRunner.h"
#include "ui/trading/TickfileSelectorDialog.h"
#include "ui/trading/fTickfileSelector.h"
#include "ui/trading/fTickfileSelectorDialog.h"
#include "ui/trading/fTickfileSpecifier.h"
#include "ui/trading/fTickfileSpecifierDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

namespace dialogtest {
namespace {

using korvaneui::FieldChrome;
using korvaneui::fTickfileSelector;

// The format ids expected for the fixture's fileFormat("Alpha", ...) and, below, for "Beta".
const std::string Alpha = "urn:test:names.tickfileformats.Alpha";
const std::string Beta = "urn:test:names.tickfileformats.Beta";

class SelectorTest : public DialogTest {
protected:
    // Supplies the API, the scripted file dialog and the scripted runner before Activate, so that
    // the form starts with its collaborators in place and opens no real window.
    SelectorTest() {
        dialog.korvaneAPI(platform::libraryKey, root);
        dialog.fileOpenDialog(platform::libraryKey, files);
        dialog.specifierRunner(platform::libraryKey, &specifiers);
        dialog.Activate();
    }
    // The texts in the visible list. Together with ids(), which reads the stored specifiers, it
    // lets a test check that what is shown and what is kept agree.
    std::vector<std::string> rows() const {
        std::vector<std::string> r;
        for (const auto& item : dialog.TickFileList.items())
            r.push_back(item.text);
        return r;
    }
    std::vector<std::string> ids() {
        std::vector<std::string> r;
        for (const auto& e : dialog.TickfileSpecifiers())
            r.push_back(e.tickfileFormatID);
        return r;
    }

    std::shared_ptr<ScriptedFileOpen> files = std::make_shared<ScriptedFileOpen>();
    uicommon::ScriptedModalRunner specifiers;
    // Declared last, so it is destroyed first: the form was given a plain pointer to the
    // specifiers runner above it.
    fTickfileSelector dialog;
};

// Gathers a control's four numbers so that one comparison checks its whole position and prints as
// a unit in the tables below.
struct Place {
    int32_t left, top, width, height;
    bool operator==(const Place&) const = default;
};
Place placeOf(const uicommon::FieldModel& f) {
    return {f.Left(), f.Top(), f.Width(), f.Height()};
}

TEST_F(SelectorTest, TheFormAndItsControlsAsLaidOut) {
    EXPECT_STREQ(fTickfileSelector::Caption, "Select tickfiles to replay");
    EXPECT_EQ(dialog.Width(), 7755);
    EXPECT_EQ(dialog.Height(), 3225);
    EXPECT_EQ(placeOf(dialog.TickFileList), (Place{120, 120, 6255, 2595}));
    // The buttons are held by reference, so the table reads the live form. Ok, Remove and Clear
    // start disabled because the list is empty, and both Add buttons because no formats are known
    // yet.
    struct Case {
        const uicommon::TextFieldModel& button;
        const char* caption;
        const char* tooltip;
        Place place;
        bool enabled;
    } cases[] = {
        {dialog.OkButton, "Ok", "", {6960, 120, 735, 495}, false},
        {dialog.CancelButton, "Cancel", "", {6960, 720, 735, 495}, true},
        {dialog.RemoveButton, "Remove", "", {6960, 1320, 735, 495}, false},
        {dialog.ClearButton, "Clear", "", {6960, 1920, 735, 495}, false},
        {dialog.Command1, "", "", {6480, 720, 375, 495}, false},
        {dialog.Command2, "", "", {6480, 1560, 375, 495}, false},
        {dialog.AddTickfileButton, "Add tickfile...", "Add a tickfile", {3120, 2760, 1575, 375}, false},
        {dialog.AddTickerSpecButton,
         "Add tick stream...",
         "Add a ticker specification",
         {4800, 2760, 1575, 375},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.button.Text(), c.caption);
        EXPECT_EQ(c.button.ToolTipText(), c.tooltip);
        EXPECT_EQ(placeOf(c.button), c.place);
        EXPECT_EQ(c.button.Enabled(), c.enabled);
    }
}

TEST_F(SelectorTest, FittingWidensTheButtonsAndMovesWhatIsBesideThem) {
    const FieldChrome chrome;
    // At 40 twips a character "Add tickfile..." takes 15 * 40 = 600, well inside the designed
    // 1575, so nothing moves.
    dialog.fitCaptions(std::make_shared<uicommon::FixedTextMeasurer>(40, 150), chrome);
    EXPECT_EQ(placeOf(dialog.AddTickfileButton), (Place{3120, 2760, 1575, 375}));
    EXPECT_EQ(dialog.Width(), 7755);

    // At 150 a character the same caption needs 2250 and "Add tick stream..." 18 * 150 = 2700,
    // both more than 1575, so the buttons have to grow. The form fitted before is fitted again.
    const uicommon::FixedTextMeasurer wide(150, 360);
    dialog.fitCaptions(std::make_shared<uicommon::FixedTextMeasurer>(wide), chrome);
    const uicommon::TextFieldModel* column[] = {&dialog.OkButton, &dialog.CancelButton, &dialog.RemoveButton,
                                                &dialog.ClearButton};
    for (size_t i = 0; i < std::size(column); ++i) {
        SCOPED_TRACE(column[i]->Text());
        EXPECT_GE(column[i]->Width(), wide.textWidth(column[i]->Text()) + chrome.button);
        EXPECT_GE(column[i]->Height(), wide.textHeight());
        // A taller button must push the next one down, so neighbours in the column may touch but
        // not overlap.
        if (i > 0) {
            EXPECT_LE(column[i - 1]->Top() + column[i - 1]->Height(), column[i]->Top());
        }
    }
    const auto& tickfiles = dialog.AddTickfileButton;
    const auto& streams = dialog.AddTickerSpecButton;
    EXPECT_GE(streams.Width(), wide.textWidth(streams.Text()) + chrome.button);
    // The two Add buttons grow within the row under the list: the left one ends before the right
    // one starts and does not go past the list's left edge at 120.
    EXPECT_LE(tickfiles.Left() + tickfiles.Width(), streams.Left());
    EXPECT_GE(tickfiles.Left(), 120);
    EXPECT_GE(tickfiles.Top(), dialog.TickFileList.Top() + dialog.TickFileList.Height());
    EXPECT_LE(dialog.ClearButton.Left() + dialog.ClearButton.Width(), dialog.Width());
    // The lower of the two bottom edges decides, since either the button row or the column may
    // reach further down.
    EXPECT_LE(std::max(streams.Top() + streams.Height(), dialog.ClearButton.Top() + dialog.ClearButton.Height()),
              dialog.Height());
}

TEST_F(SelectorTest, TheListWidensToItsWidestRowUpToItsLimitAndNarrowsWhenEmptied) {
    const FieldChrome chrome;
    dialog.fitCaptions(std::make_shared<uicommon::FixedTextMeasurer>(40, 195), chrome);
    int resized = 0;
    auto connection = dialog.Resized.connect([&] { ++resized; });
    dialog.SupportedTickfileFormats({fileFormat("Alpha", "atk")});
    const std::string longName = "/data/" + std::string(190, 'x') + ".atk"; // 200 characters, 8000 twips
    // Each click on "Add tickfile..." takes the next answer. At 40 twips a character they need 13
    // * 40 = 520, 200 * 40 = 8000 and 401 * 40 = 16040.
    files->answers = {std::string("/data/one.atk"), longName, "/" + std::string(400, 'y')};
    dialog.AddTickfileClick();
    EXPECT_EQ(dialog.TickFileList.Width(), 6255); // a short row fits the designed list
    EXPECT_EQ(resized, 0);

    dialog.AddTickfileClick();
    EXPECT_EQ(dialog.TickFileList.Width(), 8000 + chrome.list);
    // The growth of the list is the distance by which the controls to its right move and the form
    // widens. Their sizes stay the same.
    const int32_t across = dialog.TickFileList.Width() - 6255;
    EXPECT_EQ(placeOf(dialog.OkButton), (Place{6960 + across, 120, 735, 495}));
    EXPECT_EQ(dialog.Command2.Left(), 6480 + across);
    // The stream button keeps its right edge in line with the list's: 4800 + 1575 equals 120 +
    // 6255 in the design.
    EXPECT_EQ(dialog.AddTickerSpecButton.Left() + dialog.AddTickerSpecButton.Width(), 120 + 6255 + across);
    EXPECT_EQ(dialog.Width(), 7755 + across);
    // The number of Resized events is left open; what counts is that the view is told.
    EXPECT_GT(resized, 0);

    dialog.AddTickfileClick(); // wider than the limit: the row scrolls
    EXPECT_EQ(dialog.TickFileList.Width(), fTickfileSelector::MaxListWidth);

    // Cancelling empties the list, and with no row left to fit, list and form return to their
    // designed widths.
    dialog.CancelClick();
    EXPECT_EQ(dialog.TickFileList.Width(), 6255);
    EXPECT_EQ(dialog.Width(), 7755);
}

// Each file format adds a description and a pattern, and "All files" closes the filter. Stream
// formats add nothing to it, so with streams alone the filter is empty, without even the "All
// files" entry.
TEST_F(SelectorTest, TheFormatsGiveTheFilterAndEnableTheAddButtons) {
    struct Case {
        std::vector<korvanesp::TickfileFormatSpecifier> formats;
        std::string filter;
        QStringList nameFilters;
        bool streams;
    } cases[] = {
        {{fileFormat("Alpha", "atk"), streamFormat("Live"), fileFormat("Beta", "btk")},
         "Alpha tick files(*.atk)|*.atk|Beta tick files(*.btk)|*.btk|All files (*.*)|*.*",
         {"Alpha tick files(*.atk)", "Beta tick files(*.btk)", "All files (*)"},
         true},
        {{fileFormat("Alpha", "atk")},
         "Alpha tick files(*.atk)|*.atk|All files (*.*)|*.*",
         {"Alpha tick files(*.atk)", "All files (*)"},
         false},
        {{streamFormat("Live")}, "", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // A new form for each case, so that no format carries over from the one before.
        fTickfileSelector d;
        d.SupportedTickfileFormats(c.formats);
        EXPECT_EQ(d.filterText(platform::libraryKey), c.filter);
        // For Qt the pattern "*.*" becomes "*", which also matches names without a dot.
        EXPECT_EQ(korvaneui::toNameFilters(d.filterText(platform::libraryKey)), c.nameFilters);
        // The file button is enabled in the streams-only case as well, while the stream button
        // needs at least one stream format.
        EXPECT_TRUE(d.AddTickfileButton.Enabled());
        EXPECT_EQ(d.AddTickerSpecButton.Enabled(), c.streams);
        EXPECT_FALSE(d.OkButton.Enabled());
    }
}

TEST_F(SelectorTest, AddingTickFilesListsThemAndFindsTheirFormats) {
    dialog.SupportedTickfileFormats({streamFormat("Live"), fileFormat("Alpha", "atk"), fileFormat("Beta", "btk")});
    // A multiple choice comes as the directory and then the names, separated by null characters.
    // The length 24 is given because the string would otherwise end at the first null. nullopt
    // stands for a cancelled dialog.
    files->answers = {std::string("/data/one.ATK"), std::string("/ticks\0b.btk\0a.atk\0c.xyz", 24), std::nullopt,
                      std::string("/data/one.ATK")};
    dialog.AddTickfileClick();
    ASSERT_EQ(files->requests.size(), 1u);
    const auto& r = files->requests.front();
    EXPECT_EQ(r.title, "Open tickfile");
    EXPECT_EQ(r.filter, dialog.filterText(platform::libraryKey));
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.maxFileNameLength, 32767);
    EXPECT_TRUE(r.readOnlyTicked && r.multiSelect && r.pathMustExist && r.fileMustExist);
    EXPECT_EQ(rows(), (std::vector<std::string>{"/data/one.ATK"}));
    EXPECT_TRUE(dialog.OkButton.Enabled());

    // Several names at once: sorted, each after the directory and a "/".
    dialog.AddTickfileClick();
    EXPECT_EQ(rows(), (std::vector<std::string>{"/data/one.ATK", "/ticks/a.atk", "/ticks/b.btk", "/ticks/c.xyz"}));
    // The extension is matched without regard to case, so ".ATK" finds Alpha. A file of unknown
    // type is still added, with an empty format id.
    EXPECT_EQ(ids(), (std::vector<std::string>{Alpha, Alpha, Beta, ""}));
    EXPECT_EQ(dialog.TickFileList.ListIndex(), 3);

    dialog.AddTickfileClick(); // cancelled
    // A failing file dialog changes nothing in the list and uses up no answer, so the last one is
    // left for the click after it.
    files->fail = true;
    dialog.AddTickfileClick(); // failed
    EXPECT_EQ(dialog.TickfileSpecifiers().size(), 4u);
    files->fail = false;
    dialog.AddTickfileClick(); // the same file again
    const auto entries = dialog.TickfileSpecifiers();
    // The same file may be listed twice; duplicates are kept as separate entries.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[4].filename, "/data/one.ATK");
    EXPECT_EQ(entries[4].tickfileFormatID, Alpha);
    // An entry made from a file carries its name and format and leaves the contract and session
    // fields at their defaults.
    EXPECT_EQ(entries[4].Contract, nullptr);
    EXPECT_EQ(entries[4].From, 0);
    EXPECT_FALSE(entries[4].EntireSession);
}

TEST_F(SelectorTest, TickStreamsThenTickFilesKeepTheOrderOfAddition) {
    addContracts();
    contracts->rows = {{"ESH6", 46098, 8, 0, 0}};
    dialog.SupportedTickfileFormats({fileFormat("Alpha", "atk"), streamFormat("Live"), streamFormat("Store")});
    files->answers = {std::string("/data/one.atk")};
    std::vector<std::string> offered;
    // The script runs while the specifier form is showing, that is, inside AddTickerSpecClick
    // below, so what it needs must be set up first.
    specifiers.then([&](uicommon::ModalForm& form) {
        auto* spec = dialog.openSpecifierDialog(platform::libraryKey);
        // An ASSERT inside a lambda leaves the lambda and not the test, so the checks after the
        // click run even if this one fails.
        ASSERT_EQ(spec, &form);
        for (const auto& item : spec->FormatCombo.items())
            offered.push_back(item.text);
        spec->ShortNameText.Text("ESH6");
        spec->FromText.Text("3/2/2026");
        spec->ToText.Text("3/3/2026");
        spec->OkClick();
        EXPECT_FALSE(spec->Visible());
    });
    dialog.AddTickerSpecClick();
    EXPECT_EQ(specifiers.showings(), 1);
    // The specifier form can be reached just while it is open; afterwards the pointer is null.
    EXPECT_EQ(dialog.openSpecifierDialog(platform::libraryKey), nullptr);
    EXPECT_EQ(offered, (std::vector<std::string>{"Live", "Store"}));
    dialog.AddTickfileClick();

    const auto entries = dialog.TickfileSpecifiers();
    // The two dates give two stream entries, and the file added later comes third.
    ASSERT_EQ(entries.size(), 3u);
    // rfind with position 0 tests the beginning of the name, so the text after the date is left
    // open.
    EXPECT_EQ(entries[0].filename.rfind("Session 3/2/26 ", 0), 0u) << entries[0].filename;
    EXPECT_EQ(entries[0].tickfileFormatID, "urn:test:names.tickfileformats.Live");
    EXPECT_NE(entries[0].Contract, nullptr);
    EXPECT_TRUE(entries[0].EntireSession);
    EXPECT_EQ(entries[2].filename, "/data/one.atk");
    EXPECT_EQ(rows(), (std::vector<std::string>{entries[0].filename, entries[1].filename, "/data/one.atk"}));
}

TEST_F(SelectorTest, OkRaisesTheEventAndStaysOpenWhileCancelClosesAndDiscards) {
    dialog.SupportedTickfileFormats({fileFormat("Alpha", "atk")});
    files->answers = {std::string("/data/one.atk")};
    int selected = 0;
    auto connection = dialog.TickfilesSelected.connect([&] { ++selected; });
    dialog.AddTickfileClick();
    dialog.OkClick();
    EXPECT_EQ(selected, 1);
    // Ok announces the choice and leaves closing to whoever listens. This handler merely counts,
    // so the form stays open.
    EXPECT_TRUE(dialog.Visible());
    // Closing by the frame acts like Cancel: no event is raised, and the entries, the rows and the
    // enabled Ok button are gone.
    dialog.closedByFrame(); // Escape and the window's close button alike
    EXPECT_FALSE(dialog.Visible());
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(dialog.TickfileSpecifiers().empty());
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(dialog.OkButton.Enabled());
}

TEST_F(SelectorTest, TheControllerShowsItModallyKeepsItAfterACancelAndReleasesItAfterAChoice) {
    auto provider = std::make_shared<testsupport::FakeTickfileProvider>(
        "files", std::vector{fileFormat("Alpha", "atk"), streamFormat("Live")});
    root->ServiceProviders()->add(provider);
    auto mill = root->Tickers()->createTapemill();
    int selected = 0;
    auto connection = mill->TickfilesSelected.connect([&] { ++selected; });
    // The maker is installed globally and not for this mill, which is why the test takes it out
    // again at its end.
    korvaneui::installTickfileSelectionDialogue(files);

    korvaneui::fTickfileSelectorDialog* first = nullptr;
    // Becomes null by itself when the window is destroyed, which the test uses to see the release.
    // The plain pointers first and second are used afterwards for comparison alone.
    QPointer<QWidget> window;
    // The steps are registered before the dialog is asked for, because
    // ShowTickfileSelectionDialogue does not return until the dialog is closed.
    whenShown([&] {
        first = dynamic_cast<korvaneui::fTickfileSelectorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(first, nullptr);
        window = first;
        EXPECT_TRUE(child(*first, "AddTickerSpecButton")->isEnabled());
        click(*first, "CancelButton");
    });
    mill->ShowTickfileSelectionDialogue();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(selected, 0);

    files->answers = {std::string("/data\0b.atk\0a.atk", 17)};
    korvaneui::fTickfileSelectorDialog* second = nullptr;
    whenShown([&] {
        second = dynamic_cast<korvaneui::fTickfileSelectorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(second, nullptr);
        click(*second, "AddTickfileButton");
        click(*second, "OkButton");
    });
    mill->ShowTickfileSelectionDialogue();
    // After a cancel the same window comes back instead of a new one.
    EXPECT_EQ(second, first);
    EXPECT_EQ(selected, 1);
    ASSERT_EQ(mill->tickfileCount(platform::libraryKey), 2);
    EXPECT_EQ(mill->TickfileSpecifiers()[0].filename, "/data/a.atk");
    EXPECT_EQ(mill->TickfileSpecifiers()[1].tickfileFormatID, Alpha);
    EXPECT_TRUE(window.isNull()); // released with its window

    // The next request makes a new dialog, empty again.
    size_t rowsShown = 99;
    whenShown([&] {
        auto* third = dynamic_cast<korvaneui::fTickfileSelectorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(third, nullptr);
        // Adds the rows on view to the entries kept by the form, so the sum is 0 just when both
        // are empty.
        rowsShown = static_cast<size_t>(child<QListWidget>(*third, "TickFileList")->count()) +
                    third->form().TickfileSpecifiers().size();
        click(*third, "CancelButton");
    });
    mill->ShowTickfileSelectionDialogue();
    EXPECT_EQ(rowsShown, 0u);
    korvane::setTickfileSelectorMaker(nullptr);
}

TEST_F(SelectorTest, EscapeInTheViewCancelsAndDiscardsWhatWasAdded) {
    dialog.SupportedTickfileFormats({fileFormat("Alpha", "atk")});
    files->answers = {std::string("/data/one.atk")};
    // The cast holds because this runner shows no form but the fixture's selector.
    uicommon::QtModalRunner runner([](uicommon::ModalForm& f) -> std::unique_ptr<QDialog> {
        return std::make_unique<korvaneui::fTickfileSelectorDialog>(static_cast<fTickfileSelector&>(f));
    });
    int listed = 0;
    whenShown([&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        click(*window, "AddTickfileButton");
        // Read while the dialog is open, since Escape empties the list.
        listed = child<QListWidget>(*window, "TickFileList")->count();
        EXPECT_TRUE(child(*window, "OkButton")->isEnabled());
        QTest::keyClick(window, Qt::Key_Escape);
    });
    runner.showModal(dialog);
    EXPECT_EQ(listed, 1);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_TRUE(dialog.TickfileSpecifiers().empty());
    // The runner still has the view after closing, so its list can be checked to have followed the
    // form.
    EXPECT_EQ(child<QListWidget>(*runner.view(dialog), "TickFileList")->count(), 0);
}

TEST_F(SelectorTest, AStreamSpecifiedInTheNestedViewReachesTheSelectorsList) {
    addContracts();
    contracts->rows = {{"ESH6", 46098, 8, 0, 0}};
    auto selector = std::make_shared<korvaneui::TickfileSelectorDialog>(files);
    selector->korvaneAPI(root);
    selector->SupportedTickfileFormats({streamFormat("Live")});
    // Ok by itself leaves the dialog open, so without this handler showModal would not return.
    auto hideOnChoice = selector->TickfilesSelected.connect([&] { selector->hide(); });
    QWidget* specifierParent = nullptr;
    int listed = 0;
    whenShown([&] {
        auto* window = dynamic_cast<korvaneui::fTickfileSelectorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        // Registered from within the outer steps and before the click that needs it: that click
        // does not return until the specifier dialog has closed.
        whenShown([&] {
            auto* spec = dynamic_cast<korvaneui::fTickfileSpecifierDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(spec, nullptr);
            specifierParent = spec->parentWidget();
            QTest::keyClicks(child<QLineEdit>(*spec, "ShortNameText"), "ESH6");
            // With the "to" date left empty the stream becomes a single entry, as checked below.
            QTest::keyClicks(child<QLineEdit>(*spec, "FromText"), "3/2/2026");
            click(*spec, "OkButton");
        });
        click(*window, "AddTickerSpecButton");
        listed = child<QListWidget>(*window, "TickFileList")->count();
        EXPECT_EQ(window->form().openSpecifierDialog(platform::libraryKey), nullptr);
        click(*window, "OkButton");
    });
    selector->showModal();
    // The specifier dialog belongs to the selector's window, so it opens on top of it and not as a
    // window of its own.
    EXPECT_EQ(specifierParent, selector->window());
    EXPECT_EQ(listed, 1);
    ASSERT_EQ(selector->TickfileSpecifiers().size(), 1u);
    EXPECT_EQ(selector->TickfileSpecifiers()[0].filename.rfind("Session 3/2/26 ", 0), 0u);
}

} // namespace
} // namespace dialogtest
