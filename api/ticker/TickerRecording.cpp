// Recording: the writer the ticker gets for its output tick file, what the provider reports back about
// it, and what becomes of it at the stop.
#include "api/common/TradingEnums.h"
#include "api/marketdata/TickfileWriter.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/TickerReplayController.h"
#include "platform/Log.h"
#include "spinterfaces/EventCodes.h"

namespace korvane {

// The consumer the provider's writer reports to. It holds the ticker weakly: the writer belongs to the
// ticker, and a stopped ticker that keeps its writer is kept by its own reference.
class Ticker::WriterConsumer final : public korvanesp::ITickfileOutputServiceConsumer {
public:
    explicit WriterConsumer(std::weak_ptr<Ticker> ticker) : ticker_(std::move(ticker)) {}
    void Ready(bool value) override {
        if (auto t = ticker_.lock()) t->Ready(value);
    }
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) override {
        if (auto t = ticker_.lock()) t->TickfileNotifyEvent(eventCode, eventMessage, spHandle);
    }
    void OutputTickfileCreated(const std::string& filename) override {
        if (auto t = ticker_.lock()) t->OutputTickfileCreated(filename);
    }

private:
    std::weak_ptr<Ticker> ticker_;
};

std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer> Ticker::tickfileOutputConsumer(platform::LibraryKey) {
    return std::make_shared<WriterConsumer>(weak_from_this());
}

void Ticker::setUpWriter() {
    // The controller that replays into the ticker serves its writer; a ticker fed by nothing of the kind
    // asks a controller of its own, bound to its root, which it needs for nothing else.
    auto controller = replayController_;
    if (!controller) controller = createWriterController(root_);
    writer_ = controller->createTickfileWriter(shared_from_this(), outputTickfileFormat_, outputTickfilePath_);
    if (!writer_) {
        // Nothing can write this format: recording is given up, and said so, rather than failing on
        // every tick.
        writeToTickFile_ = false;
        notify(ApiNotifyTickfileDataSourceNotResponding,
               "Can't connect to tickfile data source for output: no provider writes the format '" +
                   outputTickfileFormat_ + "'");
        return;
    }
    writer_->Contract(contract_);
}

void Ticker::writerAtStop() {
    if (!writer_) return;
    if (writer_->bufferedTickCount() > 0 && !writer_->Ready()) {
        writerReleaseTimer_ =
            chronel::createIntervalTimer(platform::Variant(60), chronel::ExpiryTimeUnitSeconds, 0, false);
        writerReleaseConnection_ = writerReleaseTimer_->TimerExpired.connect([this] {
            auto keep = shared_from_this();
            ProviderCall call(*this);
            releaseKeptWriter(true);
        });
        writerReleaseTimer_->StartTimer();
        selfReference_ = shared_from_this();
        return;
    }
    auto writer = std::move(writer_);
    writer->closeOutputFile();
}

void Ticker::releaseKeptWriter(bool reportLoss) {
    auto writer = std::move(writer_);
    auto keep = std::move(selfReference_);
    if (auto timer = std::move(writerReleaseTimer_)) timer->StopTimer();
    writerReleaseConnection_.disconnect();
    if (!writer) return;
    const int32_t lost = writer->bufferedTickCount();
    writer->closeOutputFile();
    if (reportLoss && lost > 0) {
        const std::string message = "Tickfile data store write fail: " + std::to_string(lost) +
                                    " buffered ticks were not written before the output file was closed";
        // Lost ticks are said in the log as well: a notification reaches only the clients still listening
        // to a ticker stopped a minute ago.
        platform::log(platform::LogLevel::Error, "Korvane25.Ticker::closeTickfileWriter", key_ + ": " + message);
        notify(ApiNotifyCantWriteToTickfileDataStore, message);
    }
}

void Ticker::Ready(bool value) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (writer_) writer_->Ready(value);
        // A stopped ticker keeps its writer only for the ticks it still buffers: the file is closed once
        // they have been written, not on a report that the provider cannot take them yet.
        if (state_ == TickerStateStopped && writer_ && value) releaseKeptWriter(false);
        writerNotification(value ? WriterReady : WriterNotReady, {});
    } catch (...) {
        fatal("Korvane25.TickerITickfileOutputServiceConsumer_Ready");
    }
}

void Ticker::OutputTickfileCreated(const std::string& filename) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        writerNotification(WriterFileCreated, filename);
    } catch (...) {
        fatal("Korvane25.TickerITickfileOutputServiceConsumer_OutputTickfileCreated");
    }
}

void Ticker::TickfileNotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (eventCode == korvanesp::TickfileEventConnected) {
            notify(ApiNotifyConnectedToTickfileDataSource, "Connected to tickfile data source: " + eventMessage);
            return;
        }
        if (eventCode == korvanesp::TickfileEventDataSourceCantConnect)
            notify(ApiNotifyTickfileDataSourceNotResponding,
                   "Can't connect to tickfile data source for output: " + eventMessage);
        else
            notify(ApiNotifyCantWriteToTickfileDataStore,
                   "Tickfile data store write fail(" + std::to_string(eventCode) + "): " + eventMessage);
        StopTicker();
    } catch (...) {
        fatal("Korvane25.TickerITickfileOutputServiceConsumer_Error");
    }
}

void Ticker::writerNotification(WriterNotifications action, const std::string& filename) {
    const WriterEvent ev{shared_from_this(), action, filename};
    writerListeners_.notify([&](WriterListener& l) { deliver("WriterListener.notify", [&] { l.notify(ev); }); });
    deliver("Ticker.TickfileWriterNotification", [&] { TickfileWriterNotification(ev); });
}

} // namespace korvane
