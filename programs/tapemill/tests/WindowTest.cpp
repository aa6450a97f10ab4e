// The window's logic without a display: the controls' start states, the log, the output format and folder,
// the timestamp boxes, the contract-details tab and the logging of the library's notifications.
#include "programs/tapemill/tests/TapemillFixture.h"

#include "api/common/InfoListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviderError.h"
#include "api/replay/Tapemill.h"
#include "api/replay/TickfileSelector.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "dataobjects/framework/fPathChooser.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/fakes/FakeTickfileSelector.h"
#include "ui/common/ModalRunner.h"
#include "velmora/ErrorEvent.h"

namespace {

using tapemill::MainForm;
using uicommon::FieldModel;
using uicommon::TextFieldModel;

// Drives the window through its control models and click handlers, with no display. The
// constructor puts a scripted runner in env before any form is built, so folder dialogs are
// answered by steps a test queues beforehand; tick files come from a fake selector that confirms
// at once. A test calls start(), acts on the controls, then reads their state or the log.
class Window : public tapemilltest::TapemillTest {
protected:
    Window() { env.folderRunner = &folderRunner; }
    // The maker is set through a free function and would outlive the test, so it is taken out
    // again here.
    ~Window() override { korvane::setTickfileSelectorMaker(nullptr); }

    // Lists count files as if the user had picked them: chooseFiles(2) gives /data/file0.tck and
    // /data/file1.tck. Needs a started form, and each call replaces the earlier choice.
    void chooseFiles(size_t count) {
        // count is captured by value because the maker stays installed after this function has
        // returned.
        korvane::setTickfileSelectorMaker([count] {
            auto selector = std::make_shared<testsupport::FakeTickfileSelector>();
            for (size_t i = 0; i < count; ++i)
                selector->chosen.push_back({"", "/data/file" + std::to_string(i) + ".tck", nullptr, {}, {}, false});
            // Plays the user, who accepts the prepared files as soon as the selector is shown.
            selector->user = [](testsupport::FakeTickfileSelector& s) { s.confirm(); };
            return selector;
        });
        // Must come last, as the click is what asks for a selector and the maker has to be in
        // place by then.
        form->SelectTickfilesClick();
    }

    // The log's lines with their first ten characters cut off, which are the time and two blanks,
    // so tests can compare them whatever the clock says.
    std::vector<std::string> messages() const { return tapemilltest::logMessages(*form); }

    // Each then() queues the answer for one showing of a dialog, and showings() counts how many
    // were really opened.
    uicommon::ScriptedModalRunner folderRunner;
};

struct StartState {
    const char* name;
    // Points to the common base, so that boxes, buttons, lists and labels can share one table.
    const FieldModel* field;
    bool enabled;
    bool visible;
    std::string text;
    std::string toolTip;
};

// Covers a start with no arguments. A control whose start state, caption or tool tip changes needs
// its row changed too.
TEST_F(Window, TheControlsOfTheThreeTabsStartAsDesigned) {
    ASSERT_TRUE(start(""));
    const MainForm& f = *form;
    // The base type has no text of its own, so the kind of field is found by a cast. A field of
    // neither kind gives an empty string, and its row must then expect an empty text.
    auto text = [](const FieldModel* field) -> std::string {
        if (const auto* t = dynamic_cast<const TextFieldModel*>(field)) return t->Text();
        if (const auto* l = dynamic_cast<const uicommon::ListFieldModel*>(field)) return l->Text();
        return {};
    };
    const StartState states[] = {
        {"TickfileList", &f.TickfileList, true, true, "", ""},
        {"SelectTickfilesButton", &f.SelectTickfilesButton, true, true, "...", "Select tickfile(s)"},
        {"ClearTickfileListButton", &f.ClearTickfileListButton, false, true, "X", "Clear tickfile list"},
        {"FormatList", &f.FormatList, true, true, "(None)", "Select output tickfile format"},
        {"QTServerText", &f.QTServerText, true, true, "", "Name or address of computer hosting QuoteTracker"},
        {"QTPortText", &f.QTPortText, true, true, "16240", "Port for connecting to QuoteTracker"},
        {"OutputPathText", &f.OutputPathText, true, true, "", "Location of output tickfiles"},
        {"OutputPathButton", &f.OutputPathButton, true, true, "...", "Select output path"},
        {"AdjustTimestampsCheck", &f.AdjustTimestampsCheck, true, true, "Adjust timestamps?",
         "Set if timestamps are to be adjusted"},
        {"AdjustSecondsStartText", &f.AdjustSecondsStartText, false, true, "0",
         "Timestamp adjustment (seconds) at start of file"},
        {"AdjustSecondsEndText", &f.AdjustSecondsEndText, false, true, "0",
         "Timestamp adjustment (seconds) at end of file"},
        {"ConvertButton", &f.ConvertButton, false, true, "Convert", "Start tickfile conversion"},
        {"StopButton", &f.StopButton, false, true, "Stop", "Stop tickfile conversion"},
        {"ReplayProgressBar", &f.ReplayProgressBar, true, false, "", ""},
        {"ReplayProgressLabel", &f.ReplayProgressLabel, true, true, "", ""},
        {"ReplayContractLabel", &f.ReplayContractLabel, true, true, "", ""},
        {"ContractInTickfileOption", &f.ContractInTickfileOption, true, true, "In tickfile",
         "Tickfile contains contract details"},
        {"ContractFromServiceProviderOption", &f.ContractFromServiceProviderOption, true, true, "Service provider",
         "Get contract details from service provider"},
        {"ShortNameText", &f.ShortNameText, false, true, "", ""},
        {"SymbolText", &f.SymbolText, false, true, "", ""},
        {"TypeCombo", &f.TypeCombo, false, true, "", ""},
        {"ExpiryText", &f.ExpiryText, false, true, "", ""},
        {"ExchangeText", &f.ExchangeText, false, true, "", ""},
        {"StrikePriceText", &f.StrikePriceText, false, true, "", ""},
        {"RightCombo", &f.RightCombo, false, true, "", ""},
        {"GetContractButton", &f.GetContractButton, false, true, "Get contract details",
         "Get contract details from specified source"},
        {"ContractDetailsText", &f.ContractDetailsText, true, true, "", ""},
        {"StatusText", &f.StatusText, true, true, "", "Status messages"},
    };
    for (const auto& s : states) {
        EXPECT_EQ(s.field->Enabled(), s.enabled) << s.name;
        EXPECT_EQ(s.field->Visible(), s.visible) << s.name;
        EXPECT_EQ(text(s.field), s.text) << s.name;
        EXPECT_EQ(s.field->ToolTipText(), s.toolTip) << s.name;
    }
    EXPECT_TRUE(f.ContractInTickfileOption.isChecked());
    EXPECT_FALSE(f.ContractFromServiceProviderOption.isChecked());
    // Tabs are counted from 1, so the tick-file tab is the one in front at the start.
    EXPECT_EQ(f.Tabs.SelectedIndex(), 1);
    EXPECT_EQ(f.Tabs.tab(1).caption, "Tickfile selection");
    EXPECT_EQ(f.Tabs.tab(2).caption, "Contract details");
    EXPECT_EQ(f.Tabs.tab(3).caption, "Bar output");
    // The four bar periods differ in these two values only. Unlike the tabs they are counted from
    // 0, so Periods[0] has length 1 and save interval 15.
    const char* lengths[] = {"1", "5", "15", "60"};
    const char* intervals[] = {"15", "30", "60", "60"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.Periods[i].EnableCheck.Text(), "Enable");
        EXPECT_FALSE(f.Periods[i].EnableCheck.isChecked());
        EXPECT_EQ(f.Periods[i].BarLengthText.Text(), lengths[i]);
        EXPECT_EQ(f.Periods[i].SaveIntervalText.Text(), intervals[i]);
        EXPECT_EQ(f.Periods[i].IncludeBidAndAskCheck.Text(), "Include bid and ask");
        EXPECT_FALSE(f.Periods[i].IncludeBidAndAskCheck.isChecked());
    }
}

// The status box holds the whole log, with a line break between lines and none at either end,
// while LogLine passes on each line by itself without a break.
TEST_F(Window, TheLogAddsEachLineWithItsTimeTheFirstWithoutALineBreak) {
    ASSERT_TRUE(start(""));
    std::vector<std::string> written;
    auto c = form->LogLine.connect([&](const std::string& line) { written.push_back(line); });
    form->log("one");
    EXPECT_EQ(form->StatusText.Text(), "14:30:15  one");
    // Takes effect in the running form because env.now reads the fixture's clock at every call.
    // The new time also shows that hours, minutes and seconds are padded to two digits.
    clock = platform::makeDate(2008, 3, 3, 9, 5, 7);
    form->log("two");
    EXPECT_EQ(form->StatusText.Text(), "14:30:15  one\r\n09:05:07  two");
    EXPECT_EQ(written, (std::vector<std::string>{"14:30:15  one", "09:05:07  two"}));
}

TEST_F(Window, TheOutputFormatIsTheChosenEntrysAndNoneClearsIt) {
    ASSERT_TRUE(start(""));
    // Looked up by its text, because an entry's position depends on which providers are registered
    // and in what order. Only "(None)" is picked by number, as it stands first.
    form->FormatList.pick(form->FormatList.IndexOfText("Korvane V4"));
    EXPECT_EQ(form->outputFormatId(), "urn:tradingkit:names.tickfileformats.KorvaneV4");
    form->FormatList.pick(form->FormatList.IndexOfText("Korvane SQLDB"));
    EXPECT_EQ(form->outputFormatId(), "urn:tradingkit:names.tickfileformats.KorvaneSQL");
    form->FormatList.pick(0);
    EXPECT_EQ(form->outputFormatId(), "");
}

TEST_F(Window, TheOutputFolderIsChosenOrEmptiedByACancel) {
    ASSERT_TRUE(start(""));
    // Queued before the click, since the dialog is shown and answered within OutputPathClick().
    folderRunner.then([this](uicommon::ModalForm& f) {
        // The cast is unchecked and relies on the path chooser being the one dialog this click
        // shows.
        auto& chooser = static_cast<scaffa::fPathChooser&>(f);
        chooser.path(folder.path);
        chooser.okClick();
    });
    form->OutputPathClick();
    EXPECT_EQ(form->OutputPathText.Text(), folder.path);
    EXPECT_EQ(form->outputPath(), folder.path);
    folderRunner.then([](uicommon::ModalForm& f) { static_cast<scaffa::fPathChooser&>(f).cancelClick(); });
    form->OutputPathClick();
    // Proves that both clicks opened the dialog, so the empty path below comes from the cancel.
    EXPECT_EQ(folderRunner.showings(), 2);
    EXPECT_EQ(form->OutputPathText.Text(), "");
    // After a cancel the path is really empty and does not fall back to the working folder,
    // although the box looks just as it does at the start.
    EXPECT_EQ(form->outputPath(), "");
    // Typing into the box sets the path as well, with no dialog involved.
    form->OutputPathText.Text("/typed");
    EXPECT_EQ(form->outputPath(), "/typed");
}

TEST_F(Window, ChoosingAndClearingTickFilesEnableConvertAndClear) {
    ASSERT_TRUE(start(""));
    // Disabled by hand, as the box starts enabled and the check further down would otherwise pass
    // even if choosing files did nothing to it.
    form->QTServerText.Enabled(false);
    chooseFiles(2);
    ASSERT_EQ(form->TickfileList.ListCount(), 2);
    EXPECT_EQ(form->TickfileList.item(1).text, "/data/file1.tck");
    EXPECT_TRUE(form->ConvertButton.Enabled());
    EXPECT_TRUE(form->ClearTickfileListButton.Enabled());
    EXPECT_TRUE(form->QTServerText.Enabled());
    // "In tickfile" chosen disables Convert, even with files listed; choosing files again enables it.
    form->ContractInTickfileClick();
    EXPECT_FALSE(form->ConvertButton.Enabled());
    chooseFiles(1);
    EXPECT_TRUE(form->ConvertButton.Enabled());
    // One and not three: a new choice replaces the listed files instead of adding to them.
    EXPECT_EQ(form->TickfileList.ListCount(), 1);
    form->ClearTickfileListClick();
    EXPECT_EQ(form->TickfileList.ListCount(), 0);
    // The controller keeps its own list of files, which has to be emptied together with the
    // visible one, or the two would disagree about what is to be converted.
    EXPECT_TRUE(form->replayController()->TickfileSpecifiers().empty());
    EXPECT_FALSE(form->ConvertButton.Enabled());
    EXPECT_FALSE(form->ClearTickfileListButton.Enabled());
    EXPECT_FALSE(form->StopButton.Enabled());
}

// Toggling twice checks both directions, so the boxes cannot merely have been enabled once and
// left so.
TEST_F(Window, TheAdjustmentBoxesFollowTheirCheck) {
    ASSERT_TRUE(start(""));
    form->AdjustTimestampsCheck.toggle();
    EXPECT_TRUE(form->AdjustSecondsStartText.Enabled());
    EXPECT_TRUE(form->AdjustSecondsEndText.Enabled());
    form->AdjustTimestampsCheck.toggle();
    EXPECT_FALSE(form->AdjustSecondsStartText.Enabled());
    EXPECT_FALSE(form->AdjustSecondsEndText.Enabled());
}

struct TypeCase {
    // Picked in this order on one form. A second pick shows what changes, or stays, when the type
    // is changed.
    std::vector<const char*> picks;
    // Whether each field is enabled after the last pick.
    bool expiry, strike, right;
};

TEST_F(Window, TheTypeEnablesTheFieldsItNeeds) {
    const TypeCase cases[] = {
        {{"Stock"}, false, false, false},
        {{"Cash"}, false, false, false},
        {{"Future"}, true, false, false},
        {{"Option"}, true, true, true},
        {{"Futures Option"}, true, true, true},
        {{"Option", "Future"}, true, false, false},
        // Index leaves the three as they were.
        {{"Option", "Index"}, true, true, true},
        {{"Stock", "Index"}, false, false, false},
    };
    for (const auto& c : cases) {
        // Each row needs a new form, because Index keeps whatever the type before it left enabled
        // and would carry one row's state into the next.
        ASSERT_TRUE(start(""));
        // The contract fields start disabled while "In tickfile" is chosen, so the source is
        // switched before a type is picked.
        form->ContractFromServiceProviderClick();
        for (const char* type : c.picks)
            form->TypeCombo.pick(form->TypeCombo.IndexOfText(type));
        SCOPED_TRACE(c.picks.back());
        EXPECT_EQ(form->ExpiryText.Enabled(), c.expiry);
        EXPECT_EQ(form->StrikePriceText.Enabled(), c.strike);
        EXPECT_EQ(form->RightCombo.Enabled(), c.right);
    }
}

TEST_F(Window, GetContractIsEnabledBySymbolOrShortNameAndLogsTheLookup) {
    ASSERT_TRUE(start(""));
    form->ContractFromServiceProviderClick();
    // The list's type is spelled out because the fields are of different classes and their
    // addresses have no common type to deduce.
    for (const FieldModel* f : std::initializer_list<const FieldModel*>{&form->ShortNameText, &form->SymbolText,
                                                                        &form->TypeCombo, &form->ExpiryText})
        EXPECT_TRUE(f->Enabled());
    // The fields are open, but with neither symbol nor short name there is nothing to look up.
    // Either one is enough, and emptying the box disables the button again.
    EXPECT_FALSE(form->GetContractButton.Enabled());
    form->SymbolText.Text("KX");
    EXPECT_TRUE(form->GetContractButton.Enabled());
    form->SymbolText.Text("");
    EXPECT_FALSE(form->GetContractButton.Enabled());
    form->ShortNameText.Text("KXM8");
    EXPECT_TRUE(form->GetContractButton.Enabled());
    form->SymbolText.Text("KX");
    form->TypeCombo.pick(form->TypeCombo.IndexOfText("Future"));
    form->GetContractClick();
    // The loop has not been advanced since the click, so both lines must be there by the time
    // GetContractClick() returns.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Requesting contract details", "Contract details received"}));
    // Contracts found are counted from 1.
    EXPECT_EQ(form->ContractDetailsText.Text(), form->contractLookup()->item(1)->ToString());
    // The short name box supplies the local symbol of the lookup, and KXM8 is the one the
    // fixture's provider knows.
    EXPECT_EQ(form->contractLookup()->ContractSpecifier()->localSymbol(), "KXM8");
    // A lookup from the window converts nothing.
    loop.advance(50);
    EXPECT_EQ(form->replayController(), nullptr);
    EXPECT_FALSE(form->ended());

    // Going back to "In tickfile" closes the fields and the button, even though a symbol and a
    // short name are still filled in.
    form->ContractInTickfileClick();
    EXPECT_FALSE(form->GetContractButton.Enabled());
    EXPECT_FALSE(form->SymbolText.Enabled());
}

TEST_F(Window, TheLibrarysNotificationsAreLoggedEachInItsForm) {
    ASSERT_TRUE(start(""));
    // Choosing files comes first because it gives the form its replay controller, which is
    // dereferenced below.
    chooseFiles(1);
    auto& root = *form->root();
    auto& mill = *form->replayController();
    // The controller's notifications are worded by their code: 905 is logged as an error, and 901
    // on the next line as a plain notification.
    mill.Notification({nullptr, 905, platform::Variant("Contract details must be supplied for tickfile: a.tck")});
    mill.Notification({nullptr, 901, platform::Variant("Empty tickfile: a.tck")});
    root.Notification({nullptr, 917, platform::Variant("Invalid request")});
    // The error is stored in the root until someone takes it. The window does so when it is told,
    // logging the provider's name, the code and the text.
    root.raiseServiceProviderError(platform::libraryKey, 2006, "no connection", "Tapereel");
    EXPECT_EQ(root.getServiceProviderError(), nullptr); // taken by the window
    root.notifyListeners(platform::libraryKey, platform::Variant("written"), korvane::VTLog, nullptr);
    // Must leave no line in the log: of the two listener messages, just the VTLog one appears in
    // the list below.
    root.notifyListeners(platform::libraryKey, platform::Variant("traced"), korvane::VTTrace, nullptr);
    auto ticker = root.Tickers()->add(false);
    // Hands the ticker to the window as the controller would, so that the ticker's own
    // notifications reach the log.
    mill.TickerAllocated(ticker);
    ticker->Notification({nullptr, 916, platform::Variant("No market depth")});
    // With the window open, a library error is logged and the form stays; the headless test below
    // sends the same error and expects the program to end.
    root.Error(velmora::ErrorEvent{nullptr, 7, "gone"});
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "Error 905: Contract details must be supplied for tickfile: a.tck",
                              "Notification 901: Empty tickfile: a.tck",
                              "Notify 917: Invalid request",
                              "Error from Tapereel: code 2006: no connection",
                              "Log: written",
                              "Notify 916: No market depth",
                              "Error 7: gone",
                          }));
    // A notification 900 with no stored error logs nothing.
    root.Notification({nullptr, 900, platform::Variant("A Service Provider error has occurred")});
    // Still the seven lines from above, so the notification's own text was not logged in place of
    // the missing error.
    EXPECT_EQ(messages().size(), 7u);
    EXPECT_FALSE(form->ended());
    ticker->StopTicker();
}

// With no window to read the log in, the error has to end the program, and the caller learns of it
// through the exit status.
TEST_F(Window, AFatalLibraryErrorEndsAHeadlessRunWithOne) {
    // Must be true first: the headless form is still running here, so the end checked below comes
    // from the error and not from the command line.
    ASSERT_TRUE(start("KX /sessions:1 /noUI"));
    form->root()->Error(velmora::ErrorEvent{nullptr, 7, "gone"});
    EXPECT_TRUE(form->ended());
    EXPECT_EQ(form->exitStatus(), tapemill::ExitFailed);
}

} // namespace
