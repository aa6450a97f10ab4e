// Replays ticks recorded in the information base as if they came from a tick file: finds the contract's
// instrument, fetches the minute rows of the range through a tick data accessor, decodes them and hands
// one tick to the data consumer per FireNextTick. Made only by the provider, which lists it until it
// closes or fails; refers back to the provider weakly. Failures of its members (undecodable rows
// included) go to the registry as fatal provider errors, never to the caller. The range is fetched once:
// a reconnection after all rows are in fetches nothing again, and a fetch cut short is run again by the
// accessor before anything is delivered. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/infobase/TickEncoding.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledgerly {
class TickDataAccessor;
}

namespace vaultine {

class TickfileServiceProvider;

class TickfileReader : public korvanesp::ITickfileReader, public std::enable_shared_from_this<TickfileReader> {
public:
    struct Settings {
        std::weak_ptr<TickfileServiceProvider> provider;
        int32_t handle = -1;
        std::shared_ptr<korvanesp::ICommonServiceConsumer> serviceConsumer;
        std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> inputConsumer;
        std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer;
    };
    TickfileReader(platform::Passkey<TickfileServiceProvider>, Settings settings);

    std::shared_ptr<korvanesp::IContract> Contract() const override;
    void Contract(const std::shared_ptr<korvanesp::IContract>& value) override;
    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override;
    platform::Date FirstTickFileTime() const override;
    korvanesp::TickfileSpecifier InputTickfileSpecifier() const override;
    void ReplayProgressEventFrequency(int32_t value) override;
    int32_t ReplayProgressEventFrequency() const override;
    int32_t tickfileSizeBytes() const override;
    void CloseInputFile() override;
    void FireNextTick() override;
    void ReplayTickfile(const korvanesp::TickfileSpecifier& tickfileSpecifier) override;
    bool Supports(int32_t capabilities, const std::string& FormatIdentifier) override;

    // library-only: releases the accessor and the consumers, the first time only.
    void finish(platform::LibraryKey);

private:
    template <class F> void guarded(const char* member, F&& body);
    void fail(const char* member, int32_t number, const std::string& description);
    void onReady();
    void onFetched();
    bool readNextTick();
    void deliver();
    void finishNow();
    void forgetMe();

    Settings s_;
    std::shared_ptr<korvanesp::IContract> contract_;
    double tickSize_ = 0;
    korvanesp::TickfileSpecifier spec_;
    std::shared_ptr<ledgerly::TickDataAccessor> accessor_;
    std::vector<platform::Connection> connections_;
    bool fetchRequested_ = false;
    bool fetchDone_ = false;

    platform::Date rowStart_{};
    double rowBase_ = 0;
    std::vector<uint8_t> row_;
    TickRowDecoder decoder_;
    bool haveRow_ = false;
    DecodedTick tick_;

    int32_t ticksRead_ = 0;
    int32_t frequency_ = 10;
    bool ready_ = false;
    bool ended_ = false;
    bool finished_ = false;
    platform::Date firstTickTime_{};
};

} // namespace vaultine
