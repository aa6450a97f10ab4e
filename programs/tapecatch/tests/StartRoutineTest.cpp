// The start routine over a recording host and a recording engine: the usage, the symbols file and the limit
// of 16 instruments, the refused settings with their texts and exit statuses, the error report with its
// stage, the engine's settings in their order and defaults, and where the window goes.
#include "FakeCollector.h"

#include "dataobjects/framework/cCommandLineArgs.h"
#include "programs/tapecatch/MainModule.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using tapecatch::Main;
using tapecatch::StartResult;
using tapecatchtest::FakeCollector;

struct Box {
    std::string text;
    std::string title;
    bool console = false;
};

// One host serves all runs of a test. Boxes pile up until the test clears them, and engine and
// shown keep the values of an earlier run unless a new run replaces them, so tests reset what they
// want to find empty.
class RecordingHost : public tapecatch::StartHost {
public:
    void messageBox(const std::string& text, const std::string& title, bool noUI) override {
        boxes.push_back({text, title, noUI});
    }
    std::shared_ptr<tapecatch::Collector> createCollector() override {
        engine = std::make_shared<FakeCollector>();
        // The engine doesn't exist until Main asks for it, so a test sets the flag on the host,
        // which passes it on here.
        engine->failStart = failStart;
        return engine;
    }
    void showWindow(const std::shared_ptr<tapecatch::fTapecatchUI>& form) override {
        shown = form;
        // The window is noted in the engine's own call list, which lets a test check its place
        // among the settings and the start.
        if (engine) engine->record("showWindow");
    }
    // Room for four whole windows side by side, and six in height below. The extra 100 leaves a
    // remainder, as on a real screen, that must not count as a further cell.
    int32_t screenWidth() const override { return 4 * tapecatch::fTapecatchUI::DesignWidth + 100; }
    int32_t screenHeight() const override { return 6 * tapecatch::fTapecatchUI::DesignHeight + 100; }
    // A fixed seed makes the random choices repeatable, and tests that need variety change it
    // between runs.
    uint32_t randomSeed() override { return seed; }
    std::string defaultOutputPath() const override { return "/data/tickfiles"; }

    std::vector<Box> boxes;
    std::shared_ptr<FakeCollector> engine;
    std::shared_ptr<tapecatch::fTapecatchUI> shown;
    uint32_t seed = 7;
    bool failStart = false;
};

const std::string kTooMany = "Attempting to collect data for more than 16 instruments";

class StartRoutineTest : public testsupport::ThreadStateTest {
protected:
    StartResult run(const std::string& commandLine) { return Main(commandLine, host); }

    // A symbols file in the test's own folder.
    std::string symbols(const std::vector<std::string>& lines, const std::string& name = "symbols.txt") {
        const auto path = folder / name;
        // Binary mode keeps the written "\r\n" as it is on every platform. Opening an existing
        // name empties that file, so a test that needs two files at once must give the second a
        // name of its own.
        std::ofstream out(path, std::ios::binary);
        for (const auto& l : lines)
            out << l << "\r\n";
        return path.string();
    }
    // Each line has eight fields, the last of them empty: n = 2 gives
    // "ES,ESM0,FUT,202706,GLOBEX,USD,0," and the same with ESM1. The running number makes the
    // order checkable.
    static std::vector<std::string> instrumentLines(int n) {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i)
            lines.push_back("ES,ESM" + std::to_string(i) + ",FUT,202706,GLOBEX,USD,0,");
        return lines;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : host.boxes)
            out.push_back(b.text);
        return out;
    }

    StartRoutineTest() {
        // The test's name is part of the path, so tests running at the same time in separate
        // processes don't share a folder.
        folder = std::filesystem::temp_directory_path() /
                 ("tapecatch-start-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~StartRoutineTest() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    RecordingHost host;
};

TEST_F(StartRoutineTest, UsageTextAndWhenItIsShown) {
    const std::string usage = "\r\ntapecatch [/symbs:filename] "
                              "\r\n              [/shortnames:symbolshortname[,symbolshortname]...]"
                              "\r\n              [/server:servername]"
                              "\r\n              [/port:portnumber]"
                              "\r\n              [/clientid:clientidnumber]"
                              "\r\n              [/outformat:formatname]"
                              "\r\n              [/outpath:path]"
                              "\r\n              [/noWriteBars  |  /nwb]"
                              "\r\n              [/noWriteTicks  |  /nwt]"
                              "\r\n              [/posn:offsetfromleft,offsetfromtop]"
                              "\r\n              [/noUI]";
    EXPECT_EQ(tapecatch::usageText(), usage);
    // A line without any switch is a refusal, even when it has plain words in it. Asking with /?
    // is a normal end, and it wins over the other switches around it.
    const struct {
        const char* line;
        int32_t status;
    } cases[] = {{"", tapecatch::ExitRefused},
                 {"symbols.txt another", tapecatch::ExitRefused},
                 {"/?", tapecatch::ExitNormal},
                 {"/server:h /? /port:1", tapecatch::ExitNormal}};
    for (const auto& c : cases) {
        host.boxes.clear();
        const StartResult r = run(c.line);
        EXPECT_EQ(r.exitStatus, c.status) << c.line;
        EXPECT_FALSE(r.running) << c.line;
        ASSERT_EQ(host.boxes.size(), 1u) << c.line;
        EXPECT_EQ(host.boxes[0].text, usage) << c.line;
        EXPECT_EQ(host.boxes[0].title, "Usage") << c.line;
        // The host is not reset in this loop, so a null engine also shows that none of the earlier
        // lines created one.
        EXPECT_EQ(host.engine, nullptr) << c.line;
    }
}

TEST_F(StartRoutineTest, SymbolsFileLinesBecomeInstrumentsInFileOrder) {
    // Fifteen lines here and the ES,ESZ7 line below make 16, exactly the limit. If a blank or
    // comment line were counted as well, the run would be refused.
    auto lines = instrumentLines(15);
    lines.insert(lines.begin() + 3, "");
    // Split at its commas this comment has eight parts, as many as an instrument line, so it must
    // be recognised by its slashes and not by its number of fields.
    lines.insert(lines.begin() + 5, "// a comment, with, commas, in, it, that, make, eight");
    // Blanks around the fields are dropped and the ninth and tenth fields are ignored.
    lines.push_back("  ES , ESZ7 ,  FUT,202712 , GLOBEX, USD , 1.5 , CALL ,ignored,too");
    lines.push_back("");
    lines.push_back("//NQ,NQM7,FUT,202706,GLOBEX,USD,0,");
    const StartResult r = run("/symbs:" + symbols(lines) + " /clientid:5");
    EXPECT_TRUE(r.running);
    // The text after << is evaluated only when the check fails, and then there is a first box to
    // read.
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    ASSERT_EQ(host.engine->instrumentsSet.size(), 16u);
    EXPECT_EQ(host.engine->instrumentsSet[0].localSymbol, "ESM0");
    EXPECT_EQ(host.engine->instrumentsSet[14].localSymbol, "ESM14");
    const tapecatch::InstrumentSpecifier last{"ES", "ESZ7", "FUT", "202712", "GLOBEX", "USD", 1.5, "CALL"};
    EXPECT_EQ(host.engine->instrumentsSet[15], last);

    // Only comments: no instruments.
    host.boxes.clear();
    run("/symbs:" + symbols({"// nothing", "", "//ES,ESM7,FUT,202706,GLOBEX,USD,0,"}, "comments.txt"));
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(host.engine->instrumentsSet.empty());
    // Index 1 follows the short names, which are handed over first even when there are none.
    EXPECT_EQ(host.engine->calls.at(1), "instruments 0");
}

TEST_F(StartRoutineTest, MoreThanSixteenInstrumentsAreRefusedWhateverTheFlags) {
    const std::string ten = symbols(instrumentLines(10));
    const std::string seventeen = symbols(instrumentLines(17), "seventeen.txt");
    // The limit applies to file and short names together: 10 + 7 = 17 is refused, 10 + 6 = 16 is
    // accepted, and 17 short names are refused without any file.
    const struct {
        std::string line;
        bool refused;
    } cases[] = {
        {"/symbs:" + seventeen, true},
        {"/symbs:" + seventeen + " /noUI", true},
        {"/symbs:" + ten + " /shortnames:A,B,C,D,E,F,G", true},
        {"/symbs:" + ten + " /shortnames:A,B,C,D,E,F", false},
        {"/shortnames:A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q", true},
    };
    for (const auto& c : cases) {
        host.boxes.clear();
        // Without this the engine of an earlier accepted line would still be there, and the null
        // check below would fail for the wrong reason.
        host.engine.reset();
        const StartResult r = run(c.line);
        if (!c.refused) {
            EXPECT_TRUE(r.running) << c.line;
            EXPECT_TRUE(host.boxes.empty()) << c.line;
            ASSERT_NE(host.engine, nullptr) << c.line;
            EXPECT_EQ(host.engine->shortNamesSet.size(), 6u);
            continue;
        }
        EXPECT_EQ(r.exitStatus, tapecatch::ExitRefused) << c.line;
        EXPECT_EQ(host.engine, nullptr) << c.line;
        ASSERT_FALSE(host.boxes.empty()) << c.line;
        // Just the first box is compared, because a refusal under /noUI can show the usage in a
        // second one.
        EXPECT_EQ(host.boxes[0].text, kTooMany) << c.line;
        EXPECT_EQ(host.boxes[0].title, tapecatch::ProgramTitle) << c.line;
    }
}

// A bad symbols file goes to the error report of stage 300, which names the file and the line.
TEST_F(StartRoutineTest, BadSymbolsFilesGiveTheErrorReport) {
    // A line of blanks is not an empty line: it isn't skipped, and it fails for lack of fields. An
    // empty line, as in the next file, is passed over.
    const std::string blanks = symbols({"ES,ESM7,FUT,202706,GLOBEX,USD,0,", "      "}, "blanks.txt");
    const std::string seven = symbols({"", "ES,ESM7,FUT,202706,GLOBEX,USD,x,"}, "seven.txt");
    const std::string missing = (folder / "missing.txt").string();
    const struct {
        std::string file;
        std::string text;
    } cases[] = {
        {blanks,
         "Error 9: Subscript out of range\r\nAt Marrowind.MainModule::Main.300\r\nSymbols file " + blanks + ", line 2"},
        {seven, "Error 13: Type mismatch\r\nAt Marrowind.MainModule::Main.300\r\nSymbols file " + seven + ", line 2"},
        {missing, "Error 53: File not found\r\nAt Marrowind.MainModule::Main.300\r\nSymbols file " + missing},
    };
    for (const auto& c : cases) {
        host.boxes.clear();
        // Both variants must give the same single box. Only its console flag differs, and the
        // check below derives it from whether the suffix is empty.
        for (const char* noUI : {"", " /noUI"}) {
            host.boxes.clear();
            const StartResult r = run("/symbs:" + c.file + noUI);
            EXPECT_EQ(r.exitStatus, tapecatch::ExitErrorReport) << c.file;
            EXPECT_FALSE(r.running);
            // The file is read before the engine is created, so a bad one leaves none behind.
            EXPECT_EQ(host.engine, nullptr);
            ASSERT_EQ(host.boxes.size(), 1u) << c.file;
            EXPECT_EQ(host.boxes[0].text, c.text);
            EXPECT_EQ(host.boxes[0].title, "Error");
            EXPECT_EQ(host.boxes[0].console, *noUI != 0);
        }
    }
}

TEST_F(StartRoutineTest, ShortNamesLoseTheirQuotesAndBlanks) {
    run("/shortnames:ES,\"NQ\",YM\"\" /clientid:1");
    ASSERT_NE(host.engine, nullptr);
    EXPECT_EQ(host.engine->shortNamesSet, (std::vector<std::string>{"ES", "NQ", "YM"}));
    // The outer quotes hold the value together across its blanks. Blanks around a name go, those
    // inside it stay, so the last name comes out as "Z N".
    run("/shortnames:\"ES, NQ ,\"\"Z N\"\" \"");
    EXPECT_EQ(host.engine->shortNamesSet, (std::vector<std::string>{"ES", "NQ", "Z N"}));
}

TEST_F(StartRoutineTest, RefusedSettingsShowTheirMessageAndCreateNoEngine) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"/clientid:x", "Error - clientid  x is not numeric"},
        {"/port:p", "Error - port  p is not numeric"},
        {"/posn:2", "Error - posn value must be 'n,m'"},
        {"/posn:a,1", "Error - offset from left is not numeric"},
        {"/posn:1,b", "Error - offset from top is not numeric"},
        {"/posn:1,2,3", "Error - offset from top is not numeric"},
    };
    for (const auto& c : cases) {
        host.boxes.clear();
        host.engine.reset();
        const StartResult r = run(std::string("/server:h ") + c.line);
        EXPECT_EQ(r.exitStatus, tapecatch::ExitRefused) << c.line;
        EXPECT_FALSE(r.running) << c.line;
        ASSERT_EQ(host.boxes.size(), 1u) << c.line;
        EXPECT_EQ(host.boxes[0].text, c.message);
        EXPECT_FALSE(host.boxes[0].console);
        EXPECT_EQ(host.shown, nullptr);
        // The position is read once the engine exists, and the engine is never started.
        if (host.engine) {
            // This is the last setting before the window and the start, so finding it at the end
            // shows that neither showWindow nor startCollection was recorded.
            EXPECT_EQ(host.engine->calls.back(), "outputFormat Korvane V4") << c.line;
        }
    }
    // Without a window the message goes to standard error, the usage after it.
    host.boxes.clear();
    const StartResult r = run("/clientid:x /noUI");
    EXPECT_EQ(r.exitStatus, tapecatch::ExitRefused);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].text, "Error - clientid  x is not numeric");
    EXPECT_TRUE(host.boxes[0].console);
    EXPECT_EQ(host.boxes[1].text, tapecatch::usageText());
    EXPECT_TRUE(host.boxes[1].console);
    // posn is not read without a window.
    host.boxes.clear();
    // The same value was refused above, where a window was to be placed.
    EXPECT_TRUE(run("/posn:2 /noUI").running);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(StartRoutineTest, TheEngineGetsItsSettingsInOrderThenTheWindowThenTheStart) {
    const std::string file = symbols(instrumentLines(2));
    // The client id loses its fraction, 42.5 becoming 42. The lower-case /nowriteticks also shows
    // that the case of a switch doesn't matter, as the usage spells it differently.
    run("/symbs:" + file +
        " /shortnames:NQ /server:10.0.0.2 /port:7497 /clientid:42.5 /nwb /nowriteticks "
        "/outpath:/tmp/out /outformat:\"Korvane SQLDB\"");
    ASSERT_NE(host.engine, nullptr);
    // The window comes before the start, so it is already there when the engine begins or fails to
    // begin. The comparison covers the whole list, so an additional call would fail it too.
    EXPECT_EQ(host.engine->calls,
              (std::vector<std::string>{"shortNames 1", "instruments 2", "server 10.0.0.2", "port 7497", "clientId 42",
                                        "writeBars false", "writeTicks false", "outputPath /tmp/out",
                                        "outputFormat Korvane SQLDB", "showWindow", "startCollection"}));
    ASSERT_NE(host.shown, nullptr);
    EXPECT_EQ(host.shown->tapecatch(), host.engine);

    // The run swaps the short and long forms of the two write switches and leaves the rest to the
    // defaults: an empty server, port 7496, the host's output path. Without a window there is no
    // showWindow entry.
    run("/noUI /clientid:3 /nowritebars /nwt");
    EXPECT_EQ(host.engine->calls,
              (std::vector<std::string>{"shortNames 0", "instruments 0", "server ", "port 7496", "clientId 3",
                                        "writeBars false", "writeTicks false", "outputPath /data/tickfiles",
                                        "outputFormat Korvane V4", "startCollection"}));
    run("/server:h /clientid:3");
    EXPECT_EQ(host.engine->calls.at(5), "writeBars true");
    EXPECT_EQ(host.engine->calls.at(6), "writeTicks true");
}

TEST_F(StartRoutineTest, WithoutAClientIdEachStartDrawsANewOne) {
    std::set<std::string> ids;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        host.seed = seed;
        run("/server:h /noUI");
        // Read as a 64-bit number, so that an id above the 32-bit range reaches the comparison
        // below instead of making the conversion throw.
        const int64_t id = std::stoll(host.engine->clientIdSet);
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 2147483647);
        ids.insert(host.engine->clientIdSet);
    }
    // Twenty seeds must give twenty different ids. The seeds are fixed, so the result doesn't vary
    // from one run to the next.
    EXPECT_EQ(ids.size(), 20u);
}

TEST_F(StartRoutineTest, TheWindowGoesToTheCellItIsToldOrToARandomOne) {
    run("/server:h /posn:2,1");
    ASSERT_NE(host.shown, nullptr);
    // The position counts in window sizes, not in pixels: 2,1 means two widths from the left and
    // one height from the top.
    EXPECT_EQ(host.shown->Left(), 2 * host.shown->Width());
    EXPECT_EQ(host.shown->Top(), host.shown->Height());
    run("/server:h /posn:1.5,0");
    // Fractions of a cell are allowed: 1.5 widths is written as 3 * width / 2 to stay in whole
    // numbers.
    EXPECT_EQ(host.shown->Left(), 3 * host.shown->Width() / 2);

    // Left and top each take a draw of their own: their cells are not tied to one number. One number for
    // both would put every window on the diagonal, at most 4 + 6 - 1 cells of the 4 x 6.
    std::set<std::pair<int32_t, int32_t>> cells;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        host.seed = seed;
        run("/server:h /clientid:1");
        // Whole-number division turns the position back into a cell. A window placed in the spare
        // 100 at the edge would give column 4 or row 6 and fail the bounds below.
        const int32_t column = host.shown->Left() / host.shown->Width();
        const int32_t row = host.shown->Top() / host.shown->Height();
        EXPECT_GE(column, 0);
        EXPECT_LT(column, 4);
        EXPECT_GE(row, 0);
        EXPECT_LT(row, 6);
        cells.insert({column, row});
    }
    // More than 20 of the 24 cells must turn up in 300 draws, well above the 9 that a single
    // shared number could reach.
    EXPECT_GT(cells.size(), 20u);
}

TEST_F(StartRoutineTest, AFailingStartIsReportedAtStage1200AndTheWindowStays) {
    host.failStart = true;
    StartResult r = run("/server:h");
    // The window was shown before the start failed, so the program keeps running with a normal
    // status and the user can still see it.
    EXPECT_TRUE(r.running);
    EXPECT_EQ(r.exitStatus, tapecatch::ExitNormal);
    EXPECT_NE(host.shown, nullptr);
    ASSERT_EQ(host.boxes.size(), 1u);
    // The number, the text and the source all come from the error the fake engine throws. The
    // routine puts its own stage between the text and the source.
    EXPECT_EQ(host.boxes[0].text, "Error -2147221501: No route to host\r\nAt Marrowind.MainModule::Main.1200\r\n"
                                  "KvTapecatch.Tapecatch::startCollection");
    EXPECT_EQ(host.boxes[0].title, "Error");

    // Without a window nothing runs on: the program ends with the error report's status.
    host.boxes.clear();
    r = run("/server:h /noUI");
    EXPECT_FALSE(r.running);
    EXPECT_EQ(r.exitStatus, tapecatch::ExitErrorReport);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes[0].console);
}

// The program's arguments as the shell hands them over come back through the parser unchanged.
TEST_F(StartRoutineTest, ArgumentsWithBlanksAndQuotesSurviveTheCommandLine) {
    // The blanks in two of the arguments must not split them, and the quotes in the short names
    // belong to the value and must not be taken for the ones that protect it.
    const std::vector<std::string> args = {"/symbs:/tmp/my symbols.txt", "/outformat:Korvane SQLDB", "/clientid:5",
                                           "/shortnames:\"ES\",NQ", "/noUI"};
    scaffa::cCommandLineArgs clp;
    clp.CommandLine(tapecatch::commandLineFrom(args));
    clp.Separator(" ");
    clp.GetArgs();
    // Five arguments have to give five switches. With the blank as separator, an unprotected path
    // would fall apart at "my symbols.txt".
    EXPECT_EQ(clp.NumberOfSwitches(), 5);
    EXPECT_EQ(clp.SwitchValue("symbs"), "/tmp/my symbols.txt");
    EXPECT_EQ(clp.SwitchValue("outformat"), "Korvane SQLDB");
    // The parser leaves these quotes in place. It is the start routine that removes them from the
    // names.
    EXPECT_EQ(clp.SwitchValue("shortnames"), "\"ES\",NQ");
    EXPECT_TRUE(clp.Switch("noui"));
}

} // namespace
