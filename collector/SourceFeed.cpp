/*
 * A reader is created by the source's own provider, but with a FeedConsumer in place of the
 * ticker's service consumer. Each report then goes to the events object first, and its answer
 * decides whether the ticker hears it; the data itself takes the direct way.
 */
#include "collector/SourceFeed.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "spinterfaces/IRealtimeDataInputServiceConsumer.h"

namespace kvtapecatch {

namespace {

// Stands between a reader and its ticker.
class FeedConsumer final : public korvanesp::IRealtimeDataInputServiceConsumer {
public:
    FeedConsumer(std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> ticker,
                 std::weak_ptr<SourceEvents> events)
        : ticker_(std::move(ticker)), events_(std::move(events)) {}

    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) override {
        bool pass = true;
        // Once the events object is gone, reports go on to the ticker unfiltered.
        if (auto events = events_.lock()) pass = events->sourceEvent(eventCode, eventMessage);
        if (pass && ticker_) ticker_->NotifyEvent(eventCode, eventMessage, spHandle);
    }

private:
    std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> ticker_;
    // Weak, because the session that listens owns the root in which this provider is registered.
    std::weak_ptr<SourceEvents> events_;
};

} // namespace

SourceFeed::SourceFeed(std::shared_ptr<korvanesp::ICommonServiceProvider> source, std::weak_ptr<SourceEvents> events)
    : source_(std::move(source)),
      realtime_(std::dynamic_pointer_cast<korvanesp::IRealtimeDataServiceProvider>(source_)),
      events_(std::move(events)) {
    // A null source ends here too, as the cast of a null pointer gives null.
    if (!realtime_)
        throw platform::Error(platform::errors::InvalidArgument, "Kvtapecatch.SourceFeed",
                              "The source is not a realtime data service provider");
}

std::shared_ptr<korvanesp::IRealtimeDataReader> SourceFeed::CreateRealtimeDataReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) {
    return realtime_->CreateRealtimeDataReader(dataConsumer, std::make_shared<FeedConsumer>(serviceConsumer, events_));
}

} // namespace kvtapecatch
