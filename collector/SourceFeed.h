// The real-time provider the engine registers in place of its source's own: every call goes through to
// the source's provider, and each reader's reports reach the engine before its ticker. A loss that the
// provider recovers from by itself (it connects again and asks for the data again) is the engine's to
// report and is kept from the ticker, which would stop on it: the ticker, its recording and its bars go
// on across the reconnection. User-interface thread only.
#pragma once
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IRealtimeDataServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kvtapecatch {

// Who hears the readers' reports first.
class SourceEvents {
public:
    virtual ~SourceEvents() = default;
    // Whether the report goes on to the ticker.
    virtual bool sourceEvent(int32_t eventCode, const std::string& eventMessage) = 0;
};

class SourceFeed final : public korvanesp::ICommonServiceProvider, public korvanesp::IRealtimeDataServiceProvider {
public:
    // The provider must play the real-time role.
    SourceFeed(std::shared_ptr<korvanesp::ICommonServiceProvider> source, std::weak_ptr<SourceEvents> events);

    const std::shared_ptr<korvanesp::ICommonServiceProvider>& source() const { return source_; }

    // korvanesp::ICommonServiceProvider
    void Name(const std::string& value) override { source_->Name(value); }
    std::string Name() const override { return source_->Name(); }
    korvanesp::ServiceProviderDetails Details() const override { return source_->Details(); }
    void LogLevel(korvanesp::LogLevels value) override { source_->LogLevel(value); }
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
              int32_t handle) override {
        source_->Link(commonServiceConsumer, handle);
    }
    void Terminate() override { source_->Terminate(); }

    // korvanesp::IRealtimeDataServiceProvider
    std::shared_ptr<korvanesp::IRealtimeDataReader> CreateRealtimeDataReader(
        const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
        const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) override;
    bool Supports(int32_t capabilities) override { return realtime_->Supports(capabilities); }

private:
    std::shared_ptr<korvanesp::ICommonServiceProvider> source_;
    std::shared_ptr<korvanesp::IRealtimeDataServiceProvider> realtime_;
    std::weak_ptr<SourceEvents> events_;
};

} // namespace kvtapecatch
