// The replay controller showing the tick-file selection dialog, through a fake dialog installed as the
// thread's maker: the refusal, the calling order, a cancelled dialog kept for the next request, a
// confirmed one released, the list replaced with the current index left where it was.
#include "api/replay/Tapemill.h"
#include "api/replay/TickfileSelector.h"
#include "api/ticker/tests/TickerFixture.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeTickfileSelector.h"
#include "testing/fakes/ScriptedTickfileProvider.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tickertest {
namespace {

using testsupport::expectError;
using testsupport::FakeTickfileSelector;
using testsupport::ScriptedFile;

// Each scripted file holds a single tick at this time. The reader takes a file's first timestamp
// as its own starting point, so no wait arises from the date itself.
constexpr platform::Date T0 = 46023.5;

korvanesp::TickfileFormatSpecifier format(const char* id, int32_t capabilities) {
    korvanesp::TickfileFormatSpecifier f;
    f.FormatType = korvanesp::FileBased;
    f.capabilities = capabilities;
    f.FormalID = id;
    f.name = id;
    f.FileExtension = "tck";
    return f;
}

// Carries no contract, so a replayed file has to supply its own specifier. The format ID must
// match the readable format the fixture's provider registers.
TickfileSpecifier entry(const std::string& filename) {
    TickfileSpecifier s;
    s.tickfileFormatID = "R";
    s.filename = filename;
    return s;
}

// Dialog calls and the controller's TickfilesSelected go into one log, so a test can compare their
// relative order as a single sequence.
class SelectionTest : public TickerTest {
protected:
    SelectionTest() {
        // One format read and written, one only written: the dialog is offered the first alone.
        provider = std::make_shared<testsupport::ScriptedTickfileProvider>(
            "replay", std::vector{format("R", 36), format("W", 1)}, std::vector<ScriptedFile>{}, log);
        root->ServiceProviders()->add(provider);
        mill = root->Tickers()->createTapemill();
        connections.push_back(mill->TickfilesSelected.connect([this] { dialogLog->push_back("TickfilesSelected"); }));
        // Each file is replayed into a fresh ticker, so trades are subscribed to anew at every
        // allocation; one subscription would cover only the first file.
        connections.push_back(mill->TickerAllocated.connect([this](const std::shared_ptr<Ticker>& t) {
            tickerConnections.push_back(t->trade.connect([this](const QuoteEvent& ev) { trades.push_back(ev.price); }));
        }));
        korvane::setTickfileSelectorMaker([this] {
            auto dialog = std::make_shared<FakeTickfileSelector>(dialogLog);
            // Looks up the user member when the dialog runs, not when it is made, so a test can
            // change the behaviour of a dialog the controller has kept.
            dialog->user = [this](FakeTickfileSelector& d) {
                if (user) user(d);
            };
            made.push_back(dialog);
            dialogLog->push_back("made");
            return dialog;
        });
    }
    ~SelectionTest() override {
        // A test may end with a file still waiting. Stopping it breaks the mutual hold between
        // ticker and controller.
        mill->stopReplay();
        connections.clear();
    }

    // The price doubles as the file's mark: the recorded trades show which files played, and in
    // what order.
    ScriptedFile file(const std::string& name, double price) {
        ScriptedFile f;
        f.filename = name;
        f.ticks.push_back({T0, price, 1});
        f.specifier = std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(spec());
        return f;
    }

    std::shared_ptr<testsupport::ScriptedTickfileProvider> provider;
    std::shared_ptr<Tapemill> mill;
    // Kept apart from the log given to the provider, so provider calls cannot disturb the expected
    // dialog sequence.
    std::shared_ptr<testsupport::CallLog> dialogLog = testsupport::makeCallLog();
    std::vector<std::shared_ptr<FakeTickfileSelector>> made;
    // Left empty, it makes no choice, which stands for the user cancelling.
    std::function<void(FakeTickfileSelector&)> user;
    std::vector<double> trades;
    std::vector<platform::Connection> connections;
    std::vector<platform::Connection> tickerConnections;
};

TEST_F(SelectionTest, WithoutAnInstalledDialogTheRequestIsRefused) {
    korvane::setTickfileSelectorMaker(nullptr);
    expectError([&] { mill->ShowTickfileSelectionDialogue(); }, platform::errors::InvalidState,
                "Korvane25.Tapemill::ShowTickfileSelectionDialogue", "No tickfile selection dialogue is installed");
}

TEST_F(SelectionTest, InstallingAMakerGivesBackTheOneItReplaces) {
    auto previous = korvane::setTickfileSelectorMaker(nullptr);
    ASSERT_TRUE(previous);
    // Calling the returned maker proves it is the fixture's own, since that one adds to made.
    previous();
    EXPECT_EQ(made.size(), 1u);
    EXPECT_FALSE(korvane::setTickfileSelectorMaker(previous));
}

TEST_F(SelectionTest, RefusedWhileATickerIsAllocated) {
    auto waiting = file("a", 100);
    // The file never reports ready by itself, so its ticker stays allocated while the request is
    // made.
    waiting.readyOnReplay = false;
    provider->files = {waiting};
    mill->TickfileSpecifier(entry("a"));
    mill->StartReplay();
    ASSERT_NE(mill->Ticker(), nullptr);
    expectError([&] { mill->ShowTickfileSelectionDialogue(); }, platform::errors::InvalidState,
                "Korvane25.Tapemill::ShowTickfileSelectionDialogue", "Tickfile is already replaying");
    // The refusal comes before the maker is called, so no dialog is created in vain.
    EXPECT_TRUE(made.empty());
}

TEST_F(SelectionTest, AConfirmedChoiceReplacesTheListAndReleasesTheDialog) {
    user = [](FakeTickfileSelector& d) {
        d.chosen = {entry("x"), entry("y")};
        d.confirm();
    };
    mill->ShowTickfileSelectionDialogue();
    // The dialog is hidden before its list is read, and the client hears of the choice before the
    // unload. "closed" comes last because the confirmation runs inside the modal call.
    const testsupport::CallLog expected = {"made",  "korvaneAPI",         "SupportedTickfileFormats R", "showModal",
                                           "hide",  "TickfileSpecifiers", "TickfilesSelected",          "unload",
                                           "closed"};
    EXPECT_EQ(*dialogLog, expected);
    EXPECT_EQ(made.at(0)->root.lock(), root);
    ASSERT_EQ(mill->tickfileCount(platform::libraryKey), 2);
    EXPECT_EQ(mill->TickfileSpecifiers().at(1).filename, "y");
    // Released: only the test still holds it, and the next request makes a new one.
    EXPECT_EQ(made.at(0).use_count(), 1);
    mill->ShowTickfileSelectionDialogue();
    EXPECT_EQ(made.size(), 2u);
}

TEST_F(SelectionTest, ACancelledDialogIsShownAgainWithTheFormatsGivenAgain) {
    mill->TickfileSpecifier(entry("kept"));
    mill->ShowTickfileSelectionDialogue(); // the user cancels: nothing is chosen
    EXPECT_EQ(mill->TickfileSpecifiers().at(0).filename, "kept");
    EXPECT_FALSE(made.at(0)->unloaded);
    dialogLog->clear();
    user = [](FakeTickfileSelector& d) {
        d.chosen = {entry("x")};
        d.confirm();
    };
    mill->ShowTickfileSelectionDialogue();
    EXPECT_EQ(made.size(), 1u);
    // Neither "made" nor "korvaneAPI" comes first: the kept dialog already has its root, and only
    // the formats are handed over again.
    EXPECT_EQ(dialogLog->at(0), "SupportedTickfileFormats R");
    EXPECT_EQ(mill->TickfileSpecifiers().at(0).filename, "x");
    EXPECT_TRUE(made.at(0)->unloaded);
}

TEST_F(SelectionTest, AHandlerThatThrowsStillLeavesTheDialogUnloadedAndTheListReplaced) {
    auto thrower = mill->TickfilesSelected.connect([] { throw std::runtime_error("client"); });
    user = [](FakeTickfileSelector& d) {
        d.chosen = {entry("x")};
        // The client's exception travels back through confirm. Catching it here lets the modal
        // call return normally, so the checks below see what the controller did despite the throw.
        EXPECT_THROW(d.confirm(), std::runtime_error);
    };
    mill->ShowTickfileSelectionDialogue();
    EXPECT_TRUE(made.at(0)->unloaded);
    EXPECT_EQ(mill->TickfileSpecifiers().at(0).filename, "x");
    thrower.disconnect();
    // The second request is a plain cancel; a second dialog being made shows that the first was
    // released even though the handler threw.
    user = nullptr;
    mill->ShowTickfileSelectionDialogue();
    EXPECT_EQ(made.size(), 2u);
}

TEST_F(SelectionTest, TheNewListGoesOnFromTheCurrentIndex) {
    // The first file's reader stops while it waits: the ticker goes, the index stays at 0.
    auto waiting = file("a", 100);
    waiting.readyOnReplay = false;
    provider->files = {waiting, file("x", 1), file("y", 2), file("z", 3)};
    mill->TickfileSpecifiers({entry("a"), entry("b")});
    mill->StartReplay();
    // Takes the ticker away without moving on to the next file.
    provider->readers.front()->sendEvent(korvanesp::TickfileEventDataSourceNotResponding, "gone");
    ASSERT_EQ(mill->Ticker(), nullptr);

    user = [](FakeTickfileSelector& d) {
        d.chosen = {entry("x"), entry("y"), entry("z")};
        d.confirm();
    };
    mill->ShowTickfileSelectionDialogue();
    // The index goes from 0 to 1 in the new list, so y (price 2) plays, then z (price 3); x (price
    // 1) is passed over.
    mill->StartReplay();
    // Ticks are delivered from timers, so no trade arrives until the loop is advanced.
    loop.advance(2000);
    EXPECT_EQ(trades, (std::vector<double>{2, 3}));
}

} // namespace
} // namespace tickertest
