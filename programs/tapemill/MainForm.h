// Tapemill's one window as its logic sees it: the tick-data conversion program. It registers the five
// providers with a root object of its own, reads the command line, converts the chosen tick files (or the
// tick data of one contract over a range or a number of sessions) through the replay controller at full
// speed into another tick-file format, with bars if wanted, and keeps a log. The fields are models without
// Qt; MainWindow mirrors them. Message boxes go to the environment's message sink, the end of the program
// (with its exit status) through Ended. User-interface thread only.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "programs/tapemill/Environment.h"
#include "ui/common/FieldModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chronel {
class IntervalTimer;
}
namespace korvane {
class Contract;
class Contracts;
class KorvaneAPI;
class Tapemill;
class Ticker;
struct NotificationEvent;
} // namespace korvane
namespace scaffa {
class cCommandLineArgs;
}
namespace velmora {
struct ErrorEvent;
}

namespace tapemill {

inline constexpr const char* WindowTitle = "Korvane Tapemill Version 2.5";
inline constexpr const char* ProgramName = "Tapemill";
inline constexpr int32_t DefaultQTPort = 16240;

// Exit statuses.
inline constexpr int ExitCompleted = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitRefusedCommandLine = 2;

// The usage box's text, beginning with CR LF.
std::string usageText();

// A progress bar: its range and value.
class ProgressFieldModel : public uicommon::FieldModel {
public:
    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Value() const { return value_; }
    void Range(int32_t min, int32_t max);
    void Value(int32_t value);

private:
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t value_ = 0;
};

// One of the four bar periods of the "Bar output" tab.
struct BarPeriodFields {
    uicommon::CheckFieldModel EnableCheck;
    uicommon::TextFieldModel BarLengthText;
    uicommon::TextFieldModel SaveIntervalText;
    uicommon::CheckFieldModel IncludeBidAndAskCheck;
};

class MainForm {
public:
    explicit MainForm(Environment environment);
    ~MainForm();
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // The window's start: its initialisation, then its load with this command line (the program's
    // arguments joined by blanks, see joinCommandLine). False when the program ends at once (Ended has
    // been raised); the window is shown only after a true.
    bool start(std::string_view commandLine);

    // The window's fields.
    uicommon::TabStripModel Tabs;
    uicommon::TextFieldModel StatusText;

    uicommon::ListFieldModel TickfileList;
    uicommon::TextFieldModel SelectTickfilesButton, ClearTickfileListButton;
    uicommon::ListFieldModel FormatList;
    uicommon::TextFieldModel QTServerText, QTPortText;
    uicommon::TextFieldModel OutputPathText, OutputPathButton;
    uicommon::CheckFieldModel AdjustTimestampsCheck;
    uicommon::TextFieldModel AdjustSecondsStartText, AdjustSecondsEndText;
    uicommon::TextFieldModel ConvertButton, StopButton;
    ProgressFieldModel ReplayProgressBar;
    uicommon::TextFieldModel ReplayProgressLabel, ReplayContractLabel;

    // Option buttons: exactly one of the two has the value 1.
    uicommon::CheckFieldModel ContractInTickfileOption, ContractFromServiceProviderOption;
    uicommon::TextFieldModel ShortNameText, SymbolText;
    uicommon::ListFieldModel TypeCombo;
    uicommon::TextFieldModel ExpiryText, ExchangeText, StrikePriceText;
    uicommon::ListFieldModel RightCombo;
    uicommon::TextFieldModel GetContractButton;
    uicommon::TextFieldModel ContractDetailsText;

    std::array<BarPeriodFields, 4> Periods;

    // What the user does, as the view forwards it (a disabled button does nothing).
    void SelectTickfilesClick();
    void ClearTickfileListClick();
    void OutputPathClick();
    void ContractInTickfileClick();
    void ContractFromServiceProviderClick();
    void GetContractClick();
    void ConvertClick();
    void StopClick();

    // Appends one line to the log.
    void log(std::string_view message);

    // The state a conversion reads.
    const std::string& outputPath() const { return outputPath_; }
    const std::string& outputFormatId() const { return outputFormatId_; }
    const std::string& inputFormatName() const { return inputFormatName_; }
    const std::vector<korvane::TickfileSpecifier>& commandLineSpecifiers() const { return specifiers_; }
    bool noUI() const { return noUI_; }
    bool runFlag() const { return runFlag_; }
    int32_t sessions() const { return sessions_; }
    int32_t sessionsBack() const { return sessionsBack_; }
    platform::Date fromDate() const { return fromDate_; }
    platform::Date fromTime() const { return fromTime_; }
    platform::Date toDate() const { return toDate_; }
    platform::Date toTime() const { return toTime_; }
    const std::shared_ptr<korvane::KorvaneAPI>& root() const { return root_; }
    const std::shared_ptr<korvane::Tapemill>& replayController() const { return mill_; }
    const std::shared_ptr<korvane::Ticker>& currentTicker() const { return ticker_; }
    const std::shared_ptr<korvane::Contracts>& contractLookup() const { return lookup_; }
    const std::shared_ptr<tickferry::QTTickfileServiceProvider>& quoteTracker() const { return quoteTracker_; }
    // A run is under way (from Convert or from the command line).
    bool running() const { return running_; }

    bool ended() const { return ended_; }
    int exitStatus() const { return exitStatus_; }
    // The program ends with this status: the window closes.
    platform::Event<int> Ended;
    // Each line the log gets, as it stands in the log (time, two blanks, message).
    platform::Event<const std::string&> LogLine;

private:
    class InfoLog;

    void initialise();
    bool load(std::string_view commandLine);
    bool readCommandLine(std::string_view commandLine);
    bool readDateTime(const std::string& value, platform::Date& date, platform::Date& time);
    bool refuse(const std::string& message);
    void fatalError(int32_t number, const std::string& description, const std::string& procedure);
    void end(int status);
    void failAtEnd(const std::string& text);
    void message(const std::string& text, BoxIcon icon = BoxIcon::None, const std::string& title = ProgramName);
    // Runs a handler; what it raises goes to the fatal-error report under the procedure name.
    void trapped(const char* procedure, const std::function<void()>& handler);

    void startLookup(const std::shared_ptr<korvane::Contracts>& lookup, bool fromCommandLine);
    void lookupFinished();
    void specifierRefused();
    void buildSpecifiers(const std::shared_ptr<korvane::Contract>& contract);
    void commandLineStart();
    bool checkBoxes(std::string& problem) const;
    void applyQuoteTrackerBoxes();
    void watch(const std::shared_ptr<korvane::Tapemill>& mill);
    void nextTickfile(int32_t index, const std::shared_ptr<korvane::Contract>& contract);
    void tickerAllocated(const std::shared_ptr<korvane::Ticker>& ticker);
    void progress(platform::Date timestamp, int32_t eventsPlayed, float percent);
    void replayCompleted();
    void awaitStorage();
    std::string pendingStorage() const;
    void storageSettled(bool stored);
    void millNotification(const korvane::NotificationEvent& ev);
    void rootNotification(const korvane::NotificationEvent& ev);
    void rootError(const velmora::ErrorEvent& ev);
    void typeChosen();
    void updateGetContractButton();
    void setContractFields(bool enabled);
    void outputFormatChosen();
    bool closesAtEnd() const { return noUI_ || runFlag_; }

    Environment env_;
    std::vector<std::string> months_;
    std::shared_ptr<korvane::KorvaneAPI> root_;
    std::shared_ptr<InfoLog> infoLog_;
    std::shared_ptr<vaultine::TickfileServiceProvider> tickStore_;
    std::shared_ptr<tapereel::TickfileServiceProvider> tickfiles_;
    std::shared_ptr<tickferry::QTTickfileServiceProvider> quoteTracker_;
    std::shared_ptr<vaultine::HistDataServiceProvider> histData_;
    std::vector<korvane::TickfileFormatSpecifier> outputFormats_;
    std::string outputFormatId_;
    std::string outputPath_;
    std::unique_ptr<scaffa::cCommandLineArgs> args_;
    bool noUI_ = false;
    bool runFlag_ = false;
    bool contractFromCommandLine_ = false;
    platform::Date fromDate_{};
    platform::Date fromTime_{};
    platform::Date toDate_{};
    platform::Date toTime_{};
    int32_t sessions_ = 0;
    int32_t sessionsBack_ = 1;
    std::string inputFormatName_;

    std::shared_ptr<korvane::Contracts> lookup_;
    bool lookupFromCommandLine_ = false;
    std::vector<platform::Connection> lookupConnections_;
    std::vector<korvane::TickfileSpecifier> specifiers_;
    std::shared_ptr<chronel::IntervalTimer> startTimer_;
    platform::Connection startConnection_;

    std::shared_ptr<korvane::Tapemill> mill_;
    std::vector<platform::Connection> millConnections_;
    std::shared_ptr<korvane::Ticker> ticker_;
    platform::Connection tickerConnection_;
    bool running_ = false;
    bool replayFailed_ = false;
    std::shared_ptr<chronel::IntervalTimer> storageTimer_;
    platform::Connection storageConnection_;
    int32_t storageChecks_ = 0;

    std::vector<platform::Connection> connections_;
    // What the fatal-error report let go of, kept until the window goes: it may be inside its own event.
    std::vector<std::shared_ptr<void>> dropped_;
    bool ended_ = false;
    int exitStatus_ = ExitCompleted;
};

// The program's arguments as one command line for the reader: each argument as it stands, or quoted when it
// holds a blank (a switch's value quoted after its colon), doubled quotes inside.
std::string joinCommandLine(int argc, const char* const* argv);

// Whether the command line holds /noUI, which the program must know before it makes its application.
bool hasNoUISwitch(std::string_view commandLine);

} // namespace tapemill
