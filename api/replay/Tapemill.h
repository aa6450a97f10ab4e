// The replay controller: replays a list of tick files one after another, each into a fresh ticker taken
// from its ticker collection, at the chosen speed, with pause, resume, skip, stop and progress. For each
// file it finds a reader through the registry, settles the file's contract through the ticker's contract
// list and asks the client whether to go on. Made by Tickers::createTapemill; the current ticker and the
// controller hold each other until the file is stopped. User-interface thread only; every member may be
// called from inside the controller's own events and from the provider's reports. An exception thrown by
// a client's handler of these events, or of the ticker's and its bars' while the file plays or stops, is
// the client's: it is reported through the root's Error, and the replay goes on (the provider is not at
// fault, and stays). Only TickfilesSelected, raised inside the client's own call, lets it pass on.
#pragma once
#include "api/common/NotificationEvent.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace chronel {
class IntervalTimer;
}

namespace korvanesp {
class ITickfileServiceProvider;
class ITickfileWriter;
} // namespace korvanesp

namespace velmora {
struct CollectionChangeEvent;
}

namespace korvane {

class Contract;
class TickfileSelector;
class KorvaneAPI;
class Ticker;
class Tickers;
class TickfileReader;
class TickfileWriter;
class TickerReplayController;

enum ReplayContinueModes : int32_t { ReplayContinue = 0, ReplayCancelThisFile = 1, ReplayCancelAllFiles = 2 };

class Tapemill : public korvanesp::ITickfileInputServiceConsumer, public std::enable_shared_from_this<Tapemill> {
public:
    Tapemill() = default;
    ~Tapemill() override;

    // Refused while a ticker is allocated (0x80040402) and below 0.
    void ReplayProgressEventFrequency(int32_t value);
    int32_t ReplayProgressEventFrequency() const;
    // Refused while a ticker is allocated and for values not above 50.
    void ReplayProgressEventIntervalMillisecs(int32_t value);
    int32_t ReplayProgressEventIntervalMillisecs() const { return progressInterval_; }
    // Never refused; n > 0 n times faster than recorded, 0 as fast as possible, -n ticks n ms apart.
    void replaySpeed(int32_t value);
    int32_t replaySpeed() const { return speed_; }
    std::shared_ptr<korvane::Ticker> Ticker() const { return ticker_; }
    void TickfileSpecifier(const korvane::TickfileSpecifier& value);
    void TickfileSpecifiers(const std::vector<korvane::TickfileSpecifier>& value);
    std::vector<korvane::TickfileSpecifier> TickfileSpecifiers() const { return specifiers_; }
    void TimestampAdjustmentStart(double seconds);
    double TimestampAdjustmentStart() const { return adjustStart_; }
    void TimestampAdjustmentEnd(double seconds);
    double TimestampAdjustmentEnd() const { return adjustEnd_; }
    // False (the default): every file's contract is settled through the registry's contract-information
    // providers, looked up by the specifier the file gives, so a file replays only when one of them knows
    // it. True: a file whose reader holds a whole contract (one stored in the file) is replayed with that
    // contract as it stands, and no provider is asked; a file that gives only a specifier, or nothing, is
    // settled through the providers as before. The ticker checks the contract as it checks one looked up
    // (a tick size that is not above 0 stops it). Read when each file's reader reports that it is ready;
    // never refused.
    void useTickfileContracts(bool value) { useTickfileContracts_ = value; }
    bool useTickfileContracts() const { return useTickfileContracts_; }
    void ClearTickfileSpecifiers();
    void PauseReplay();
    // Stops the current file and goes on with the next.
    void SkipTickfile();
    // Starts with the file after the current one, resumes a paused file; nothing while a file plays.
    void StartReplay();
    void stopReplay();
    // Shows the thread's tick-file selection dialog modally (setTickfileSelectorMaker); a confirmed choice
    // replaces the list. Refused while a ticker is allocated, and when no dialog maker is installed.
    void ShowTickfileSelectionDialogue();

    platform::Event<const NotificationEvent&> Notification;
    platform::Event<int32_t, const std::string&, int32_t, const std::shared_ptr<korvane::Contract>&,
                    ReplayContinueModes&>
        QueryReplayNextTickfile;
    // The replay's end: once the last file has played, or at stopReplay. When the replay's tickers
    // recorded, it comes only after every recording is stored: each ticker has handed its writer every
    // tick and closed it (tick files are then closed), and each writer that stores on after closing (the
    // information base's) has stored them all; a program may end in its handler without losing a tick.
    // Nothing stored after 60 seconds: it comes all the same, and the ticker reports what it could not
    // hand over.
    platform::Event<> ReplayCompleted;
    // The progress event; named apart from the provider's progress report below, which C++ cannot overload
    // with a member.
    platform::Event<platform::Date, int32_t, float> ReplayProgressEvent;
    platform::Event<const std::shared_ptr<korvane::Ticker>&> TickerAllocated;
    platform::Event<int32_t, const std::string&> TickfileCompleted;
    platform::Event<> TickfilesSelected;

    // korvanesp::ITickfileInputServiceConsumer, called by the current file's provider reader.
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) override;
    void Ready(const korvanesp::TickfileSpecifier& specifier, int32_t sizeBytes) override;
    void TickfileReplayComplete() override;
    void ReplayProgress(platform::Date tickfileTimestamp, int32_t eventsPlayed, float percentComplete) override;

    // library-only
    void Tickers(platform::LibraryKey, std::weak_ptr<korvane::Tickers> value) { tickers_ = std::move(value); }
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<KorvaneAPI> value) { root_ = std::move(value); }
    platform::Date firstTickFileTime(platform::LibraryKey) const;
    int32_t tickfileCount(platform::LibraryKey) const { return static_cast<int32_t>(specifiers_.size()); }
    int32_t readerState(platform::LibraryKey) const;
    // The writer of a ticker that records, from the first provider of the root's registry that writes the
    // format; none when none does, or when the root is gone.
    std::shared_ptr<TickfileWriter> createTickfileWriter(platform::LibraryKey,
                                                         const std::shared_ptr<korvane::Ticker>& ticker,
                                                         const std::string& formatId, const std::string& location);

private:
    class TickerLink;
    friend class TickerLink;
    friend std::shared_ptr<TickerReplayController> createWriterController(std::weak_ptr<KorvaneAPI> root);

    void refuseWhileAllocated(const char* procedure, int32_t number) const;
    void passReaderParameters();
    void advance();
    void startNextFile();
    void contractSettled(uint64_t generation, const std::shared_ptr<korvane::Contract>& contract);
    void skipFromTicker(uint64_t generation);
    void stopCurrentFile();
    void stopAndRemoveTicker(std::shared_ptr<korvane::Ticker> ticker);
    void watchProvider(KorvaneAPI& root, const std::shared_ptr<korvanesp::ITickfileServiceProvider>& provider);
    void providersChanged(const velmora::CollectionChangeEvent& ev);
    void startProgressTimer();
    void stopProgressTimer();
    // Raises ReplayCompleted at once, or once every recording of the replay is stored (see there).
    void completeReplay();
    void raiseCompletions();
    bool recordingsStored() const;
    void notify(int32_t code, const std::string& prefix);
    // Raises one of the controller's events to the client's handlers: a handler that throws is reported
    // through the root's Error, naming the event, and the replay goes on.
    template <class F> void deliver(const char* event, F&& f) {
        try {
            f();
        } catch (...) {
            handlerFailed(event);
        }
    }
    void handlerFailed(const char* event) noexcept;
    std::string currentText() const;
    void selectorConfirmed();

    std::weak_ptr<KorvaneAPI> root_;
    std::weak_ptr<korvane::Tickers> tickers_;
    std::vector<korvane::TickfileSpecifier> specifiers_;
    int32_t index_ = -1;
    bool replaying_ = false;
    std::shared_ptr<korvane::Ticker> ticker_;
    std::shared_ptr<TickfileReader> reader_;
    // The provider of the current reader, only compared with those the registry removes: a removed
    // provider is terminated, and its reader takes no more calls.
    const platform::Object* readerProvider_ = nullptr;
    platform::Connection providerWatch_;
    // Inside the current reader's ReplayTickfile, whose caller goes on with the next file by itself.
    bool opening_ = false;
    std::shared_ptr<korvane::Contract> contract_;
    int32_t speed_ = 0;
    int32_t progressFrequency_ = 25;
    int32_t progressInterval_ = 0;
    double adjustStart_ = 0;
    double adjustEnd_ = 0;
    bool useTickfileContracts_ = false;
    int32_t eventsPlayed_ = 0;
    float percentComplete_ = 0;
    // One number per started file: what the ticker of an earlier file asks is recognised and ignored.
    uint64_t generation_ = 0;
    std::shared_ptr<chronel::IntervalTimer> progressTimer_;
    platform::Connection progressConnection_;
    // The writers made for the replay's tickers, until they are stored.
    struct Recording {
        std::weak_ptr<TickfileWriter> adapter;
        std::shared_ptr<korvanesp::ITickfileWriter> writer;
    };
    std::vector<Recording> recordings_;
    std::shared_ptr<chronel::IntervalTimer> storedTimer_;
    platform::Connection storedConnection_;
    int32_t storedChecks_ = 0;
    int32_t completionsDue_ = 0;
    // The selection dialog, kept after a cancel for the next request.
    std::shared_ptr<TickfileSelector> selector_;
    platform::Connection selectorConnection_;
};

} // namespace korvane
