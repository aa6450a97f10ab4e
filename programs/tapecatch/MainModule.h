// The collector program's start routine: reads the command line and the symbols file, configures the engine,
// places and shows the window, and starts the collection. What it needs of its surroundings (message boxes,
// the engine, the window's view, the screen, a random seed) comes through a StartHost, so that it runs
// the same in the program and in a test. User-interface thread only.
#pragma once
#include "programs/tapecatch/Collector.h"
#include "programs/tapecatch/fTapecatchUI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tapecatch {

inline constexpr int32_t MaxInstruments = 16;
inline constexpr int32_t DefaultPort = 7496;
inline constexpr const char* DefaultOutputFormat = "Korvane V4";
inline constexpr const char* ProgramTitle = "Tapecatch";

// Exit statuses of the program.
enum ExitStatus : int32_t {
    ExitNormal = 0,
    ExitErrorReport = 1,
    ExitRefused = 2,
};

class StartHost {
public:
    virtual ~StartHost() = default;
    // A message box with an OK button; with noUI its text goes to standard error instead.
    virtual void messageBox(const std::string& text, const std::string& title, bool noUI) = 0;
    virtual std::shared_ptr<Collector> createCollector() = 0;
    // Makes the window's view over the form, at the form's place, and shows it.
    virtual void showWindow(const std::shared_ptr<fTapecatchUI>& form) = 0;
    // The screen's size in twips.
    virtual int32_t screenWidth() const = 0;
    virtual int32_t screenHeight() const = 0;
    // The seed of the routine's one random generator (the client id and the window's place).
    virtual uint32_t randomSeed() = 0;
    // The folder recordings go to when the command line names none.
    virtual std::string defaultOutputPath() const = 0;
};

struct StartResult {
    // What the program ends with when nothing runs on, or once what runs has finished.
    int32_t exitStatus = ExitNormal;
    // A window is open, or the engine collects without one: the program runs on.
    bool running = false;
    bool noUI = false;
    int32_t stage = 0;
    std::shared_ptr<Collector> engine;
    // The window's form; without a window, the form that turns the engine's events into log lines.
    std::shared_ptr<fTapecatchUI> form;
};

// The usage text, beginning with CR LF, its lines joined by CR LF.
std::string usageText();

// Runs the start routine over a command line of switches separated by blanks.
StartResult Main(std::string_view commandLine, StartHost& host);

// One command line from a program's arguments (without the program's name), for Main: arguments joined by
// blanks, one that holds a blank or a quote put in quotes (after the colon of a switch), its quotes doubled.
std::string commandLineFrom(const std::vector<std::string>& arguments);

// The instruments of a symbols file, in file order. Raises 53 for a file that cannot be opened, 9 for a line
// with fewer than eight fields and 13 for a seventh field that is not a number, naming the file and line in
// the error's source. More than MaxInstruments instrument lines: tooMany is set and reading stops.
std::vector<InstrumentSpecifier> readSymbolsFile(const std::string& path, bool& tooMany);

} // namespace tapecatch
