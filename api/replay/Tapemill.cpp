/*
 * Plays a list of tickfiles one after another, each through its own ticker and reader, and raises
 * events for progress, trouble and completion. The cycle runs through advance(): with no reader it
 * starts the next file, with a held-up reader it resumes. A reader that reports Ready gets its
 * contract loaded, the ticker hands the settled contract to contractSettled, which starts the
 * ticks, and the end of the file leads back to advance(). Handlers may re-enter at many of these
 * steps, so generation_ rises when a file is started or stopped, and code that has called out
 * compares it before going on.
 */
#include "api/replay/Tapemill.h"

#include "api/common/EnumTexts.h"
#include "api/common/TradingEnums.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/marketdata/TickfileWriter.h"
#include "api/replay/TickfileReader.h"
#include "api/replay/TickfileSelector.h"
#include "api/replay/TickfileSelectorInternal.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/TickerReplayController.h"
#include "api/ticker/Tickers.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "platform/ScopeGuard.h"
#include "runtime/IntervalTimer.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IRecordingStore.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "spinterfaces/ITickfileWriter.h"
#include "velmora/CollectionChangeListener.h"

#include <utility>

namespace korvane {

namespace {

// Timer period for a replay at speed 0 with no interval set. ReplayProgress raises no event at
// speed 0, so this timer is what reports progress then.
constexpr int32_t DefaultProgressMillisecs = 500;

// Does not return, so code after a check such as "if (!reader_) refuse(...)" may use reader_
// directly.
[[noreturn]] void refuse(int32_t number, const char* procedure, const char* description) {
    throw platform::Error(number, platform::errorSource("Korvane25", "Tapemill", procedure), description);
}

} // namespace

// What the ticker of one file holds of its controller. It carries the file's generation, so that a call
// the ticker makes after the controller has moved on (a deferred stop asking to skip) does nothing.
class Tapemill::TickerLink : public TickerReplayController {
public:
    TickerLink(std::shared_ptr<Tapemill> owner, uint64_t generation)
        : owner_(std::move(owner)), generation_(generation) {}
    void Contract(const std::shared_ptr<korvane::Contract>& value) override {
        owner_->contractSettled(generation_, value);
    }
    // Unlike the controller's own SkipTickfile, this road never throws for a file that is no
    // longer playing; the generation check drops the call.
    void SkipTickfile() override { owner_->skipFromTicker(generation_); }
    // Carries no generation: the writer belongs to the ticker passed in, whatever file the
    // controller is at.
    std::shared_ptr<TickfileWriter> createTickfileWriter(const std::shared_ptr<korvane::Ticker>& ticker,
                                                         const std::string& formatId,
                                                         const std::string& location) override {
        return owner_->createTickfileWriter(platform::libraryKey, ticker, formatId, location);
    }

private:
    // A strong reference: the controller lives as long as a ticker holds this link. As the
    // controller also holds the ticker, stopAndRemoveTicker must clear the link to break the
    // circle.
    std::shared_ptr<Tapemill> owner_;
    uint64_t generation_;
};

std::shared_ptr<Tapemill> Tickers::createTapemill() {
    auto t = std::make_shared<Tapemill>();
    // The controller gets a weak reference to this collection; startNextFile locks it to add a
    // ticker for each file.
    t->Tickers(platform::libraryKey, weak_from_this());
    t->korvaneAPI(platform::libraryKey, root_);
    return t;
}

// The writer-only controller replays nothing: it never starts a file, so the contract and the skip of its
// link find no reader and no ticker to act on.
std::shared_ptr<TickerReplayController> createWriterController(std::weak_ptr<KorvaneAPI> root) {
    // The link returned below becomes the sole owner of this controller. Only root_ is set, which
    // is what createTickfileWriter needs to find a provider.
    auto t = std::make_shared<Tapemill>();
    t->korvaneAPI(platform::libraryKey, std::move(root));
    return std::make_shared<Tapemill::TickerLink>(std::move(t), 0);
}

// Ends both timers. Completions still waiting for recordings to be stored are not raised once the
// controller is gone.
Tapemill::~Tapemill() {
    stopProgressTimer();
    if (storedTimer_) storedTimer_->StopTimer();
}

// --- settings ----------------------------------------------------------------------------------------

void Tapemill::refuseWhileAllocated(const char* procedure, int32_t number) const {
    // ticker_ is the mark of a file in hand, so settings are refused from the moment its ticker is
    // added until it is given back. The caller passes the error number because the setters differ
    // in it.
    if (ticker_) refuse(number, procedure, "Tickfile is already replaying");
}

void Tapemill::ReplayProgressEventFrequency(int32_t value) {
    refuseWhileAllocated("(Let)ReplayProgressEventFrequency", platform::errors::InvalidArgument);
    if (value < 0)
        refuse(platform::errors::InvalidArgument, "(Let)ReplayProgressEventFrequency", "Value cannot be less than 0");
    // Zero is accepted and switches off the events raised by count in ReplayProgress.
    progressFrequency_ = value;
    passReaderParameters();
}

int32_t Tapemill::ReplayProgressEventFrequency() const {
    // With a reader present the answer is the reader's, which can differ from the value set: a
    // frequency of 0 is handed to the reader as 10.
    return reader_ ? reader_->ReplayProgressEventFrequency() : progressFrequency_;
}

void Tapemill::ReplayProgressEventIntervalMillisecs(int32_t value) {
    refuseWhileAllocated("(Let)ReplayProgressEventIntervalMillisecs", platform::errors::InvalidState);
    // 50 itself is refused and 51 is the lowest value taken. The 0 that startProgressTimer reads
    // as "no interval" therefore cannot be set through here.
    if (value <= 50)
        refuse(platform::errors::InvalidArgument, "(Let)ReplayProgressEventIntervalMillisecs",
               "Value must be greater than 50");
    progressInterval_ = value;
}

// May be called while a file plays, so the ticker's clock and the reader are both told at once to
// keep them in step. The progress timer is left alone: it looks at speed_ when a file starts or
// resumes.
void Tapemill::replaySpeed(int32_t value) {
    speed_ = value;
    if (ticker_) ticker_->clockRate(platform::libraryKey, value);
    passReaderParameters();
}

void Tapemill::TickfileSpecifier(const korvane::TickfileSpecifier& value) {
    refuseWhileAllocated("(Let)TickfileSpecifiers", platform::errors::InvalidState);
    specifiers_.assign(1, value);
    // startNextFile raises index_ before using it, so -1 makes the first file number 0.
    index_ = -1;
}

void Tapemill::TickfileSpecifiers(const std::vector<korvane::TickfileSpecifier>& value) {
    refuseWhileAllocated("(Let)TickfileSpecifiers", platform::errors::InvalidState);
    specifiers_ = value;
    index_ = -1;
}

// Kept here and copied to each new reader before it opens its file, hence the refusal while a file
// is in hand.
void Tapemill::TimestampAdjustmentStart(double seconds) {
    refuseWhileAllocated("(Let)TimestampAdjustmentStart", platform::errors::InvalidState);
    adjustStart_ = seconds;
}

void Tapemill::TimestampAdjustmentEnd(double seconds) {
    refuseWhileAllocated("(Let)TimestampAdjustmentEnd", platform::errors::InvalidState);
    adjustEnd_ = seconds;
}

// Not refused during a replay. The file in hand plays on, since its specifier was copied; the next
// advance() then finds an empty list and completes the replay.
void Tapemill::ClearTickfileSpecifiers() {
    specifiers_.clear();
    index_ = -1;
}

platform::Date Tapemill::firstTickFileTime(platform::LibraryKey) const {
    // Throws without a reader, where readerState answers 0 instead.
    if (!reader_) refuse(platform::errors::InvalidState, "firstTickFileTime", "Tickfile reader not yet created");
    return reader_->FirstTickFileTime();
}

int32_t Tapemill::readerState(platform::LibraryKey) const {
    return reader_ ? reader_->State() : 0;
}

void Tapemill::passReaderParameters() {
    if (!reader_) return;
    // The reader needs a count even when no event is raised by count, because its reports also
    // refresh the figures the progress timer shows. A frequency of 25 goes through as 25 at speed
    // 100, but as 10 at speed 0.
    reader_->ReplayProgressEventFrequency(speed_ == 0 || progressFrequency_ == 0 ? 10 : progressFrequency_);
    reader_->replaySpeed(speed_);
}

// --- controlling the replay --------------------------------------------------------------------------

void Tapemill::PauseReplay() {
    if (!ticker_ || !reader_) refuse(platform::errors::InvalidState, "PauseReplay", "Tickfile is not replaying");
    auto self = shared_from_this();
    // The ticker is paused first, so ticks the reader still delivers before it pauses are dropped.
    // The progress timer runs on during the pause.
    ticker_->pauseTicker(platform::libraryKey);
    reader_->pauseReplay();
}

// The client's skip: it moves to the next file whatever state the reader is in, and throws when
// nothing is playing.
void Tapemill::SkipTickfile() {
    if (!ticker_ || !reader_) refuse(platform::errors::InvalidState, "SkipTickfile", "Tickfile is not replaying");
    auto self = shared_from_this();
    stopCurrentFile();
    advance();
}

void Tapemill::skipFromTicker(uint64_t generation) {
    // The ticker of the current file stopping by itself (the end of the file, a client's stop) moves the
    // replay on; the ticker of a file already stopped asks for nothing.
    if (generation != generation_ || !ticker_) return;
    // stopCurrentFile clears the ticker's link, and that link may hold the last reference to this
    // controller; self keeps it alive until advance() has returned.
    auto self = shared_from_this();
    stopCurrentFile();
    advance();
}

// Starts, resumes or does nothing, as advance() finds it: with no reader the next file starts,
// with a reader in state 2 play goes on, and in another state the call has no effect.
void Tapemill::StartReplay() {
    auto self = shared_from_this();
    replaying_ = true;
    advance();
}

void Tapemill::stopReplay() {
    if (!replaying_) return;
    auto self = shared_from_this();
    // Cleared before the file is stopped, so that a startNextFile further up the stack, or a call
    // posted by providersChanged, sees the end and starts no further file. A second stopReplay
    // then returns at once and raises no second completion.
    replaying_ = false;
    stopCurrentFile();
    index_ = -1;
    completeReplay();
}

void Tapemill::advance() {
    if (!reader_) {
        // A ticker whose reader was dropped (2009) has nothing more to play.
        if (ticker_) {
            // Raised before the stop, so a late request from this ticker no longer matches.
            ++generation_;
            stopAndRemoveTicker(std::move(ticker_));
        }
        startNextFile();
        // A replay that ended inside (a file that failed to open skipped on to the end of the list, or a
        // handler stopped it) has already said so.
        if (!reader_ && replaying_) {
            // Put back before the completion is raised: a handler that calls StartReplay begins
            // again at the first file.
            index_ = -1;
            replaying_ = false;
            completeReplay();
        }
        return;
    }
    // A reader in any other state is left as it is, so a StartReplay during play does not start it
    // twice.
    if (reader_->State() == 2) {
        startProgressTimer();
        // A paused ticker drops every tick, so it runs again before the ticks come.
        if (ticker_) ticker_->resumeTicker(platform::libraryKey);
        reader_->startReplay();
    }
}

void Tapemill::startNextFile() {
    // Each turn tries one file, and the loop ends when a reader is in place, the list is used up,
    // or the replay was stopped or moved on meanwhile. If file 0 has no provider, its ticker is
    // given back and index_ goes to 1; with two files it ends at 2, and advance() resets it.
    for (;;) {
        ++index_;
        if (specifiers_.empty() || index_ >= static_cast<int32_t>(specifiers_.size())) return;
        auto tickers = tickers_.lock();
        auto root = root_.lock();
        // Returns with no reader, which advance() treats like the end of the list and reports as a
        // completion.
        if (!tickers || !root) return;
        // The local copy is what later steps compare with generation_ to learn whether a handler
        // has moved the replay.
        const uint64_t generation = ++generation_;
        auto ticker = tickers->add(false);
        ticker_ = ticker;
        // The link, the replaying flag and the clock rate are set before TickerAllocated, so the
        // handler gets a ticker that is already tied to this file.
        ticker->Tapemill(platform::libraryKey, std::make_shared<TickerLink>(shared_from_this(), generation));
        ticker->replayingTickfile(platform::libraryKey, true);
        ticker->clockRate(platform::libraryKey, speed_);
        deliver("Tapemill.TickerAllocated", [&] { TickerAllocated(ticker); });
        if (generation != generation_) return; // the handler stopped or moved the replay itself
        // A copy, because ClearTickfileSpecifiers may empty the list while ReplayTickfile is still
        // using it.
        const korvane::TickfileSpecifier spec = specifiers_.at(static_cast<size_t>(index_));
        auto provider = root->ServiceProviders()->tickfileProvider(platform::libraryKey, korvanesp::TickfileCanRead,
                                                                   spec.tickfileFormatID);
        if (provider) {
            auto reader = std::make_shared<TickfileReader>();
            reader->dataConsumer(ticker);
            reader->serviceProviderReader(
                provider->CreateTickfileReader(reader, shared_from_this(), spec.tickfileFormatID));
            // Stored before ReplayTickfile, which may report from inside the call: Ready ignores a
            // report when reader_ is empty, and a skip needs it as well.
            reader_ = reader;
            watchProvider(*root, provider);
            passReaderParameters();
            reader->TimestampAdjustmentStart(adjustStart_);
            reader->TimestampAdjustmentEnd(adjustEnd_);
            // Tells providersChanged that this loop is on the stack and will go on by itself. The
            // old value is put back, not false, because a skip inside ReplayTickfile can run a
            // nested startNextFile while the outer one is still opening; the guard also restores
            // it when an exception leaves.
            const bool wasOpening = std::exchange(opening_, true);
            platform::ScopeGuard opened([this, wasOpening] { opening_ = wasOpening; });
            reader->ReplayTickfile(spec);
        }
        if (reader_) return;
        // A skip reported during ReplayTickfile has moved on by itself, to the end of the list perhaps.
        if (!replaying_) return;
        // Checked against both the generation and the ticker, so that a ticker allocated by a
        // nested start is not taken away here.
        if (generation == generation_ && ticker_ == ticker) {
            // A file that cannot be started gives its ticker back rather than leaving it allocated.
            ticker_.reset();
            stopAndRemoveTicker(ticker);
        }
        // Lets waiting events run between files that could not be started, so a long list of them
        // does not hold up the loop.
        platform::EventLoop::current().doEvents();
    }
}

void Tapemill::watchProvider(KorvaneAPI& root, const std::shared_ptr<korvanesp::ITickfileServiceProvider>& provider) {
    // A plain pointer used for comparison and never followed, so it does not keep the provider
    // alive.
    readerProvider_ = provider.get();
    // One connection serves every file; only the provider being looked for changes.
    if (providerWatch_.connected()) return;
    providerWatch_ = root.ServiceProviders()->CollectionChanged.connect(
        [this](const velmora::CollectionChangeEvent& ev) { providersChanged(ev); });
}

void Tapemill::providersChanged(const velmora::CollectionChangeEvent& ev) {
    // Reacts to the removal of the current file's provider alone; other providers may come and go
    // during a replay.
    if (ev.changeType != velmora::CollectionItemRemoved || !reader_ || ev.affectedItem.get() != readerProvider_) return;
    // The provider of the current file is gone (a fatal error of its own, such as a header it cannot
    // read, removes every provider): the file cannot go on, and the replay goes on with the next one as
    // after a file that cannot be opened, to its end.
    auto self = shared_from_this();
    readerProvider_ = nullptr;
    stopProgressTimer();
    // Taken out of reader_ before the call, so whatever providerTerminated calls back finds no
    // reader. The ticker stays for now: advance() or startNextFile gives it back.
    if (auto reader = std::move(reader_)) reader->providerTerminated();
    // startNextFile sees the missing reader when ReplayTickfile returns and tries the next file
    // itself; posting as well would move on twice.
    if (opening_) return;
    // Reported from inside the provider's own call: the replay goes on once that call has returned.
    platform::EventLoop::current().post([weak = weak_from_this(), generation = generation_] {
        // By now the replay may have been stopped, moved on or given a new reader, and in each of
        // these cases the posted call must do nothing.
        auto mill = weak.lock();
        if (!mill || generation != mill->generation_ || mill->reader_ || !mill->replaying_) return;
        mill->advance();
    });
}

// Takes the pointer by value so that callers can move ticker_ in: the member is already empty
// while StopTicker runs.
void Tapemill::stopAndRemoveTicker(std::shared_ptr<korvane::Ticker> ticker) {
    if (!ticker) return;
    // Cleared before the stop, since a stopping ticker asks its link to skip, and that would start
    // the next file in the middle of stopping this one.
    ticker->Tapemill(platform::libraryKey, nullptr);
    deliver("the ticker's stop", [&] { ticker->StopTicker(); });
}

// Gives up the file in hand but touches neither index_ nor replaying_, so the caller decides what
// follows: advance() for the next file, completeReplay() for the end. The generation rises and
// each member is emptied before the call on it, so a call back into the controller meets no
// half-stopped file.
void Tapemill::stopCurrentFile() {
    stopProgressTimer();
    ++generation_;
    if (auto reader = std::move(reader_)) reader->stopReplay();
    stopAndRemoveTicker(std::move(ticker_));
}

// --- recording ---------------------------------------------------------------------------------------

std::shared_ptr<TickfileWriter> Tapemill::createTickfileWriter(platform::LibraryKey,
                                                               const std::shared_ptr<korvane::Ticker>& ticker,
                                                               const std::string& formatId,
                                                               const std::string& location) {
    // Null is the answer when the root or the ticker is missing, no provider writes the format, or
    // the provider makes no writer.
    auto root = root_.lock();
    if (!root || !ticker) return nullptr;
    auto provider =
        root->ServiceProviders()->tickfileProvider(platform::libraryKey, korvanesp::TickfileCanWrite, formatId);
    if (!provider) return nullptr;
    auto providerWriter =
        provider->CreateTickfileWriter(ticker->tickfileOutputConsumer(platform::libraryKey), formatId, location);
    if (!providerWriter) return nullptr;
    auto adapter = std::make_shared<TickfileWriter>(providerWriter);
    // Only a replay waits for its recordings: the controller of a ticker that records live replays nothing.
    if (replaying_) recordings_.push_back({adapter, std::move(providerWriter)});
    return adapter;
}

// True when nothing is left to wait for, so a replay without recordings completes at once. The
// adapter is held weakly, and one already destroyed counts as closed; the provider's writer is
// held strongly so it can still be asked afterwards. A writer that is no IRecordingStore counts as
// stored once its adapter is closed.
bool Tapemill::recordingsStored() const {
    for (const Recording& r : recordings_) {
        const auto adapter = r.adapter.lock();
        if (adapter && !adapter->closed()) return false; // the ticker still holds ticks for it
        const auto* store = dynamic_cast<const korvanesp::IRecordingStore*>(r.writer.get());
        if (store && !store->recordingStored()) return false;
    }
    return true;
}

// Every end of a replay passes through here. It raises the completion at once if the recordings
// are stored, and otherwise looks again every 10 ms.
void Tapemill::completeReplay() {
    constexpr int32_t CheckMillisecs = 10;
    // 60000 / 10 = 6000 checks, about a minute, after which the completion is raised even if a
    // recording is not stored.
    constexpr int32_t MaxChecks = 60000 / CheckMillisecs;
    // Counted before the early return: if two replays end during one wait, the count is 2 and the
    // single timer raises both completions.
    ++completionsDue_;
    if (storedTimer_) return; // already waiting: the wait raises this completion too
    if (recordingsStored()) {
        raiseCompletions();
        return;
    }
    storedChecks_ = 0;
    storedTimer_ = chronel::createIntervalTimer(platform::Variant(CheckMillisecs), chronel::ExpiryTimeUnitMilliseconds,
                                                CheckMillisecs, false);
    // The weak reference keeps the timer, which the controller owns, from keeping the controller
    // alive in turn.
    storedConnection_ = storedTimer_->TimerExpired.connect([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Failed checks 1 to 5999 keep waiting; the 6000th falls through. The counter does not
        // rise on a check that finds everything stored.
        if (!self->recordingsStored() && ++self->storedChecks_ < MaxChecks) return;
        self->storedTimer_->StopTimer();
        // Released before the completions are raised: a handler may run another replay to its end,
        // and completeReplay would not start a new wait while storedTimer_ is set.
        self->storedTimer_.reset();
        self->storedConnection_.disconnect();
        self->raiseCompletions();
    });
    storedTimer_->StartTimer();
}

void Tapemill::raiseCompletions() {
    // Emptied before the handlers run, so that recordings of a replay started by one of them are
    // kept.
    recordings_.clear();
    // One for each replay that ended while the recordings were being stored.
    while (completionsDue_ > 0) {
        // Lowered before the event, so a handler that ends another replay and comes back here does
        // not raise this completion again.
        --completionsDue_;
        deliver("Tapemill.ReplayCompleted", [&] { ReplayCompleted(); });
    }
}

// --- what the reader reports -------------------------------------------------------------------------

void Tapemill::Ready(const korvanesp::TickfileSpecifier& specifier, int32_t) {
    // A report for a file that has been given up in the meantime is dropped.
    if (!reader_ || !ticker_) return;
    auto self = shared_from_this();
    korvane::TickfileSpecifier record;
    record.tickfileFormatID = specifier.tickfileFormatID;
    record.filename = specifier.filename;
    // Becomes null when the contract is of another implementation; the search below then passes
    // over it.
    record.Contract = std::dynamic_pointer_cast<korvane::Contract>(specifier.Contract);
    record.From = specifier.From;
    record.To = specifier.To;
    record.EntireSession = specifier.EntireSession;

    std::shared_ptr<ContractSpecifier> spec;
    // The specifier is looked for in order: the contract stored in the file, the reader's own
    // specifier, the contract named in the request, and last the contract settled most recently. A
    // file without details thus plays on the contract of the file before it.
    const auto stored = std::dynamic_pointer_cast<korvane::Contract>(reader_->Contract());
    if (stored) spec = stored->specifier();
    if (!spec) spec = std::dynamic_pointer_cast<ContractSpecifier>(reader_->ContractSpecifier());
    if (!spec && record.Contract) spec = record.Contract->specifier();
    if (!spec && contract_) spec = contract_->specifier();
    if (!spec) {
        // Stays empty when the specifier cannot be put into words; the notification goes out all
        // the same.
        std::string text;
        try {
            text = TickfileSpecifierToString(record);
        } catch (const platform::Error&) {
        }
        NotificationEvent ev;
        ev.source = shared_from_this();
        ev.eventCode = ApiNotifyNoContractDetails;
        ev.eventMessage = platform::Variant("Contract details must be supplied for tickfile: " + text);
        // The reader goes, and with it the ticker allocated for the file: nothing can play on it.
        auto ticker = std::move(ticker_);
        ++generation_;
        if (auto reader = std::move(reader_)) reader->stopReplay();
        stopAndRemoveTicker(std::move(ticker));
        deliver("Tapemill.Notification", [&] { Notification(ev); });
        return;
    }
    auto root = root_.lock();
    if (!root) return;
    auto contracts = root->NewContracts(spec);
    auto ticker = ticker_;
    // The ticker must have the collection before it is filled, because the ticker is what picks up
    // the contract and calls contractSettled.
    ticker->Contracts(platform::libraryKey, contracts);
    if (useTickfileContracts_ && stored && stored->specifier()) {
        // The list the providers would have filled, filled with the file's own contract and ended as a
        // load ends: the ticker settles it by the same road.
        spec->Locked(platform::libraryKey, true);
        contracts->add(platform::libraryKey, stored);
        contracts->raiseNoMoreContractDetails(platform::libraryKey);
        return;
    }
    // Without a usable contract from the file, the providers are asked, and the replay waits until
    // the ticker reports the contract.
    contracts->Load();
}

void Tapemill::contractSettled(uint64_t generation, const std::shared_ptr<korvane::Contract>& contract) {
    if (generation != generation_) return;
    auto self = shared_from_this();
    // Remembered even when the reader is gone, as the fallback that Ready uses for files without
    // contract details.
    contract_ = contract;
    if (!reader_ || !ticker_) return;
    reader_->Contract(std::dynamic_pointer_cast<korvanesp::IContract>(contract));
    const int32_t size = reader_->TickfileSizeBytes();
    // Set before the query, so a handler that asks the ticker for the time gets the start of the
    // file.
    ticker_->timestamp(platform::libraryKey, reader_->FirstTickFileTime());
    // What happens when no handler changes the mode.
    ReplayContinueModes mode = ReplayContinue;
    deliver("Tapemill.QueryReplayNextTickfile",
            [&] { QueryReplayNextTickfile(index_, currentText(), size, contract, mode); });
    if (generation != generation_) return; // the handler skipped or stopped the file itself
    switch (mode) {
    case ReplayContinue:
        startProgressTimer();
        // Checked again because a lost provider or a contract reported as nonexistent empties
        // reader_ without raising generation_.
        if (reader_) reader_->startReplay();
        break;
    case ReplayCancelThisFile:
        SkipTickfile();
        break;
    case ReplayCancelAllFiles:
        // Ends the replay as stopReplay does: a stopped reader left behind would make the next
        // StartReplay do nothing.
        stopReplay();
        break;
    }
}

void Tapemill::TickfileReplayComplete() {
    if (!ticker_) return;
    auto self = shared_from_this();
    // Index and name are read before the event, as a handler may change both. After
    // ClearTickfileSpecifiers the index is -1 and the name empty.
    const auto index = index_;
    const std::string filename =
        index >= 0 && index < static_cast<int32_t>(specifiers_.size()) ? specifiers_[size_t(index)].filename : "";
    deliver("Tapemill.TickfileCompleted", [&] { TickfileCompleted(index, filename); });
    const uint64_t generation = generation_;
    // The usual road to the next file: the stopping ticker asks its link to skip, and
    // skipFromTicker stops the reader and calls advance(). The generation has then changed, and
    // the step below is left out.
    if (auto ticker = ticker_) deliver("the ticker's stop", [&] { ticker->StopTicker(); });
    // A ticker that was not Running or Paused has not asked to move on: the controller does.
    if (generation == generation_ && ticker_) {
        stopCurrentFile();
        advance();
    }
}

void Tapemill::ReplayProgress(platform::Date tickfileTimestamp, int32_t eventsPlayed, float percentComplete) {
    // Kept for the progress timer, whose events repeat the latest figures.
    eventsPlayed_ = eventsPlayed;
    percentComplete_ = percentComplete;
    if (reader_) reader_->percentComplete(percentComplete);
    // With a frequency of 50, a speed of 100 and an interval of 1000, events come both from here
    // and from the timer. At speed 0 or frequency 0 they come from the timer alone, if one runs.
    if (speed_ != 0 && progressFrequency_ > 0)
        deliver("Tapemill.ReplayProgressEvent",
                [&] { ReplayProgressEvent(tickfileTimestamp, eventsPlayed, percentComplete); });
}

void Tapemill::NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) {
    auto self = shared_from_this();
    // Skip goes on to the next file. StopFile gives up the file and waits for a StartReplay.
    // DropReader stops the reader but leaves the ticker allocated, so settings stay refused until
    // advance() gives it back.
    enum Action { Nothing, Skip, StopFile, DropReader };
    int32_t code = 0;
    const char* prefix = nullptr;
    Action action = Nothing;
    switch (eventCode) {
    case korvanesp::TickfileEventFileEmpty:
    case korvanesp::TickfileEventFileDoesNotExist:
        code = ApiNotifyTickfileEmpty, prefix = "Empty tickfile: ", action = Skip;
        break;
    case korvanesp::TickfileEventFileInvalid:
        code = ApiNotifyTickfileInvalid, prefix = "Not a valid tickfile: ", action = Skip;
        break;
    case korvanesp::TickfileEventFileVersionNotSupported:
        code = ApiNotifyTickfileVersionNotSupported, prefix = "Tickfile version not supported: ", action = Skip;
        break;
    case korvanesp::TickfileEventInvalidContractDetails:
        code = ApiNotifyContractDetailsInvalid, prefix = "Tickfile contains invalid contract details: ", action = Skip;
        break;
    case korvanesp::TickfileEventNoContractDetails:
        code = ApiNotifyNoContractDetails, prefix = "Tickfile contains no contract details: ", action = Skip;
        break;
    case korvanesp::TickfileEventDataSourceCantConnect:
        code = ApiNotifyTickfileDataSourceNotResponding,
        prefix = "Can't connect to tickfile data source: ", action = StopFile;
        break;
    case korvanesp::TickfileEventDataSourceNotResponding:
        code = ApiNotifyTickfileDataSourceNotResponding,
        prefix = "Tickfile data source not responding: ", action = StopFile;
        break;
    case korvanesp::TickfileEventRetryingConnection:
        code = ApiNotifyRetryingConnectionToTickfileDataSource,
        prefix = "Retrying connection to tickfile data source: ";
        break;
    case korvanesp::TickfileEventContractDoesNotExist:
        code = ApiNotifyContractSpecifierInvalid,
        prefix = "The specified contract does not exist: ", action = DropReader;
        break;
    case korvanesp::TickfileEventConnected:
        code = ApiNotifyConnectedToTickfileDataSource, prefix = "Connected to tickfile: ";
        break;
    default:
        // Codes unknown here go to the root as a provider's error, with the provider's name;
        // without a root they are dropped.
        if (auto root = root_.lock())
            root->raiseServiceProviderError(platform::libraryKey, eventCode, eventMessage,
                                            root->ServiceProviders()->providerName(platform::libraryKey, spHandle));
        return;
    }
    // Comes before the action, because the text names the file at index_ and a skip moves that on.
    notify(code, prefix);
    switch (action) {
    case Nothing:
        break;
    case Skip:
        // The notification's handler may have stopped the file already, and SkipTickfile would
        // then throw.
        if (ticker_ && reader_) SkipTickfile();
        break;
    case StopFile:
        stopCurrentFile();
        break;
    case DropReader:
        if (auto reader = std::move(reader_)) reader->stopReplay();
        break;
    }
}

void Tapemill::notify(int32_t code, const std::string& prefix) {
    NotificationEvent ev;
    ev.source = shared_from_this();
    ev.eventCode = code;
    ev.eventMessage = platform::Variant(prefix + currentText());
    deliver("Tapemill.Notification", [&] { Notification(ev); });
}

// Must not throw. With the root gone, the failure goes to the log instead.
void Tapemill::handlerFailed(const char* event) noexcept {
    if (auto root = root_.lock()) {
        root->handlerFailed(platform::libraryKey, event);
        return;
    }
    platform::log(platform::LogLevel::Error, "Korvane25.Tapemill", event);
}

std::string Tapemill::currentText() const {
    // Holds for -1, when no file is chosen, and for an index past the end of the list.
    if (index_ < 0 || index_ >= static_cast<int32_t>(specifiers_.size())) return {};
    try {
        return TickfileSpecifierToString(specifiers_[static_cast<size_t>(index_)]);
    } catch (const platform::Error&) {
        return {}; // no filename and no contract: nothing to name it by
    }
}

// --- progress ----------------------------------------------------------------------------------------

void Tapemill::startProgressTimer() {
    // With no interval set, a nonzero speed gets its events by count from ReplayProgress. An
    // interval of 200 gives a 200 ms timer at every speed.
    if (progressInterval_ == 0 && speed_ != 0) return;
    // A resume comes through here with a timer still running; without this the old one would be
    // replaced unstopped.
    stopProgressTimer();
    const int32_t period = progressInterval_ == 0 ? DefaultProgressMillisecs : progressInterval_;
    progressTimer_ =
        chronel::createIntervalTimer(platform::Variant(0), chronel::ExpiryTimeUnitMilliseconds, period, false);
    std::weak_ptr<Tapemill> weak = weak_from_this();
    progressConnection_ = progressTimer_->TimerExpired.connect([weak] {
        auto self = weak.lock();
        if (!self) return;
        // The ticker's own time, or an empty date when the ticker has been given back.
        const platform::Date now = self->ticker_ ? self->ticker_->timestamp() : platform::Date{};
        self->deliver("Tapemill.ReplayProgressEvent",
                      [&] { self->ReplayProgressEvent(now, self->eventsPlayed_, self->percentComplete_); });
    });
    progressTimer_->StartTimer();
}

void Tapemill::stopProgressTimer() {
    // Callers need not know whether a timer runs.
    if (!progressTimer_) return;
    progressTimer_->StopTimer();
    progressConnection_.disconnect();
    progressTimer_.reset();
}

// --- the selection dialog ---------------------------------------------------------------------------

void Tapemill::ShowTickfileSelectionDialogue() {
    refuseWhileAllocated("ShowTickfileSelectionDialogue", platform::errors::InvalidState);
    auto self = shared_from_this();
    // A dialogue closed without a confirmation is kept and shown again next time; a confirmed one
    // is released, and a new one is made.
    if (!selector_) {
        auto selector = createTickfileSelector();
        if (!selector)
            refuse(platform::errors::InvalidState, "ShowTickfileSelectionDialogue",
                   "No tickfile selection dialogue is installed");
        selector->korvaneAPI(root_);
        std::weak_ptr<Tapemill> weak = weak_from_this();
        selectorConnection_ = selector->TickfilesSelected.connect([weak] {
            if (auto mill = weak.lock()) mill->selectorConfirmed();
        });
        selector_ = std::move(selector);
    }
    // Held for the whole modal show: a confirmation inside it releases the controller's reference.
    auto selector = selector_;
    // Asked for at each showing, since providers can be added or removed between two of them.
    // Without a root the list is empty.
    std::vector<TickfileFormatSpecifier> formats;
    if (auto root = root_.lock())
        formats = root->ServiceProviders()->SupportedInputTickfileFormats(platform::libraryKey);
    selector->SupportedTickfileFormats(formats);
    selector->showModal();
}

void Tapemill::selectorConfirmed() {
    auto self = shared_from_this();
    // Taken out first, so a second confirmation of the same dialogue finds nothing and returns.
    auto selector = std::move(selector_);
    if (!selector) return;
    selectorConnection_.disconnect();
    // Unloaded even when a handler of the controller's event throws; the next request makes a new one.
    platform::ScopeGuard unload([&selector] { selector->unload(); });
    selector->hide();
    specifiers_ = selector->TickfileSpecifiers();
    // Raised last, when the new list is in place and a handler can start the replay from it.
    TickfilesSelected();
}

} // namespace korvane
