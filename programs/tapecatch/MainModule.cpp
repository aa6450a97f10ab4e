/*
 * Turns one command line into a configured engine, its form and a started collection, and reports
 * the outcome as a StartResult. Main reads the switches and the symbols file first, makes the
 * engine once those settings have passed, then the form and, unless noUI is given, the window, and
 * starts collecting last. A stage number is advanced before each step, so that a refusal or an
 * error report tells how far the routine came. Settings it rejects itself leave through refuse,
 * while thrown errors end in Main's handlers. commandLineFrom prepares the text that Main parses
 * again.
 */
#include "programs/tapecatch/MainModule.h"

#include "dataobjects/framework/cCommandLineArgs.h"
#include "platform/Error.h"
#include "platform/Variant.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace tapecatch {

namespace {

constexpr const char* kCrLf = "\r\n";
// The limit is written out in the text, so it has to change together with MaxInstruments.
constexpr const char* kTooMany = "Attempting to collect data for more than 16 instruments";

// Strips spaces only; tabs stay. For two blanks, ES and one blank, first is 2 and the last
// non-blank is 3, so two characters are taken. Text of blanks alone gives an empty string.
std::string trimBlanks(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Keeps empty pieces, so n commas give n + 1 pieces: a,,b gives three, and empty text gives one
// empty piece. Quotes have no effect on the split.
std::vector<std::string> splitAtCommas(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(',', start);
        if (at == std::string_view::npos) break;
        out.emplace_back(s.substr(start, at - start));
        start = at + 1;
    }
    out.emplace_back(s.substr(start));
    return out;
}

bool isNumeric(const std::string& text) {
    return platform::IsNumeric(platform::Variant(text));
}

// Single precision, as the window's position is kept; a value beyond its range overflows (6).
float toSingle(const std::string& text) {
    const double d = platform::CDbl(platform::Variant(text));
    // Tested before the cast, because converting a double beyond the range of float is undefined
    // behaviour. The first half catches infinities and NaN.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX))
        platform::raiseRuntimeError(platform::vberr::Overflow);
    return static_cast<float>(d);
}

// Ends the routine with a refused setting: the message (then, without a window, the usage).
StartResult refuse(StartHost& host, const std::string& message, bool noUI, int32_t stage) {
    host.messageBox(message, ProgramTitle, noUI);
    if (noUI) host.messageBox(usageText(), "Usage", noUI);
    // A fresh result, so running stays false and the engine and form pointers stay empty, even
    // when Main had already made an engine.
    StartResult r;
    r.exitStatus = ExitRefused;
    r.noUI = noUI;
    r.stage = stage;
    return r;
}

std::string errorReport(int32_t number, const std::string& description, const std::string& source, int32_t stage) {
    std::string text = "Error " + std::to_string(number) + ": " + description + kCrLf +
                       "At Marrowind.MainModule::Main." + std::to_string(stage);
    if (!source.empty()) text += kCrLf + source;
    return text;
}

} // namespace

std::string usageText() {
    static const char* const lines[] = {
        "tapecatch [/symbs:filename] ",
        "              [/shortnames:symbolshortname[,symbolshortname]...]",
        "              [/server:servername]",
        "              [/port:portnumber]",
        "              [/clientid:clientidnumber]",
        "              [/outformat:formatname]",
        "              [/outpath:path]",
        "              [/noWriteBars  |  /nwb]",
        "              [/noWriteTicks  |  /nwt]",
        "              [/posn:offsetfromleft,offsetfromtop]",
        "              [/noUI]",
    };
    std::string text;
    for (const char* line : lines) {
        text += kCrLf;
        text += line;
    }
    return text;
}

std::vector<InstrumentSpecifier> readSymbolsFile(const std::string& path, bool& tooMany) {
    tooMany = false;
    // Opened as binary so that line ends arrive unchanged everywhere; the CR of a CR LF pair is
    // removed below.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::Error(53, "Symbols file " + path, "File not found");
    std::vector<InstrumentSpecifier> out;
    std::string line;
    int32_t lineNumber = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines too, so the number in an error matches what an editor shows.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The comment mark counts only in the first two columns. A line of blanks is not empty
        // here: it splits into one field and raises 9.
        if (line.empty() || line.compare(0, 2, "//") == 0) continue;
        // Checked before the line is parsed, so a seventeenth instrument line sets tooMany even if
        // it is malformed, while empty lines and comments after the sixteenth do no harm.
        if (out.size() >= static_cast<size_t>(MaxInstruments)) {
            tooMany = true;
            return out;
        }
        const std::string where = "Symbols file " + path + ", line " + std::to_string(lineNumber);
        const std::vector<std::string> fields = splitAtCommas(line);
        // Fields after the eighth are ignored.
        if (fields.size() < 8)
            throw platform::Error(platform::vberr::SubscriptOutOfRange, where, "Subscript out of range");
        InstrumentSpecifier spec;
        spec.symbol = trimBlanks(fields[0]);
        spec.localSymbol = trimBlanks(fields[1]);
        spec.secType = trimBlanks(fields[2]);
        spec.expiry = trimBlanks(fields[3]);
        spec.exchange = trimBlanks(fields[4]);
        spec.currencyCode = trimBlanks(fields[5]);
        const std::string strike = trimBlanks(fields[6]);
        if (!isNumeric(strike)) throw platform::Error(platform::vberr::TypeMismatch, where, "Type mismatch");
        spec.strike = platform::CDbl(platform::Variant(strike));
        spec.right = trimBlanks(fields[7]);
        out.push_back(std::move(spec));
    }
    return out;
}

std::string commandLineFrom(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& arg : arguments) {
        if (!line.empty()) line += ' ';
        // Plain arguments go in unchanged. An empty one adds at most a separating blank, so it
        // does not survive as an argument.
        if (arg.find_first_of(" \"") == std::string::npos) {
            line += arg;
            continue;
        }
        size_t quoteAt = 0;
        // Finds where the opening quote goes. In /outpath:my data the colon is at 8, so quoteAt is
        // 9 and the result is /outpath:"my data". Text that does not begin like a switch, or has
        // no colon, is quoted from its first character.
        if (arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-')) {
            const size_t colon = arg.find(':');
            if (colon != std::string::npos) quoteAt = colon + 1;
        }
        line.append(arg, 0, quoteAt);
        line += '"';
        for (size_t i = quoteAt; i < arg.size(); ++i) {
            if (arg[i] == '"') line += '"';
            line += arg[i];
        }
        line += '"';
    }
    return line;
}

StartResult Main(std::string_view commandLine, StartHost& host) {
    StartResult result;
    // Declared outside the try, as are noUI and console, so that the handlers at the end can still
    // read them.
    int32_t stage = 0;
    bool noUI = false;
    bool console = false; // the texts go to standard error
    try {
        scaffa::cCommandLineArgs clp;
        clp.CommandLine(commandLine);
        clp.Separator(" ");
        clp.GetArgs();
        // Where the texts go is known from the start; the flag itself is taken at its stage.
        console = clp.Switch("noUI");

        stage = 100;
        // Both cases show the usage, but only asking for it with ? counts as a normal end; an
        // empty command line is refused.
        if (clp.NumberOfSwitches() == 0 || clp.Switch("?")) {
            host.messageBox(usageText(), "Usage", console);
            result.exitStatus = clp.Switch("?") ? ExitNormal : ExitRefused;
            result.noUI = console;
            return result;
        }

        stage = 200;
        noUI = clp.Switch("noUI");
        result.noUI = noUI;

        stage = 300;
        std::vector<InstrumentSpecifier> instruments;
        if (clp.Switch("symbs")) {
            bool tooMany = false;
            instruments = readSymbolsFile(clp.SwitchValue("symbs"), tooMany);
            if (tooMany) return refuse(host, kTooMany, noUI, stage);
        }

        stage = 400;
        std::vector<std::string> shortNames;
        if (clp.Switch("shortnames")) {
            const std::string value = clp.SwitchValue("shortnames");
            // Without this test an empty value would yield one empty short name, which would count
            // towards the limit.
            if (!value.empty()) {
                for (std::string piece : splitAtCommas(value)) {
                    std::erase(piece, '"');
                    shortNames.push_back(trimBlanks(piece));
                }
            }
            // The limit covers both sources together: 10 instruments from the file and 6 short
            // names pass, 7 are refused. Without short names the check in readSymbolsFile is
            // enough.
            if (shortNames.size() + instruments.size() > static_cast<size_t>(MaxInstruments))
                return refuse(host, kTooMany, noUI, stage);
        }

        // One generator for the routine, seeded once: the client id and both offsets of the window each
        // take a draw of their own.
        std::mt19937 generator(host.randomSeed());
        std::uniform_real_distribution<double> uniform(0.0, 1.0);

        stage = 500;
        const std::string server = clp.SwitchValue("server");
        int32_t clientId = 0;
        if (clp.Switch("clientid")) {
            const std::string value = clp.SwitchValue("clientid");
            if (!isNumeric(value)) return refuse(host, "Error - clientid  " + value + " is not numeric", noUI, stage);
            clientId = platform::CLng(platform::Variant(value));
        } else {
            // The draw is below 1, so the rounded product stays within int32_t and the cast is in
            // range. A draw of 0.5 gives 1073741824.
            clientId = static_cast<int32_t>(std::nearbyint(uniform(generator) * 2147483647.0));
        }

        stage = 600;
        const bool noWriteBars = clp.Switch("nwb") || clp.Switch("nowritebars");
        stage = 700;
        const bool noWriteTicks = clp.Switch("nwt") || clp.Switch("nowriteticks");
        stage = 800;
        const std::string outputPath = clp.Switch("outpath") ? clp.SwitchValue("outpath") : std::string();
        stage = 900;
        const std::string outputFormat = clp.Switch("outformat") ? clp.SwitchValue("outformat") : std::string();

        stage = 1000;
        int32_t port = DefaultPort;
        if (clp.Switch("port")) {
            const std::string value = clp.SwitchValue("port");
            if (!isNumeric(value)) return refuse(host, "Error - port  " + value + " is not numeric", noUI, stage);
            port = platform::CLng(platform::Variant(value));
        }

        stage = 1100;
        // The engine is made only after the settings above have been accepted, so a refusal up to
        // this point leaves none behind. Only posn is checked later.
        auto engine = host.createCollector();
        result.engine = engine;
        engine->shortNames(shortNames);
        engine->instruments(instruments);
        engine->server(server);
        engine->port(port);
        engine->clientId(std::to_string(clientId));
        engine->writeBars(!noWriteBars);
        engine->writeTicks(!noWriteTicks);
        // A missing switch and one with an empty value both arrive as an empty string, so both
        // take the default; the same goes for the format.
        engine->outputPath(outputPath.empty() ? host.defaultOutputPath() : outputPath);
        engine->outputFormat(outputFormat.empty() ? std::string(DefaultOutputFormat) : outputFormat);

        stage = 1200;
        auto form = fTapecatchUI::create();
        // The form is made even without a window and gets the engine before the collection starts,
        // so that it is in place for the events of the start.
        form->tapecatch(engine);
        result.form = form;
        if (!noUI) {
            float left = 0;
            float top = 0;
            if (clp.Switch("posn")) {
                const std::string value = clp.SwitchValue("posn");
                const size_t comma = value.find(',');
                if (comma == std::string::npos) {
                    result.form.reset();
                    return refuse(host, "Error - posn value must be 'n,m'", noUI, stage);
                }
                const std::string leftText = value.substr(0, comma);
                // Only the first comma divides the value; with 1,2,3 the top text is 2,3 and faces
                // the numeric test as a whole.
                const std::string topText = value.substr(comma + 1);
                if (!isNumeric(leftText)) {
                    result.form.reset();
                    return refuse(host, "Error - offset from left is not numeric", noUI, stage);
                }
                if (!isNumeric(topText)) {
                    result.form.reset();
                    return refuse(host, "Error - offset from top is not numeric", noUI, stage);
                }
                left = toSingle(leftText);
                top = toSingle(topText);
            } else {
                // Divides the screen into cells the size of the form and draws one. With a screen
                // 15360 twips wide and a form of 4000 there are 3 columns, and a draw of 0.7 gives
                // floor(2.1) = 2. A screen narrower than the form has 0 columns, which gives
                // offset 0.
                const int32_t columns = host.screenWidth() / form->Width();
                left = std::floor(static_cast<float>(columns) * static_cast<float>(uniform(generator)));
                const int32_t rows = host.screenHeight() / form->Height();
                top = std::floor(static_cast<float>(rows) * static_cast<float>(uniform(generator)));
            }
            // Offsets count form widths and heights, not twips: with a form of 4000 by 3000,
            // /posn:1,2 places it at 4000, 6000. The product is formed in double so that its range
            // can be tested before it is narrowed.
            const double leftTwips = static_cast<double>(left) * form->Width();
            const double topTwips = static_cast<double>(top) * form->Height();
            if (std::fabs(leftTwips) > INT32_MAX || std::fabs(topTwips) > INT32_MAX)
                platform::raiseRuntimeError(platform::vberr::Overflow);
            form->Move(static_cast<int32_t>(std::lround(leftTwips)), static_cast<int32_t>(std::lround(topTwips)));
            host.showWindow(form);
        }
        // Set before the start is tried: if the start fails, an open window keeps the program
        // running, while without a window the handlers below take it back.
        result.running = true;
        result.stage = stage;

        // A failed start has its own handlers because the engine and form must still reach the
        // caller in result; the outer handlers return neither.
        try {
            engine->startCollection();
        } catch (const platform::Error& e) {
            host.messageBox(errorReport(e.number(), e.description(), e.source(), stage), "Error", noUI);
            if (noUI) {
                result.running = false;
                result.exitStatus = ExitErrorReport;
            }
        } catch (const std::exception& e) {
            host.messageBox(errorReport(0, e.what(), {}, stage), "Error", noUI);
            if (noUI) {
                result.running = false;
                result.exitStatus = ExitErrorReport;
            }
        }
        return result;
    } catch (const platform::Error& e) {
        host.messageBox(errorReport(e.number(), e.description(), e.source(), stage), "Error", console);
    } catch (const std::exception& e) {
        host.messageBox(errorReport(0, e.what(), {}, stage), "Error", console);
    }
    // Built anew so that an engine or form already stored in result is not handed out. Its noUI is
    // still false if the error came before stage 200, whatever the command line said.
    StartResult failed;
    failed.exitStatus = ExitErrorReport;
    failed.noUI = noUI;
    failed.stage = stage;
    return failed;
}

} // namespace tapecatch
