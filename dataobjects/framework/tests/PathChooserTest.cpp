// The folder chooser played by a scripted user over a temporary folder: what choose returns after each
// way out, where it opens, and what "New folder..." makes or refuses to make.
#include "dataobjects/framework/CPathChooser.h"
#include "dataobjects/framework/fNewFolder.h"

#include "platform/Error.h"
#include "ui/common/ModalRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using scaffa::CPathChooser;
using scaffa::fNewFolder;
using scaffa::fPathChooser;
using uicommon::ModalForm;

// Steps must be queued before choose is called, one for each form shown. A name form opens while
// the chooser's own step is still running inside newFolderClick, so the chooser's step is queued
// first and the name steps after it.
class PathChooserTest : public ::testing::Test {
protected:
    PathChooserTest() {
        std::string pattern = (fs::temp_directory_path() / "tkchooser-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directory(root + "/a");
        fs::create_directory(root + "/b");
    }
    ~PathChooserTest() override { fs::remove_all(root); }

    // The user's steps on the chooser form and on the name forms it opens, in order of showing.
    void onChooser(std::function<void(fPathChooser&)> step) {
        // The cast to a reference throws std::bad_cast when a different form is shown than the
        // script expects, so a wrong order of forms cannot pass unnoticed.
        runner.then([step = std::move(step)](ModalForm& form) { step(dynamic_cast<fPathChooser&>(form)); });
    }
    void onName(std::function<void(fNewFolder&)> step) {
        runner.then([this, step = std::move(step)](ModalForm& form) {
            auto& name = dynamic_cast<fNewFolder&>(form);
            // Recorded before the step runs, because the step may change the text.
            namesShown.push_back(name.NewFolderText());
            step(name);
        });
    }
    void typeName(const std::string& text) {
        onName([text](fNewFolder& form) {
            form.NewFolderText(text);
            form.okClick();
        });
    }

    std::string root;
    uicommon::ScriptedModalRunner runner;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::string> namesShown; // the name box's text as each name form opened
    // Members are initialised in the order of their declaration, so the runner and the message
    // list have to stay above the chooser that uses them.
    CPathChooser chooser{
        runner, [this](const std::string& text, const std::string& title) { messages.emplace_back(text, title); }};
};

TEST_F(PathChooserTest, EveryWayOutButOkGivesEmptyPathWhateverWasPreset) {
    std::vector<std::pair<const char*, std::function<void(fPathChooser&)>>> ways{
        {"Cancel", [](fPathChooser& f) { f.cancelClick(); }},
        {"Escape", [](fPathChooser& f) { f.escape(); }},
        {"frame", [](fPathChooser&) {}},
    };
    for (auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        chooser.path(root + "/a");
        onChooser(way);
        chooser.choose();
        // The preset folder must not survive: an empty path is how a caller tells that nothing was
        // chosen.
        EXPECT_EQ(chooser.path(), "");
        EXPECT_FALSE(chooser.form().Visible());
    }
    // OK after a cancel clears the cancel.
    chooser.path(root + "/b");
    onChooser([](fPathChooser& f) { f.okClick(); });
    chooser.choose();
    EXPECT_EQ(chooser.path(), root + "/b");
}

TEST_F(PathChooserTest, EmptyPathOpensOnTheFolderShownLast) {
    onChooser([](fPathChooser& f) {
        // Nothing has been shown yet, so the form starts in the process's current folder.
        EXPECT_EQ(f.DirList(), fs::current_path().string());
        f.okClick();
    });
    chooser.choose();
    EXPECT_EQ(chooser.path(), fs::current_path().string());

    chooser.path(root);
    onChooser([this](fPathChooser& f) {
        EXPECT_EQ(f.folders(), (std::vector<std::string>{"a", "b"}));
        // The user moves to b and then cancels. The path comes back empty, yet the form keeps b as
        // its folder, and the next choose with an empty path opens there.
        f.openFolder(root + "/b");
        f.cancelClick();
    });
    chooser.choose();
    EXPECT_EQ(chooser.path(), "");

    chooser.path("");
    onChooser([](fPathChooser& f) { f.okClick(); });
    chooser.choose();
    EXPECT_EQ(chooser.path(), root + "/b");

    // A text that is not an absolute path is no preset either.
    chooser.path("relative/x");
    onChooser([](fPathChooser& f) { f.okClick(); });
    chooser.choose();
    EXPECT_EQ(chooser.path(), root + "/b");
}

TEST_F(PathChooserTest, MissingPresetFailsWithPathNotFoundAndShowsNothing) {
    std::vector<std::string> presets{root + "/missing", root + "/a/missing/deeper"};
    fs::create_directory(root + "/a");
    { std::ofstream(root + "/file"); }
    // A path that exists but is a plain file is refused in the same way as a missing one.
    presets.push_back(root + "/file");
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset);
        chooser.path(preset);
        try {
            chooser.choose();
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), platform::vberr::PathNotFound);
            EXPECT_NE(e.description().find("Path not found"), std::string::npos);
        }
        // The preset is checked before any form is shown, so no steps are queued here. The path
        // also keeps the bad preset, unlike after a cancel, which empties it.
        EXPECT_EQ(runner.showings(), 0);
        EXPECT_EQ(chooser.path(), preset);
    }
}

TEST_F(PathChooserTest, NewFolderIsMadeInTheShownFolderAndShown) {
    chooser.path(root + "/a");
    onChooser([](fPathChooser& f) {
        // Opens the name form, makes the folder and moves the chooser into it before returning, so
        // the OK that follows returns the new folder and not its parent.
        f.newFolderClick();
        f.okClick();
    });
    typeName("fresh one");
    chooser.choose();
    EXPECT_TRUE(fs::is_directory(root + "/a/fresh one"));
    EXPECT_EQ(chooser.path(), root + "/a/fresh one");
    EXPECT_EQ(namesShown, (std::vector<std::string>{""}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PathChooserTest, ExistingNameIsReportedAndAskedAgainWithTheNameKept) {
    chooser.path(root);
    // The first click meets the existing a, reports it, asks again with a still in the box and is
    // cancelled, so the chooser stays in root. The second meets b, asks again and makes c. The
    // cancel emptied the name, so the boxes open with "", "a", "" and "b".
    onChooser([this](fPathChooser& f) {
        f.newFolderClick();
        EXPECT_EQ(f.DirList(), root);
        EXPECT_EQ(f.folders(), (std::vector<std::string>{"a", "b"}));
        f.newFolderClick();
        EXPECT_EQ(f.DirList(), root + "/c");
        f.okClick();
    });
    typeName("a");
    onName([](fNewFolder& f) { f.cancelClick(); }); // asked again: gives up
    typeName("b");
    onName([](fNewFolder& f) {
        f.NewFolderText("c");
        f.okClick();
    });
    chooser.choose();
    using Message = std::pair<std::string, std::string>;
    EXPECT_EQ(messages, (std::vector<Message>{{"Folder already exists", "Error"}, {"Folder already exists", "Error"}}));
    EXPECT_EQ(namesShown, (std::vector<std::string>{"", "a", "", "b"}));
    EXPECT_EQ(chooser.path(), root + "/c");
}

TEST_F(PathChooserTest, NameThatIsNotOneFolderCreatesNothing) {
    fs::create_directory(root + "/a/b");
    // The last name is given its length because a plain literal would end at the zero character
    // and become x, a valid folder name.
    const std::vector<std::string> names{"x/y", "a/b", "/", ".", "..", std::string("x\0y", 3)};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        chooser.path(root + "/a");
        onChooser([](fPathChooser& f) {
            f.newFolderClick();
            f.okClick();
        });
        // Only one name step is queued for each name: a refused name is neither reported nor asked
        // for again, and the chooser stays where it was.
        typeName(name);
        chooser.choose();
        EXPECT_EQ(chooser.path(), root + "/a");
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_FALSE(fs::exists(root + "/a/x"));
    // For a/b a recursive creation would make a second a inside root/a, so the parent part is
    // checked too.
    EXPECT_FALSE(fs::exists(root + "/a/a"));
    std::vector<std::string> inA;
    for (const auto& entry : fs::directory_iterator(root + "/a"))
        inA.push_back(entry.path().filename().string());
    // The full listing also catches a folder made under a shortened name, such as x from the name
    // with the zero character.
    EXPECT_EQ(inA, (std::vector<std::string>{"b"}));
}

TEST(NewFolderFormTest, CancelEmptiesTheNameOkKeepsIt) {
    fNewFolder form;
    form.Activate();
    form.NewFolderText("kept");
    form.okClick();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.NewFolderText(), "kept");
    // One form is used for all three ways of closing, so each pass activates it again and types a
    // new name before the close has to empty it.
    for (auto close : {&fNewFolder::cancelClick, &fNewFolder::escape, &fNewFolder::closedByFrame}) {
        form.Activate();
        form.NewFolderText("gone");
        (form.*close)();
        EXPECT_FALSE(form.Visible());
        EXPECT_EQ(form.NewFolderText(), "");
    }
}

} // namespace
