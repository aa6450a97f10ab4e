/*
 * Checks how a command line is divided into plain arguments and switches, and how the result is
 * then queried. Splitting happens in GetArgs, so the helper sets the line and the separator before
 * calling it. One parameterised test runs a table of lines through the helper, and the plain tests
 * cover lookups, reuse of one object and the limit on the counts.
 */
#include "dataobjects/framework/cCommandLineArgs.h"

#include "testing/ErrorAssertions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scaffa::cCommandLineArgs;
using scaffa::SwitchEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

cCommandLineArgs parsed(const std::string& line, const std::string& separator = " ") {
    cCommandLineArgs a;
    a.CommandLine(line);
    a.Separator(separator);
    a.GetArgs();
    return a;
}

struct Case {
    const char* line;
    const char* separator;
    std::vector<std::string> args;
    std::vector<SwitchEntry> switches;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case is shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << "<" << c.line << "> sep <" << c.separator << ">";
}

class CommandLineArgsSplit : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineArgsSplit, GivesTheArgumentsAndSwitchesInOrder) {
    const Case& c = GetParam();
    const cCommandLineArgs a = parsed(c.line, c.separator);
    EXPECT_EQ(a.Args(), c.args);
    EXPECT_EQ(a.Switches(), c.switches);
    // The expected sizes are narrowed to int16_t, whose largest value, 32767, is also the largest
    // count GetArgs accepts.
    EXPECT_EQ(a.NumberOfArgs(), static_cast<int16_t>(c.args.size()));
    EXPECT_EQ(a.NumberOfSwitches(), static_cast<int16_t>(c.switches.size()));
}

// A quote opens a run only at the start of a token or right after a switch's first colon: in
// /a:b"c d the quote is ordinary text, so the blank still splits and d is an argument. A run that
// is never closed is dropped with all that follows it, but tokens before it stay. A lone / or - is
// an argument, while a quoted "/" is a switch with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineArgsSplit,
    ::testing::Values(
        Case{"a b c", " ", {"a", "b", "c"}, {}}, Case{"   a   b  ", " ", {"a", "b"}, {}}, Case{"", " ", {}, {}},
        Case{"    ", " ", {}, {}}, Case{R"("abc def" x)", " ", {"abc def", "x"}, {}},
        Case{R"("a  b")", " ", {"a  b"}, {}}, Case{R"("say ""hi"" now")", " ", {R"(say "hi" now)"}, {}},
        Case{R"(/outpath:"C:\My Files\x" y)", " ", {"y"}, {{"OUTPATH", R"(C:\My Files\x)"}}},
        Case{R"(/name:"value")", " ", {}, {{"NAME", "value"}}}, Case{R"("/x y")", " ", {}, {{"X Y", ""}}},
        Case{R"("/")", " ", {}, {{"", ""}}}, Case{"- / -x /x", " ", {"-", "/"}, {{"X", ""}, {"X", ""}}},
        Case{"/Run /from:17 -To:2 /x:a:b", " ", {}, {{"RUN", ""}, {"FROM", "17"}, {"TO", "2"}, {"X", "a:b"}}},
        Case{"/:", " ", {}, {{"", ""}}}, Case{R"(/a:b"c d)", " ", {"d"}, {{"A", R"(b"c)"}}},
        Case{R"("unterminated x y)", " ", {}, {}}, Case{R"(a "unterminated x y)", " ", {"a"}, {}},
        // A token that is only a quote opens a run whose text begins with the separator.
        Case{R"(" abc" d)", " ", {" abc", "d"}, {}}, Case{R"(/x:" v" w)", " ", {"w"}, {{"X", " v"}}},
        // Without a separator the whole line is one token.
        Case{"a b c", "", {"a b c"}, {}}, Case{"/out:C:\\My Files\\x", "", {}, {{"OUT", "C:\\My Files\\x"}}},
        Case{R"("a b")", "", {"a b"}, {}}, Case{R"("a b" c)", "", {}, {}}));

TEST(CommandLineArgs, QueriesMatchNamesInAnyCaseAndNeverFail) {
    const cCommandLineArgs a = parsed("/Run /from:17 /FROM:18 /v:MiXed pos");
    EXPECT_TRUE(a.Switch("run"));
    EXPECT_TRUE(a.Switch("Run"));
    EXPECT_TRUE(a.Switch("RUN"));
    EXPECT_FALSE(a.Switch("ru"));
    // FROM occurs twice, with 17 and 18, and the lookup returns the first. Both entries stay in
    // the switch list.
    EXPECT_EQ(a.SwitchValue("from"), "17");
    EXPECT_EQ(a.SwitchValue("V"), "MiXed");
    EXPECT_EQ(a.SwitchValue("absent"), "");
    EXPECT_EQ(a.Arg(0), "pos");
    EXPECT_EQ(a.Arg(1), "");
    EXPECT_EQ(a.Arg(-1), "");

    const cCommandLineArgs b = parsed("a b");
    EXPECT_EQ(b.Arg(5), "");
    EXPECT_EQ(b.NumberOfSwitches(), 0);
}

TEST(CommandLineArgs, SettingTheLineEmptiesTheListsAndParsingAgainGivesTheSame) {
    cCommandLineArgs a = parsed(R"(/x:"1 2" a)");
    // The helper has already parsed once, so a second run that appended instead of rebuilding
    // would give two of each entry.
    a.GetArgs();
    EXPECT_THAT(a.Args(), ElementsAre("a"));
    EXPECT_THAT(a.Switches(), ElementsAre(SwitchEntry{"X", "1 2"}));

    a.CommandLine("  b  ");
    EXPECT_THAT(a.Args(), IsEmpty());
    EXPECT_THAT(a.Switches(), IsEmpty());
    a.GetArgs();
    EXPECT_THAT(a.Args(), ElementsAre("b"));
}

// The blank after the last item adds no empty argument, so the line holds exactly n tokens.
std::string repeated(const std::string& item, int n) {
    std::string line;
    for (int i = 0; i < n; ++i)
        line += item + " ";
    return line;
}

TEST(CommandLineArgs, MoreThan32767ArgumentsOrSwitchesOverflow) {
    for (const std::string item : {"a", "/s"}) {
        SCOPED_TRACE(item);
        const cCommandLineArgs full = parsed(repeated(item, 32767));
        EXPECT_EQ(full.NumberOfArgs() + full.NumberOfSwitches(), 32767);

        // Built step by step because the object must still be there after GetArgs throws, to show
        // that no partial lists remain.
        cCommandLineArgs a;
        a.CommandLine(repeated(item, 32768));
        a.Separator(" ");
        testsupport::expectError([&] { a.GetArgs(); }, platform::vberr::Overflow, "Scaffa.cCommandLineArgs::GetArgs",
                                 "Overflow");
        EXPECT_EQ(a.NumberOfArgs(), 0);
        EXPECT_EQ(a.NumberOfSwitches(), 0);
    }
}

} // namespace
