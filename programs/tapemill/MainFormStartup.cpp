// The window's start: its fields, the root object and the five providers, the lists, the command line and
// the fatal-error report.
#include "programs/tapemill/MainForm.h"

#include "api/common/EnumTexts.h"
#include "api/common/InfoListener.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviderError.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "dataobjects/framework/cCommandLineArgs.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"
#include "providers/infobase/InfobaseHistDataServiceProvider.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/quotetracker/QTTickfileServiceProvider.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyRecords.h"
#include "velmora/ErrorEvent.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

namespace tapemill {

namespace {

// A separate copy from the one in MainFormRun.cpp, each private to its file, so a change to one
// does not reach the other. Empty text gives false, which readCommandLine relies on to refuse
// "/from:" without a value and a port left out after the comma.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text read as a whole number, rounded to the nearest; none when it is not a number.
std::optional<int32_t> wholeNumber(const std::string& text) {
    // Accepts more than digits: a sign or a decimal part passes too, so callers check the range
    // themselves. Empty text is ruled out explicitly, and a numeric text that CLng refuses with an
    // error also counts as no number.
    const platform::Variant v(text);
    if (text.empty() || !platform::IsNumeric(v)) return std::nullopt;
    try {
        return platform::CLng(v);
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

} // namespace

// The makers are matched to their fields by position, so the order here has to follow
// ProviderMakers. The first two functions share a name and differ only in namespace, which makes
// them easy to swap. No provider is created until load calls its maker.
ProviderMakers realProviders() {
    return {
        [] { return vaultine::createTickfileServiceProvider(); },
        [] { return tapereel::createTickfileServiceProvider(); },
        [] { return tickferry::createQTTickfileServiceProvider(); },
        []() -> std::shared_ptr<korvanesp::ICommonServiceProvider> {
            return vaultine::createContractInfoServiceProvider();
        },
        [] { return vaultine::createHistDataServiceProvider(); },
    };
}

// Each line is preceded by a line break, so the text starts with an empty line. The default port
// is typed out in the notes, whereas load fills the box from DefaultQTPort; the two have to be
// kept the same.
std::string usageText() {
    static const char* const lines[] = {
        "tapemill [symbol  localSymbol|NOLOCALSYMBOL sectype ",
        "                month|NOMONTH exchange currency [strike] [right]]",
        "                [/from:yyyymmdd[hhmmss]] ",
        "                [/to:yyyymmdd[hhmmss]] ",
        "                [/sessions:n[,m]]",
        "                [/inFormat:inputTickfileFormat",
        "                [/outpath:path]",
        "                [/noUI]  [/run]",
        "                [/QTserver:[server][,port]]",
        "",
        "Notes:",
        "   If /from is supplied, /sessions is ignored.",
        "   If /from is not supplied, /to is ignored.",
        "   In /sessions, n is the number of sessions to supply, and m",
        "      is the number of sessions before current to start at.",
        "      m defaults to 1. If m is zero, the current session is",
        "      supplied.",
        "   In /QTserver, port defaults to 16240.",
    };
    std::string text;
    for (const char* line : lines) {
        text += "\r\n";
        text += line;
    }
    return text;
}

// Rebuilds one line from the separate arguments, because the parser takes a whole line and splits
// it at spaces. The program's own name, argument 0, is left out. Arguments without a space go in
// unchanged.
std::string joinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.find(' ') != std::string::npos) {
            // A switch's value is quoted after its colon; any other argument as a whole.
            size_t from = 0;
            // Splits at the first colon, so a colon inside the value does no harm: "/outpath:C:\my
            // files" becomes /outpath:"C:\my files". An argument that is not a switch, such as
            // "New York", is quoted from its first character.
            if ((arg[0] == '/' || arg[0] == '-') && arg.find(':') != std::string::npos) from = arg.find(':') + 1;
            std::string quoted = arg.substr(0, from) + "\"";
            for (size_t k = from; k < arg.size(); ++k) {
                quoted += arg[k];
                // A quote inside a quoted value is doubled, to tell it from the closing one: the
                // argument a "b" c becomes "a ""b"" c".
                if (arg[k] == '"') quoted += '"';
            }
            arg = quoted + "\"";
        }
        if (!line.empty()) line += ' ';
        line += arg;
    }
    return line;
}

// Parses the line on its own, needing no window. It must use the same separator as
// readCommandLine, or the two could disagree about the switch. The line and the separator are set
// before GetArgs, which does the splitting.
bool hasNoUISwitch(std::string_view commandLine) {
    scaffa::cCommandLineArgs args;
    args.CommandLine(commandLine);
    args.Separator(" ");
    args.GetArgs();
    return args.Switch("noUI");
}

// The current value is not adjusted to the new limits, so a caller sets Value after Range, as
// nextTickfile does.
void ProgressFieldModel::Range(int32_t min, int32_t max) {
    min_ = min;
    max_ = max;
    Changed(uicommon::FieldChangeValue);
}

void ProgressFieldModel::Value(int32_t value) {
    // std::clamp requires min_ to be no greater than max_, so Range has to be given its limits in
    // that order. With 0 to 100, a value of 120 is stored as 100.
    value_ = std::clamp(value, min_, max_);
    Changed(uicommon::FieldChangeValue);
}

// The window's side of the info listener: log messages only.
class MainForm::InfoLog : public korvane::InfoListener {
public:
    // Holds a plain pointer to the window, while the root object is given a shared reference to
    // this listener and may keep it longer than the window lives. The window's destructor
    // therefore calls release, after which notify does nothing.
    explicit InfoLog(MainForm& form) : form_(&form) {}
    void notify(const korvane::InfoEvent& ev) override {
        if (form_ && ev.valueType == korvane::VTLog) form_->log("Log: " + platform::CStr(ev.data));
    }
    void release() { form_ = nullptr; }

private:
    MainForm* form_;
};

// Sets up fields and handlers only; the root object, the providers and the command line wait for
// start. The handlers are connected at the end, so the default texts set before them do not
// trigger any.
MainForm::MainForm(Environment environment) : env_(std::move(environment)) {
    Tabs.AddTab("Tickfile selection");
    Tabs.AddTab("Contract details");
    Tabs.AddTab("Bar output");
    StatusText.ToolTipText("Status messages");

    SelectTickfilesButton.Text("...");
    SelectTickfilesButton.ToolTipText("Select tickfile(s)");
    ClearTickfileListButton.Text("X");
    ClearTickfileListButton.ToolTipText("Clear tickfile list");
    ClearTickfileListButton.Enabled(false);
    FormatList.ToolTipText("Select output tickfile format");
    QTServerText.ToolTipText("Name or address of computer hosting QuoteTracker");
    QTPortText.ToolTipText("Port for connecting to QuoteTracker");
    OutputPathText.ToolTipText("Location of output tickfiles");
    OutputPathButton.Text("...");
    OutputPathButton.ToolTipText("Select output path");
    AdjustTimestampsCheck.Text("Adjust timestamps?");
    AdjustTimestampsCheck.ToolTipText("Set if timestamps are to be adjusted");
    AdjustSecondsStartText.Text("0");
    AdjustSecondsStartText.ToolTipText("Timestamp adjustment (seconds) at start of file");
    AdjustSecondsStartText.Enabled(false);
    AdjustSecondsEndText.Text("0");
    AdjustSecondsEndText.ToolTipText("Timestamp adjustment (seconds) at end of file");
    AdjustSecondsEndText.Enabled(false);
    ConvertButton.Text("Convert");
    ConvertButton.ToolTipText("Start tickfile conversion");
    // Stays off until the controller reports selected tick files; the handler in watch then
    // enables it.
    ConvertButton.Enabled(false);
    StopButton.Text("Stop");
    StopButton.ToolTipText("Stop tickfile conversion");
    StopButton.Enabled(false);
    ReplayProgressBar.Visible(false);

    ContractInTickfileOption.Text("In tickfile");
    ContractInTickfileOption.ToolTipText("Tickfile contains contract details");
    ContractInTickfileOption.Value(uicommon::CheckFieldModel::Checked);
    ContractFromServiceProviderOption.Text("Service provider");
    ContractFromServiceProviderOption.ToolTipText("Get contract details from service provider");
    for (uicommon::FieldModel* f : std::initializer_list<uicommon::FieldModel*>{
             &ShortNameText, &SymbolText, &TypeCombo, &ExpiryText, &ExchangeText, &StrikePriceText, &RightCombo})
        f->Enabled(false);
    GetContractButton.Text("Get contract details");
    GetContractButton.ToolTipText("Get contract details from specified source");
    GetContractButton.Enabled(false);

    // The two rows belong together by position: period 1 has bars of 1 minute saved every 15
    // seconds, period 2 bars of 5 minutes every 30. Each row needs at least as many entries as
    // there are periods, and the values should pass checkBoxes.
    static const char* const lengths[] = {"1", "5", "15", "60"};
    static const char* const intervals[] = {"15", "30", "60", "60"};
    for (size_t i = 0; i < Periods.size(); ++i) {
        Periods[i].EnableCheck.Text("Enable");
        Periods[i].BarLengthText.Text(lengths[i]);
        Periods[i].SaveIntervalText.Text(intervals[i]);
        Periods[i].IncludeBidAndAskCheck.Text("Include bid and ask");
    }

    // The handlers of the lists, boxes and options.
    connections_.push_back(FormatList.Click.connect([this] { outputFormatChosen(); }));
    // Keeps outputPath_ equal to the box. The argument is a set of flags, so a change that does
    // not touch the text, such as enabling the box, leaves the path alone.
    connections_.push_back(OutputPathText.Changed.connect([this](int32_t what) {
        if (what & uicommon::FieldChangeText) outputPath_ = OutputPathText.Text();
    }));
    connections_.push_back(AdjustTimestampsCheck.Click.connect([this] {
        AdjustSecondsStartText.Enabled(AdjustTimestampsCheck.isChecked());
        AdjustSecondsEndText.Enabled(AdjustTimestampsCheck.isChecked());
    }));
    for (uicommon::TextFieldModel* f : {&ShortNameText, &SymbolText, &ExpiryText, &ExchangeText}) {
        connections_.push_back(f->Changed.connect([this](int32_t what) {
            if (what & uicommon::FieldChangeText) updateGetContractButton();
        }));
    }
    connections_.push_back(TypeCombo.Click.connect([this] { typeChosen(); }));
}

MainForm::~MainForm() {
    // Everything that could call back into the window is cut off first: the listener and both
    // timers hold a pointer to it.
    if (infoLog_) infoLog_->release();
    if (storageTimer_) storageTimer_->StopTimer();
    if (startTimer_) startTimer_->StopTimer();
    // Disconnected before stopReplay, so that events raised by the stopping replay cannot reach a
    // window that is being destroyed. The providers are removed last, when the replay no longer
    // needs them.
    millConnections_.clear();
    if (mill_) mill_->stopReplay();
    if (root_) root_->ServiceProviders()->RemoveAll();
}

// True means that the window is ready and the program goes on. ended_ is tested again after load
// because an event handled during loading may have ended the program without load itself failing.
bool MainForm::start(std::string_view commandLine) {
    initialise();
    if (ended_) return false;
    return load(commandLine) && !ended_;
}

void MainForm::initialise() {
    // The empty first entry lets a month number from 1 to 12 be used directly as the index.
    months_ = {"", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

// The order matters: the root object first, then the listeners, the providers, the lists and
// finally the command line, which needs all of them. Each failure reports a fatal error and
// returns false at once, leaving later members unset, so code that can run after that has to test
// them for null.
bool MainForm::load(std::string_view commandLine) {
    root_ = korvane::createKorvaneAPI();
    if (!root_) {
        fatalError(999, "The required version of Korvane is not installed.", "Form_Load");
        return false;
    }
    // The bar periods' timeframes build their bars with the common studies.
    const auto studies = indicore::availableStudies();
    // The library is added only if its study is not on the list yet, so a second window in the
    // same process does not add it again.
    if (std::none_of(studies.begin(), studies.end(),
                     [](const indicore::StudyListEntry& e) { return e.name == "Constant time bars"; }))
        indicore::AddStudyLibrary(indicata::createStudyLib());
    // The log listener and the error and notification events are attached before any provider is
    // added, so that whatever providers report while being registered is already logged.
    infoLog_ = std::make_shared<InfoLog>(*this);
    root_->addInfoListener(infoLog_, korvane::VTLog);
    connections_.push_back(root_->Error.connect([this](const velmora::ErrorEvent& ev) { rootError(ev); }));
    connections_.push_back(
        root_->Notification.connect([this](const korvane::NotificationEvent& ev) { rootNotification(ev); }));

    const auto& makers = env_.providers;
    auto registered = [&](const std::shared_ptr<korvanesp::ICommonServiceProvider>& provider) {
        root_->ServiceProviders()->add(provider, korvane::LogLevelNone, "");
    };
    // A maker that is absent and one that returns null are treated alike, here and for the four
    // other providers. The pointer is kept because pendingStorage later asks this provider for its
    // open writers.
    tickStore_ = makers.tickStore ? makers.tickStore() : nullptr;
    if (!tickStore_) {
        fatalError(998, "The Korvane SQLDB Tickfile Service Provider is not installed.", "Form_Load");
        return false;
    }
    registered(tickStore_);
    tickfiles_ = makers.tickfiles ? makers.tickfiles() : nullptr;
    if (!tickfiles_) {
        fatalError(998, "The Korvane Tickfile Service Provider is not installed.", "Form_Load");
        return false;
    }
    registered(tickfiles_);
    quoteTracker_ = makers.quoteTracker ? makers.quoteTracker() : nullptr;
    if (!quoteTracker_) {
        fatalError(997, "The QuoteTracker Service Provider is not installed.", "Form_Load");
        return false;
    }
    // These settings are made before the provider is registered. Server and port are not among
    // them: applyQuoteTrackerBoxes passes those on when a run starts, after the command line and
    // the user have had their say.
    quoteTracker_->providerKey("QTIB");
    quoteTracker_->ConnectionRetryIntervalSecs(10);
    quoteTracker_->password("");
    quoteTracker_->keepConnection(true);
    quoteTracker_->logLevel(korvanesp::LogLevelLow);
    registered(quoteTracker_);
    // Held only in a local variable, unlike the other four, because no later step of the window
    // asks this provider for anything.
    auto contractInfo = makers.contractInfo ? makers.contractInfo() : nullptr;
    if (!contractInfo) {
        fatalError(998, "The Korvane Contract Info Service Provider is not installed.", "Form_Load");
        return false;
    }
    registered(contractInfo);
    histData_ = makers.histData ? makers.histData() : nullptr;
    if (!histData_) {
        fatalError(998, "The Korvane Historic Data Service Provider is not installed.", "Form_Load");
        return false;
    }
    registered(histData_);

    // "(None)" takes row 0, so the format in row i is entry i - 1 of outputFormats_. Anything that
    // turns a list row into a format has to allow for this shift.
    outputFormats_ = root_->SupportedOutputTickfileFormats();
    FormatList.AddItem("(None)");
    for (const auto& f : outputFormats_)
        FormatList.AddItem(f.name);
    FormatList.ListIndex(0);
    outputFormatChosen();

    for (const auto type : {korvane::SecTypeStock, korvane::SecTypeFuture, korvane::SecTypeOption,
                            korvane::SecTypeFuturesOption, korvane::SecTypeCash, korvane::SecTypeIndex})
        TypeCombo.AddItem(korvane::SecTypeToString(type));
    RightCombo.AddItem(korvane::OptionRightToString(korvane::OptCall));
    RightCombo.AddItem(korvane::OptionRightToString(korvane::OptPut));
    // Set before the command line is read, so that a port given with /qtserver replaces it.
    QTPortText.Text(std::to_string(DefaultQTPort));

    // A default only; /outpath overrides it in readCommandLine.
    outputPath_ = env_.workingFolder;
    if (outputPath_.empty()) {
        // The form with an error code does not throw. If the current folder cannot be found, the
        // path stays empty and loading goes on.
        std::error_code ignored;
        outputPath_ = std::filesystem::current_path(ignored).string();
    }

    return readCommandLine(commandLine);
}

// A refused command line: its message, then the usage; the program ends.
bool MainForm::refuse(const std::string& text) {
    // Returns false in every case, so that a caller can write "return refuse(...)" and stop
    // reading there. The reason comes first and the usage after it.
    message(text);
    message(usageText(), BoxIcon::None, "Usage");
    end(ExitRefusedCommandLine);
    return false;
}

// Checks and applies the command line from left to right in importance: help, flags, the
// contract's positions, the switches, and last the lookup that leads to a run. False means that
// the program has been ended. args_ is a member because buildSpecifiers asks it for /from and /to
// again once the contract has arrived.
bool MainForm::readCommandLine(std::string_view commandLine) {
    args_ = std::make_unique<scaffa::cCommandLineArgs>();
    args_->CommandLine(commandLine);
    args_->Separator(" ");
    args_->GetArgs();
    auto& args = *args_;

    if (args.Switch("?")) {
        message(usageText(), BoxIcon::None, "Usage");
        end(ExitCompleted);
        return false;
    }
    // Both flags are read before the symbol check, which asks closesAtEnd whether this is a
    // headless or scripted start.
    noUI_ = args.Switch("noUI");
    runFlag_ = args.Switch("run");

    const std::string symbol = args.Arg(0);
    // Without a symbol, a headless or scripted start has nothing to do: its reason, shown even where the
    // window would have shown no box.
    if (symbol.empty() && closesAtEnd()) return refuse("Error - no symbol argument supplied");

    // Arguments are known by position, so a value that does not apply needs a placeholder to keep
    // the later ones in place. In "ABC NOLOCALSYMBOL type NOMONTH exchange USD" the second and
    // fourth become empty and USD is still argument 5.
    std::string localSymbol = args.Arg(1);
    if (platform::iequals(localSymbol, "NOLOCALSYMBOL")) localSymbol.clear();
    const std::string secTypeText = args.Arg(2);
    std::string expiry = args.Arg(3);
    if (platform::iequals(expiry, "NOMONTH")) expiry.clear();
    const std::string exchange = args.Arg(4);
    const std::string currency = args.Arg(5);
    const std::string strikeText = args.Arg(6);
    const std::string rightText = args.Arg(7);

    // A badly formed value is refused whatever the flags: a replay from day 0 converts nothing.
    const bool hasFrom = args.Switch("from");
    if (hasFrom) {
        const std::string v = args.SwitchValue("from");
        // The shape is checked first, because readDateTime cuts the text at fixed positions and
        // converts the parts without tests of its own. The calendar comes second: 20240230 has
        // eight digits and passes here, then readDateTime refuses it.
        if (!allDigits(v) || (v.size() != 8 && v.size() != 14))
            return refuse("Error - from  " + v + " not in format yyyymmdd[hhmmss]");
        if (!readDateTime(v, fromDate_, fromTime_))
            return refuse(v + " is not a valid date and time (format yyyymmdd[hhmmss])");
        // Inside the /from branch, so a /to without /from is not even checked for its form.
        if (args.Switch("to")) {
            const std::string t = args.SwitchValue("to");
            if (!allDigits(t) || (t.size() != 8 && t.size() != 14))
                return refuse("Error - to  " + t + " not in format yyyymmdd[hhmmss]");
            if (!readDateTime(t, toDate_, toTime_))
                return refuse(t + " is not a valid date and time (format yyyymmdd[hhmmss])");
        }
    }

    // The default of 1 starts at the session before the current one and also applies when
    // /sessions gives just n.
    sessionsBack_ = 1;
    if (args.Switch("sessions")) {
        const std::string s = args.SwitchValue("sessions");
        if (s.empty()) return refuse("Error - sessions should be /sessions:n[,m]");
        const size_t comma = s.find(',');
        // Without a comma, substr takes the whole text. "3" gives n = 3 and m = 1, and "3,0" gives
        // m = 0. "3," is refused, because the empty part after the comma is no number.
        const auto n = wholeNumber(s.substr(0, comma));
        const auto m = comma == std::string::npos ? std::optional<int32_t>(1) : wholeNumber(s.substr(comma + 1));
        if (!n || !m || *n < 1 || *m < 0) {
            return refuse("Error - sessions should be /sessions:n[,m] where n and m are integers, n>=1 and m>=0");
        }
        sessions_ = *n;
        sessionsBack_ = *m;
    }

    if (args.Switch("outpath")) {
        const std::string path = args.SwitchValue("outpath");
        // Setting the box is enough: its Changed handler copies the text to outputPath_. An empty
        // value keeps the default folder.
        if (!path.empty()) OutputPathText.Text(path);
    }

    if (args.Switch("qtserver")) {
        const std::string q = args.SwitchValue("qtserver");
        const size_t comma = q.find(',');
        static const std::string qtMessage =
            "Error - qtserver should be /qtserver:[server[,port] where server is a computer name or address, "
            "and port is an integer (port >0)";
        // Three forms are accepted: "host" sets the server and keeps the default port, "host,5000"
        // sets both, and ",5000" sets the port alone. "host," is refused, since an empty port is
        // not all digits.
        if (comma == std::string::npos) {
            QTServerText.Text(q);
        } else {
            if (comma > 0) QTServerText.Text(q.substr(0, comma));
            const std::string port = q.substr(comma + 1);
            // Only the digits are checked here. A port such as 99999 passes and is refused by
            // checkBoxes when the run starts.
            if (!allDigits(port)) return refuse(qtMessage);
            QTPortText.Text(port);
        }
    }

    // Kept as a name and not checked here; buildSpecifiers looks up its ID after the contract has
    // been found.
    if (args.Switch("informat")) inputFormatName_ = args.SwitchValue("informat");

    if (args.Switch("outformat")) {
        const std::string v = args.SwitchValue("outformat");
        // The search covers the rows that load has put in the list, so this must come after the
        // list is filled. A negative index means that the text is not among them.
        const int32_t index = FormatList.IndexOfText(v);
        if (index < 0) return refuse("Error - outformat " + v + " is not a supported output format");
        FormatList.ListIndex(index);
        outputFormatChosen();
    }

    if (!symbol.empty()) {
        // A contract alone does not say which period to replay. Either switch will do, and /from
        // takes precedence in buildSpecifiers.
        if (!hasFrom && !args.Switch("sessions"))
            return refuse("Error - /from or /sessions must be given with a contract");
        double strike = 0;
        if (!strikeText.empty()) {
            const platform::Variant v(strikeText);
            if (!platform::IsNumeric(v)) return refuse("Error - strike " + strikeText + " is not a number");
            strike = platform::CDbl(v);
        }
        contractFromCommandLine_ = true;
        std::shared_ptr<korvane::ContractSpecifier> spec;
        // A platform::Error raised while the type or right is read, or the specifier built,
        // becomes a refusal with the usage text instead of a fatal error.
        try {
            spec = root_->newContractSpecifier(localSymbol, symbol, exchange, korvane::SecTypeFromString(secTypeText),
                                               currency, expiry, strike, korvane::OptionRightFromString(rightText));
        } catch (const platform::Error& e) {
            return refuse("Error - " + e.description());
        }
        // Starts the lookup and does not wait for a replay: lookupFinished builds the specifiers
        // and sets the start timer. The lookup may already have failed and ended the program
        // inside this call, hence the test that follows.
        startLookup(root_->NewContracts(spec), true);
        if (ended_) return false;
    }
    return true;
}

// Expects 8 or 14 digits, which the caller has checked; anything shorter would make substr or
// std::stoi throw. "20240229123000" gives 29 February 2024 and 12:30:00 as two separate values.
bool MainForm::readDateTime(const std::string& v, platform::Date& date, platform::Date& time) {
    const int32_t month = std::stoi(v.substr(4, 2));
    const int32_t day = std::stoi(v.substr(6, 2));
    const int32_t year = std::stoi(v.substr(0, 4));
    if (month < 1 || month > 12) return false;
    // A day that the month does not have is refused (no rolling over into the next month).
    if (day < 1 || year < 100) return false;
    // DateSerial rolls a day that is too high over into the next month: 30 February 2023 becomes 2
    // March. Comparing day and month with what was asked for catches this without a table of month
    // lengths, leap years included.
    const platform::Date d = platform::DateSerial(year, month, day);
    if (platform::Day(d) != day || platform::Month(d) != month) return false;
    // With 8 digits the time stays at its zero value, midnight. The parts need no test for values
    // below 0, because they consist of digits only.
    platform::Date t{};
    if (v.size() == 14) {
        const int32_t h = std::stoi(v.substr(8, 2));
        const int32_t mi = std::stoi(v.substr(10, 2));
        const int32_t s = std::stoi(v.substr(12, 2));
        if (h > 23 || mi > 59 || s > 59) return false;
        t = platform::TimeSerial(h, mi, s);
    }
    // Both results are written only after every check has passed, so a refused text leaves the
    // caller's values unchanged.
    date = d;
    time = t;
    return true;
}

void MainForm::message(const std::string& text, BoxIcon icon, const std::string& title) {
    // Without a message sink in the environment the text is dropped, so callers that need a
    // lasting trace also log it.
    if (env_.messages) env_.messages->message(text, title, icon);
}

// Reports once: after the end, further errors are ignored. It does not throw, so the caller has to
// return by itself.
void MainForm::fatalError(int32_t number, const std::string& description, const std::string& procedure) {
    if (ended_) return;
    // Extra references to the ticker and the root object, so that neither is destroyed while one
    // of its own events may still be on the call stack.
    dropped_.push_back(ticker_);
    dropped_.push_back(root_);
    // Disconnected before the message is shown. ended_ is set only by end, after the message, so
    // until then trapped would still let replay events through.
    millConnections_.clear();
    tickerConnection_.disconnect();
    message("A fatal error has occurred. The program will close\r\nError number: " + std::to_string(number) +
                "\r\nDescription: " + description + "\r\nSource: Tapemill.MainForm::" + procedure,
            BoxIcon::Critical, "Fatal error");
    end(ExitFailed);
}

// The first status wins; later calls return at once. ended_ is set before Ended is raised, so a
// handler that comes back here does nothing. Stopping the timers cancels a start or a storage
// check still to come. Control returns to the caller, which must stop its own work.
void MainForm::end(int status) {
    if (ended_) return;
    ended_ = true;
    exitStatus_ = status;
    if (storageTimer_) storageTimer_->StopTimer();
    if (startTimer_) startTimer_->StopTimer();
    Ended(status);
}

void MainForm::log(std::string_view text) {
    const std::string line = platform::FormatDate(env_.now(), "Long Time") + "  " + std::string(text);
    // The status box collects all lines, joined by line breaks, while LogLine passes on just the
    // new one.
    StatusText.Text(StatusText.Text().empty() ? line : StatusText.Text() + "\r\n" + line);
    LogLine(line);
}

void MainForm::rootError(const velmora::ErrorEvent& ev) {
    trapped("mKorvaneAPI_Error", [&] {
        const std::string text = "Error " + std::to_string(ev.errorCode) + ": " + ev.errorMessage;
        log(text);
        // The library has removed every provider: nothing more can be converted.
        failAtEnd(text);
    });
}

// Ordinary notifications are logged with their own code and text. For a provider error the event
// is only a signal: the details are fetched from the root object, and nothing is logged if it has
// none.
void MainForm::rootNotification(const korvane::NotificationEvent& ev) {
    if (ev.eventCode != korvane::ApiNotifyServiceProviderError) {
        log("Notify " + std::to_string(ev.eventCode) + ": " + platform::CStr(ev.eventMessage));
        return;
    }
    trapped("mKorvaneAPI_Error", [&] {
        const auto error = root_->getServiceProviderError();
        if (!error) return;
        log("Error from " + error->serviceProviderName() + ": code " + std::to_string(error->errorCode()) + ": " +
            error->message());
    });
}

// The common guard around event handlers: it skips them once the program has ended and keeps
// exceptions from travelling back into the library that raised the event. The procedure name is
// used only in the error report.
void MainForm::trapped(const char* procedure, const std::function<void()>& handler) {
    if (ended_) return;
    try {
        handler();
    } catch (const platform::Error& e) {
        // platform::Error is caught first because it carries its own number. Other standard
        // exceptions have none and are reported with the fixed number 5.
        fatalError(e.number(), e.description(), procedure);
    } catch (const std::exception& e) {
        fatalError(5, e.what(), procedure);
    }
}

} // namespace tapemill
