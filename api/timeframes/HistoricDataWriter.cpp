#include "api/timeframes/HistoricDataWriter.h"

#include "collections/Queue.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "runtime/IntervalTimer.h"
#include "spinterfaces/IBarDataWriter.h"
#include "studies/framework/Bar.h"

#include <string>

namespace korvane {

namespace {

// A queued write travels through the queue as an object.
struct PendingItem : platform::Object {
    explicit PendingItem(PendingBarWrite w) : write(std::move(w)) {}
    PendingBarWrite write;
};

constexpr int32_t QueueRoom = 20;
constexpr int32_t ReleaseGraceMillisecs = 60;
// Bars still queued at the release wait this long for the store, as a stopped ticker's recording waits for
// its tick store: a database that opens slowly takes seconds, not milliseconds.
constexpr int32_t QueuedReleaseGraceMillisecs = 60'000;

} // namespace

std::shared_ptr<HistoricDataWriter> createHistoricDataWriter(std::shared_ptr<korvanesp::IBarDataWriter> writer) {
    auto w = std::make_shared<HistoricDataWriter>();
    w->writer(platform::libraryKey, std::move(writer));
    return w;
}

HistoricDataWriter::HistoricDataWriter() : pending_(collections::createQueue()) {
    pending_->initialCapacity(QueueRoom);
}

HistoricDataWriter::~HistoricDataWriter() = default;

int32_t HistoricDataWriter::pendingCount(platform::LibraryKey) const {
    return pending_->count();
}

void HistoricDataWriter::Ready(platform::LibraryKey, bool value) {
    ready_ = value;
    if (!value) return;
    auto self = shared_from_this();
    drain();
    // Released while bars were still waiting: the store is let go once they are in, and the writer
    // itself as it would have been had none waited, rather than at the end of the long grace.
    if (releasing_) {
        releaseStore();
        if (longGrace_ && pending_->count() == 0) startGrace(ReleaseGraceMillisecs);
    }
}

void HistoricDataWriter::drain() {
    while (ready_ && writer_ && pending_->count() > 0) {
        auto item = std::static_pointer_cast<PendingItem>(pending_->removeFromFront().objectValue());
        write(item->write);
    }
}

void HistoricDataWriter::WriteBar(platform::LibraryKey, const std::shared_ptr<indicore::Bar>& bar,
                                  korvanesp::BarTypes barType, int32_t volume, int32_t barLength,
                                  velmora::TimePeriodUnits barUnit) {
    PendingBarWrite w{barType, barLength, barUnit, bar, volume};
    if (!ready_) {
        pending_->addToEnd(std::make_shared<PendingItem>(std::move(w)));
        return;
    }
    write(w);
}

void HistoricDataWriter::write(const PendingBarWrite& w) {
    if (!writer_ || !w.Bar) return;
    korvanesp::BarData data;
    data.timestamp = w.Bar->datetime();
    data.openValue = w.Bar->openValue();
    data.highValue = w.Bar->highValue();
    data.lowValue = w.Bar->lowValue();
    data.closeValue = w.Bar->closeValue();
    data.volume = w.volume;
    data.tickVolume = w.Bar->tickVolume();
    writer_->WriteBar(data, w.barType, w.barLength, w.barUnit);
}

void HistoricDataWriter::ReleaseDataStore(platform::LibraryKey) {
    if (releasing_) return;
    releasing_ = true;
    self_ = shared_from_this();
    // Bars still waiting for the store keep it open through a longer grace period, in case it becomes ready.
    const bool queued = pending_->count() > 0;
    if (!queued) releaseStore();
    startGrace(queued ? QueuedReleaseGraceMillisecs : ReleaseGraceMillisecs);
}

void HistoricDataWriter::startGrace(int32_t millisecs) {
    longGrace_ = millisecs == QueuedReleaseGraceMillisecs;
    timerConnection_.disconnect();
    if (timer_) timer_->StopTimer();
    timer_ = chronel::createIntervalTimer(platform::Variant(millisecs), chronel::ExpiryTimeUnitMilliseconds, 0, false);
    timerConnection_ = timer_->TimerExpired.connect([this] { graceEnded(); });
    timer_->StartTimer();
}

void HistoricDataWriter::releaseStore() {
    if (storeReleased_) return;
    storeReleased_ = true;
    if (writer_) writer_->ReleaseDataStore();
}

void HistoricDataWriter::graceEnded() {
    auto self = std::move(self_);
    timerConnection_.disconnect();
    timer_.reset();
    const int32_t lost = pending_->count();
    if (lost > 0) {
        platform::log(platform::LogLevel::Error, "Korvane25.HistoricDataWriter::ReleaseDataStore",
                      std::to_string(lost) + " bar(s) not written: the bar store never became ready");
        while (pending_->count() > 0)
            pending_->removeFromFront();
    }
    releaseStore();
    writer_.reset();
}

} // namespace korvane
