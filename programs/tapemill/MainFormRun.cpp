// One conversion run: the contract lookup of the command line, its tick-file specifiers, the start from the
// command line or from Convert, the replay controller's events, Stop, and the end of the run, which waits
// until every output is stored.
#include "programs/tapemill/MainForm.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframes.h"
#include "dataobjects/framework/cCommandLineArgs.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "providers/infobase/InfobaseHistDataServiceProvider.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/quotetracker/QTTickfileServiceProvider.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "runtime/IntervalTimer.h"
#include "velmora/TimePeriodUnits.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tapemill {

namespace {

// How often the end of a run looks whether everything is stored: a few counters, cheap to read.
constexpr int32_t StorageCheckMs = 5;
// Limits, in seconds, for a period's save interval box. checkBoxes tests against both, but the
// numbers 5 and 86400 are typed out again in its message, so a change here has to be made there
// too.
constexpr int32_t LowestSaveInterval = 5;
constexpr int32_t HighestSaveInterval = 86400;

// Only the pair "\r\n" is replaced, so "A\r\nB" becomes "A; B" and a single "\n" stays. Used where
// a specifier's text of several lines must fit one log line or one list entry.
std::string oneLine(const std::string& text) {
    return platform::Replace(text, "\r\n", "; ");
}

// The test for empty is needed because all_of is true for an empty range. Signs, spaces and
// decimal points fail as well, so a text that passes can go to std::stoi, provided that its length
// is limited too.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A box of digits only, as a whole number within the range; none otherwise.
std::optional<int32_t> wholeIn(const std::string& text, int32_t lowest, int32_t highest) {
    // Nine digits reach at most 999999999, which fits an int32_t, so std::stoi cannot throw here.
    // Leading zeros count towards the nine: "0000000005" is refused although its value is small.
    if (!allDigits(text) || text.size() > 9) return std::nullopt;
    const int32_t value = std::stoi(text);
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// A date counts in days, with the time of day as the fraction. Whole numbers therefore keep the
// time of day, and 1.0 / (24 * 60) adds one minute.
platform::Date plusDays(platform::Date d, double days) {
    return platform::Date(static_cast<double>(d) + days);
}

// The moment `sessions` weekdays before (below 0) the given one, on the weekday's own time of day. A moment
// on a Saturday or Sunday stands for the Friday before it, the last session there was.
platform::Date weekdaysBack(platform::Date moment, int32_t sessions) {
    const auto weekday = [](platform::Date d) { return platform::Weekday(d, platform::vbSunday); };
    // A Saturday goes back one day to Friday, and the next test then leaves it alone. A Sunday
    // goes back two days, to Friday as well, so the loop below starts on a weekday.
    if (weekday(moment) == platform::vbSaturday) moment = plusDays(moment, -1);
    if (weekday(moment) == platform::vbSunday) moment = plusDays(moment, -2);
    for (int32_t i = 0; i < sessions; ++i) {
        moment = plusDays(moment, -1);
        // From a weekday, one day back can reach the weekend only as Monday to Sunday, so testing
        // for Sunday is enough. One session back from a Monday gives Sunday, then Friday; one back
        // from a Sunday starts at Friday and gives Thursday.
        if (weekday(moment) == platform::vbSunday) moment = plusDays(moment, -2);
    }
    return moment;
}

} // namespace

// --- the contract lookup ---------------------------------------------------------------------------------

void MainForm::startLookup(const std::shared_ptr<korvane::Contracts>& lookup, bool fromCommandLine) {
    // Dropping the earlier connections first keeps a previous lookup from reporting into this one.
    // lookup_ and the flag are set, and both events connected, before Load, because the handlers
    // read them and an answer may arrive while Load is still running.
    lookupConnections_.clear();
    lookup_ = lookup;
    lookupFromCommandLine_ = fromCommandLine;
    lookupConnections_.push_back(
        lookup->ContractSpecifierInvalid.connect([this](const std::string&) { specifierRefused(); }));
    lookupConnections_.push_back(lookup->NoMoreContractDetails.connect([this] { lookupFinished(); }));
    lookup->Load();
}

// Logged for either kind of lookup. Only one from the command line can end the program, and then
// only through failAtEnd, which leaves a window that stays open as it is.
void MainForm::specifierRefused() {
    const std::string text = "Invalid contract specifier: " + oneLine(lookup_->ContractSpecifier()->ToString());
    log(text);
    if (lookupFromCommandLine_) failAtEnd(text);
}

// A scripted run that cannot go on ends with 1, its reason shown as well as logged: the window closes with it.
void MainForm::failAtEnd(const std::string& text) {
    // Does nothing for a window that stays open, so callers log the text themselves beforehand.
    // The message comes before end because end raises Ended.
    if (!closesAtEnd()) return;
    message(text);
    end(ExitFailed);
}

// Accepts exactly one contract; none and several are both failures with their own text. A lookup
// made from the window stops after filling the contract fields, while one from the command line
// goes on to build the tick-file specifiers and set the start going.
void MainForm::lookupFinished() {
    trapped("mKorvaneAPI_Contract", [&] {
        // A local copy keeps the lookup alive to the end of the handler, even if lookup_ is given
        // another one meanwhile.
        const auto lookup = lookup_;
        if (lookup->Count() != 1) {
            const std::string text = lookup->Count() > 1
                                         ? std::string("Unique contract not specified")
                                         : "No contract found: " + oneLine(lookup->ContractSpecifier()->ToString());
            log(text);
            if (lookupFromCommandLine_) failAtEnd(text);
            return;
        }
        // Items are numbered from 1, and the count has just been found to be 1, so this is the
        // sole contract.
        const auto contract = lookup->item(platform::Variant(1));
        ContractDetailsText.Text(contract->ToString());
        log("Contract details received");
        if (!lookupFromCommandLine_) {
            setContractFields(true);
            return;
        }
        // The specifiers have to be complete before the timer starts, since commandLineStart hands
        // specifiers_ to the replay controller without further checks.
        buildSpecifiers(contract);
        for (const auto& spec : specifiers_)
            TickfileList.AddItem(spec.filename);
        // The replay is started from a timer set to 10 ms, not from inside the lookup's own event.
        // Errors thrown by the start are then reported under the timer's procedure name.
        startTimer_ =
            chronel::createIntervalTimer(platform::Variant(10), chronel::ExpiryTimeUnitMilliseconds, 0, false);
        startConnection_ = startTimer_->TimerExpired.connect(
            [this] { trapped("mStartTimer_TimerExpired", [&] { commandLineStart(); }); });
        startTimer_->StartTimer();
    });
}

// Turns the command line's period into specifiers: one for a /from range, otherwise one for each
// session. Relies on readCommandLine having checked the dates and the session counts.
void MainForm::buildSpecifiers(const std::shared_ptr<korvane::Contract>& contract) {
    const bool range = args_->Switch("from");
    int32_t n = range ? 1 : sessions_;
    // Stops the list at the current session. With /sessions:5,2 the limit is 2 + 1 = 3, giving
    // sessions 2, 1 and 0 back; /sessions:1 has the default of 1 back and stays at one. A range
    // keeps its single entry, because sessionsBack_ is at least 0.
    n = std::min(n, sessionsBack_ + 1);

    std::string formatId;
    // Finds the ID for the format name from the command line. When no name matches, the ID stays
    // empty and is passed on like that.
    for (const auto& f : root_->SupportedInputTickfileFormats()) {
        if (f.name == inputFormatName_) {
            formatId = f.FormalID;
            break;
        }
    }
    const std::string described = oneLine(contract->specifier()->ToString());
    // Read once, so that all sessions are counted back from the same moment, even if midnight
    // passes during the loop.
    const platform::Date now = env_.now();
    specifiers_.clear();
    for (int32_t i = 0; i < n; ++i) {
        korvane::TickfileSpecifier spec;
        spec.Contract = contract;
        spec.tickfileFormatID = formatId;
        if (range) {
            // Date and time were read separately, and the time is a fraction of a day: 12:00 adds
            // 0.5. Without /to, the range ends one minute after now.
            spec.From = plusDays(fromDate_, static_cast<double>(fromTime_));
            spec.To =
                args_->Switch("to") ? plusDays(toDate_, static_cast<double>(toTime_)) : plusDays(now, 1.0 / (24 * 60));
            spec.filename = platform::GeneralDate(spec.From) + "-" + platform::GeneralDate(spec.To) + " " + described;
        } else {
            spec.EntireSession = true;
            // The oldest session comes first: with sessionsBack_ at 2, i = 0 gives two sessions
            // back and i = 2 the current one. The count cannot fall below 0, thanks to the limit
            // on n above.
            spec.From = weekdaysBack(now, sessionsBack_ - i);
            spec.filename = "Session (" + platform::GeneralDate(spec.From) + ") " + described;
        }
        specifiers_.push_back(std::move(spec));
    }
}

// --- starting ------------------------------------------------------------------------------------------

bool MainForm::checkBoxes(std::string& problem) const {
    // Both ways of starting a run call this before they change anything, and the std::stoi calls
    // in applyQuoteTrackerBoxes and tickerAllocated depend on it. The first bad box sets the
    // problem text and ends the check; on success the text is left untouched.
    if (!wholeIn(QTPortText.Text(), 1, 65535)) {
        problem = "Error - QT Port " + QTPortText.Text() + " is not a port number (1 to 65535)";
        return false;
    }
    // The adjustment boxes count only while the option is ticked. Their text may be negative or
    // have decimals, since any numeric text passes.
    if (AdjustTimestampsCheck.isChecked()) {
        for (const auto* box : {&AdjustSecondsStartText, &AdjustSecondsEndText}) {
            if (!platform::IsNumeric(platform::Variant(box->Text()))) {
                problem = std::string("Error - timestamp adjustment ") +
                          (box == &AdjustSecondsStartText ? "Start " : "End ") + box->Text() +
                          " is not a number of seconds";
                return false;
            }
        }
    }
    for (size_t i = 0; i < Periods.size(); ++i) {
        const auto& p = Periods[i];
        // Boxes of a period that is not enabled are not looked at, so what they hold cannot hold
        // up a run.
        if (!p.EnableCheck.isChecked()) continue;
        const std::string period = "Period " + std::to_string(i + 1);
        if (!wholeIn(p.BarLengthText.Text(), 1, 1440)) {
            problem = "Error - " + period + " bar length " + p.BarLengthText.Text() +
                      " is not a whole number of minutes from 1 to 1440";
            return false;
        }
        if (!wholeIn(p.SaveIntervalText.Text(), LowestSaveInterval, HighestSaveInterval)) {
            problem = "Error - " + period + " save interval " + p.SaveIntervalText.Text() +
                      " is not a whole number of seconds from 5 to 86400";
            return false;
        }
    }
    return true;
}

// Call only after checkBoxes has passed, or std::stoi could throw on the port. The boxes are then
// locked, so that they go on showing the server and port the provider was given.
void MainForm::applyQuoteTrackerBoxes() {
    quoteTracker_->QTServer(QTServerText.Text());
    quoteTracker_->QTPort(std::stoi(QTPortText.Text()));
    QTServerText.Enabled(false);
    QTPortText.Enabled(false);
}

// Runs from the start timer. Bad boxes end the program here with the status for a refused command
// line, whether or not the window would otherwise stay open; ConvertClick only shows the message
// and returns.
void MainForm::commandLineStart() {
    std::string problem;
    if (!checkBoxes(problem)) {
        message(problem);
        end(ExitRefusedCommandLine);
        return;
    }
    auto mill = root_->Tickers()->createTapemill();
    watch(mill);
    applyQuoteTrackerBoxes();
    mill->TickfileSpecifiers(specifiers_);
    mill->replaySpeed(0);
    // Choosing or clearing tick files mid-run would replace the controller that the run's end waits for.
    SelectTickfilesButton.Enabled(false);
    ClearTickfileListButton.Enabled(false);
    // Set before StartReplay: if the replay completes within that call, replayCompleted clears the
    // flag, and setting it afterwards would leave the window marked as running.
    running_ = true;
    mill->StartReplay();
}

void MainForm::ConvertClick() {
    // The button's state is not enough to keep out a second run. StopClick enables Convert again
    // before the replay has reported its end, so running_ refuses the click until replayCompleted
    // has cleared it.
    if (!ConvertButton.Enabled() || !mill_ || running_) return;
    std::string problem;
    if (!checkBoxes(problem)) {
        message(problem);
        return;
    }
    SelectTickfilesButton.Enabled(false);
    ClearTickfileListButton.Enabled(false);
    ConvertButton.Enabled(false);
    StopButton.Enabled(true);
    ReplayProgressBar.Visible(true);
    mill_->replaySpeed(0);
    if (AdjustTimestampsCheck.isChecked()) {
        // checkBoxes has already found both texts numeric. The start and end adjustments are
        // separate values, in seconds.
        mill_->TimestampAdjustmentStart(platform::CDbl(platform::Variant(AdjustSecondsStartText.Text())));
        mill_->TimestampAdjustmentEnd(platform::CDbl(platform::Variant(AdjustSecondsEndText.Text())));
    }
    applyQuoteTrackerBoxes();
    log("Tickfile conversion started");
    running_ = true;
    mill_->StartReplay();
}

// Only asks the ticker to stop. running_, the ticker and the wait for storage are left to
// replayCompleted, so the run is not over when this returns. The ticker is null before
// TickerAllocated and after the run, hence the test.
void MainForm::StopClick() {
    if (!StopButton.Enabled()) return;
    ConvertButton.Enabled(true);
    SelectTickfilesButton.Enabled(true);
    ClearTickfileListButton.Enabled(true);
    StopButton.Enabled(false);
    if (ticker_) ticker_->StopTicker();
}

// --- the replay controller's events ----------------------------------------------------------------------

void MainForm::watch(const std::shared_ptr<korvane::Tapemill>& mill) {
    // The old controller is disconnected before mill_ changes, because the handlers read mill_ and
    // would otherwise mix two controllers. Each handler goes through trapped, which turns
    // exceptions into a fatal error and ignores events after the end.
    millConnections_.clear();
    mill_ = mill;
    millConnections_.push_back(mill->TickfilesSelected.connect([this] {
        trapped("mTapemill_TickfilesSelected", [&] {
            // The list is refilled in the order of the controller's specifiers. nextTickfile uses
            // the controller's index as a row number, so the two orders have to agree.
            TickfileList.Clear();
            for (const auto& spec : mill_->TickfileSpecifiers())
                TickfileList.AddItem(spec.filename);
            ConvertButton.Enabled(true);
            ClearTickfileListButton.Enabled(true);
        });
    }));
    // The continue mode is passed by reference but left unchanged, so the controller goes on with
    // the value it supplied.
    millConnections_.push_back(mill->QueryReplayNextTickfile.connect(
        [this](int32_t index, const std::string&, int32_t, const std::shared_ptr<korvane::Contract>& contract,
               korvane::ReplayContinueModes&) {
            trapped("mTapemill_QueryReplayNextTickfile", [&] { nextTickfile(index, contract); });
        }));
    millConnections_.push_back(mill->TickerAllocated.connect([this](const std::shared_ptr<korvane::Ticker>& t) {
        trapped("mTapemill_TickerAllocated", [&] { tickerAllocated(t); });
    }));
    millConnections_.push_back(mill->ReplayProgressEvent.connect([this](platform::Date at, int32_t events, float pct) {
        trapped("mTapemill_ReplayProgress", [&] { progress(at, events, pct); });
    }));
    millConnections_.push_back(
        mill->ReplayCompleted.connect([this] { trapped("mTapemill_ReplayCompleted", [&] { replayCompleted(); }); }));
    millConnections_.push_back(mill->Notification.connect([this](const korvane::NotificationEvent& ev) {
        trapped("mTapemill_Notification", [&] { millNotification(ev); });
    }));
}

void MainForm::nextTickfile(int32_t index, const std::shared_ptr<korvane::Contract>& contract) {
    ReplayProgressBar.Range(0, 100);
    ReplayProgressBar.Value(0);
    // Guards the list access, since the index comes from the controller while the rows are the
    // window's. Outside the list, the file is converted without a log line or a selected row.
    if (index >= 0 && index < TickfileList.ListCount()) {
        TickfileList.ListIndex(index);
        log("Converting " + TickfileList.item(index).text);
    }
    if (!contract || !contract->specifier()) return;
    const auto& spec = *contract->specifier();
    std::string label =
        "Symbol:   " + spec.symbol() + "\r\nType:     " + korvane::SecTypeToString(spec.sectype()) + "\r\n";
    if (spec.sectype() != korvane::SecTypeStock) label += "Expiry:   " + spec.expiry() + "\r\n";
    label += "Exchange: " + spec.exchange();
    ReplayContractLabel.Text(label);
}

void MainForm::tickerAllocated(const std::shared_ptr<korvane::Ticker>& ticker) {
    ticker_ = ticker;
    tickerConnection_ = ticker->Notification.connect([this](const korvane::NotificationEvent& ev) {
        trapped("mTicker_Notification",
                [&] { log("Notify " + std::to_string(ev.eventCode) + ": " + platform::CStr(ev.eventMessage)); });
    });
    // Path and format are given before writing is switched on. An empty format ID means that no
    // tick file is written, while the bar periods below are set up all the same, so a run may
    // store bars only.
    ticker->outputTickfilePath(outputPath_);
    ticker->outputTickfileFormat(outputFormatId_);
    if (!outputFormatId_.empty()) {
        ticker->writeToTickFile(true);
        ticker->includeMarketDepthInTickfile(true);
    }
    for (const auto& p : Periods) {
        if (!p.EnableCheck.isChecked()) continue;
        // Each period's bars go to the historical-bar store every save interval, and as each bar completes.
        ticker->Timeframes()->add(std::stoi(p.BarLengthText.Text()), velmora::TimePeriodMinutes,
                                  p.BarLengthText.Text() + "min", 0, false, false, std::stoi(p.SaveIntervalText.Text()),
                                  p.IncludeBidAndAskCheck.isChecked());
    }
}

void MainForm::progress(platform::Date timestamp, int32_t eventsPlayed, float percent) {
    // Rounded to the nearest whole percent, so 99.6 shows as 100. The field itself clamps the
    // value to the range that nextTickfile has set.
    ReplayProgressBar.Value(static_cast<int32_t>(std::lround(percent)));
    ReplayProgressLabel.Text(platform::GeneralDate(timestamp) + "  Processed " + std::to_string(eventsPlayed) +
                             " events");
}

// Besides logging, this decides the exit status of a scripted run. The failure test takes in every
// code between its two ends, so codes placed between them later count as failures too. Setting the
// flag does not stop the replay; storageSettled reads it after the last file.
void MainForm::millNotification(const korvane::NotificationEvent& ev) {
    const std::string text = platform::CStr(ev.eventMessage);
    if (ev.eventCode == korvane::ApiNotifyNoContractDetails) {
        log("Error 905: " + text);
    } else {
        log("Notification " + std::to_string(ev.eventCode) + ": " + text);
    }
    // A file that could not be replayed (empty, unreadable, without a contract, or for a contract that does not
    // exist), or whose ticks could not be written: the run does not end as a success.
    if ((ev.eventCode >= korvane::ApiNotifyTickfileEmpty &&
         ev.eventCode <= korvane::ApiNotifyCantWriteToTickfileDataStore) ||
        ev.eventCode == korvane::ApiNotifyContractSpecifierInvalid)
        replayFailed_ = true;
}

// --- the end of a run ------------------------------------------------------------------------------------

void MainForm::replayCompleted() {
    ConvertButton.Enabled(true);
    SelectTickfilesButton.Enabled(true);
    ClearTickfileListButton.Enabled(true);
    StopButton.Enabled(false);
    ReplayProgressBar.Value(0);
    ReplayProgressBar.Visible(false);
    ReplayContractLabel.Text("");
    ReplayProgressLabel.Text("");
    running_ = false;
    // The window gives up its own hold on the ticker before storage is counted, so that it does
    // not keep the ticker alive during the wait.
    ticker_.reset();
    tickerConnection_.disconnect();
    // Has to come last: with nothing pending it settles the run at once, which may end the
    // program.
    awaitStorage();
}

// Serves as both the test and the text: an empty result means everything is stored, otherwise it
// reads like "2 tick-file writer(s), 1 bar writer(s)". A provider that was not created counts as
// 0.
std::string MainForm::pendingStorage() const {
    std::string pending;
    auto add = [&](size_t count, const char* what) {
        // Leaving out zero counts is what makes the empty text mean that nothing is pending.
        if (count == 0) return;
        if (!pending.empty()) pending += ", ";
        pending += std::to_string(count) + " " + what;
    };
    add(tickfiles_ ? tickfiles_->writers(platform::libraryKey).size() : 0, "tick-file writer(s)");
    add(tickStore_ ? tickStore_->writerCount() : 0, "database tick writer(s)");
    add(histData_ ? histData_->writerCount() : 0, "bar writer(s)");
    add(vaultine::drainingAccessors(), "database accessor(s) with rows to store");
    return pending;
}

// The run's last writers close as their tickers stop, and the database stores their rows on its own
// threads: the run is complete once nothing is pending.
void MainForm::awaitStorage() {
    if (pendingStorage().empty()) {
        storageSettled(true);
        return;
    }
    storageTimer_ = chronel::createIntervalTimer(platform::Variant(StorageCheckMs), chronel::ExpiryTimeUnitMilliseconds,
                                                 StorageCheckMs, false);
    storageConnection_ = storageTimer_->TimerExpired.connect([this] {
        trapped("mTapemill_ReplayCompleted", [&] {
            // Storage is looked at before the time limit, so a run whose rows are stored by the
            // very last check still counts as complete. The limit counts checks, not clock time:
            // 1000 ms at 5 ms each is reached on the 200th.
            if (pendingStorage().empty()) {
                // Stopped first, so that no further check can settle the same run twice.
                storageTimer_->StopTimer();
                storageSettled(true);
            } else if (++storageChecks_ * StorageCheckMs >= env_.storageTimeoutMs) {
                storageTimer_->StopTimer();
                storageSettled(false);
            }
        });
    });
    // Zeroed before the timer starts, giving each run the full time limit.
    storageChecks_ = 0;
    storageTimer_->StartTimer();
}

// The one place where a finished run gets its outcome. A timeout is logged without the completion
// line and ends a scripted run as failed; a window that stays open carries on.
void MainForm::storageSettled(bool stored) {
    if (!stored) {
        const std::string text = "Error - the converted data was not all stored within " +
                                 platform::CStr(env_.storageTimeoutMs / 1000.0) +
                                 " seconds; still pending: " + pendingStorage();
        log(text);
        if (closesAtEnd()) {
            message(text);
            end(ExitFailed);
        }
        return;
    }
    log("Tickfile conversion completed");
    // Stored data alone is not success: a single file that failed to replay makes the status
    // ExitFailed, even if the others were converted.
    if (closesAtEnd()) end(replayFailed_ ? ExitFailed : ExitCompleted);
}

} // namespace tapemill
