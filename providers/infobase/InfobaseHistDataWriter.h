// Stores a timeframe's bars for one contract through a bar data accessor of the contract's instrument. Bars
// of minutes are stored at their length and bars of hours as minutes (a 2-hour bar as 120 minutes), since
// stored bars carry no unit; bars of other units are not stored, which the writer logs once. A bar saved
// again replaces its stored row. Made only by the provider, which lists it until it is released or fails.
// Failures of its members go to the registry as fatal provider errors. Finishing logs the bars written,
// once. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "spinterfaces/IBarDataOutputServiceConsumer.h"
#include "spinterfaces/IBarDataWriter.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledgerly {
class BarDataAccessor;
}

namespace vaultine {

class HistDataServiceProvider;

class HistDataWriter : public korvanesp::IBarDataWriter, public std::enable_shared_from_this<HistDataWriter> {
public:
    struct Settings {
        std::weak_ptr<HistDataServiceProvider> provider;
        int32_t handle = -1;
        std::shared_ptr<korvanesp::ICommonServiceConsumer> serviceConsumer;
        std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer> outputConsumer;
        std::string name; // the provider's name and " (writer)"
    };
    HistDataWriter(platform::Passkey<HistDataServiceProvider>, Settings settings);

    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override { return nullptr; }
    void ReleaseDataStore() override;
    void WriteBar(const korvanesp::BarData& data, korvanesp::BarTypes barType, int32_t barLength,
                  velmora::TimePeriodUnits barUnit) override;

    // library-only: keeps a clone of the specifier, finds its instrument and starts its accessor
    // connecting; raises when there is no specifier or no such instrument.
    void setUp(platform::LibraryKey, const std::shared_ptr<korvanesp::IContractSpecifier>& specifier);
    // library-only: logs the bars written and releases the accessor and the consumers, the first time only.
    void finish(platform::LibraryKey);

private:
    template <class F> void guarded(const char* member, F&& body);
    void fail(const char* member, int32_t number, const std::string& description);
    void logUnitNotStored(velmora::TimePeriodUnits unit);
    void finishNow();
    void forgetMe();

    Settings s_;
    std::shared_ptr<korvanesp::IContractSpecifier> specifier_;
    std::shared_ptr<ledgerly::BarDataAccessor> accessor_;
    std::vector<platform::Connection> connections_;
    int32_t barsWritten_ = 0;
    bool unitRefusalLogged_ = false;
    bool finished_ = false;
};

} // namespace vaultine
