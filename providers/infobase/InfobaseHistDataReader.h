// Loads stored bars of a contract for a timeframe: finds the contract's instrument, fetches stored bars of
// 1, 5, 15 or 60 minutes covering the request through a bar data accessor, and hands over one bar that lies
// in the contract's session (or any, when the request includes bars outside it) per FireNextBar. A
// FireNextBar before the bars are in is answered when they arrive. Made only by the provider, which lists it
// until it is released or fails. Failures of its members go to the registry as fatal provider errors.
// User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "spinterfaces/IBarDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledgerly {
class BarDataAccessor;
}
namespace periodix {
class Session;
class SessionBuilder;
} // namespace periodix

namespace vaultine {

class HistDataServiceProvider;

class HistDataReader : public korvanesp::IBarDataReader, public std::enable_shared_from_this<HistDataReader> {
public:
    struct Settings {
        std::weak_ptr<HistDataServiceProvider> provider;
        int32_t handle = -1;
        std::shared_ptr<korvanesp::ICommonServiceConsumer> serviceConsumer;
        std::shared_ptr<korvanesp::IBarDataInputServiceConsumer> inputConsumer;
        std::shared_ptr<korvanesp::IBarDataConsumer> dataConsumer;
    };
    HistDataReader(platform::Passkey<HistDataServiceProvider>, Settings settings);

    korvanesp::BarDataSpecifier BarDataSpecifier() const override { return spec_; }
    int32_t NumberOfBars() const override { return 0; }
    void CancelFetch() override;
    // A second fetch while one is in progress fails with 0x80040404 "Request already in progress"; a unit
    // other than minutes ... years, tick movement or volume is refused with event 2204.
    void FetchBars(const korvanesp::BarDataSpecifier& barSpecifier) override;
    void ReleaseDataStore() override;
    void FireNextBar() override;
    bool Supports(int32_t capabilities) override;

    // library-only: releases the accessor and the consumers, the first time only.
    void finish(platform::LibraryKey);

private:
    template <class F> void guarded(const char* member, F&& body);
    void fail(const char* member, int32_t number, const std::string& description);
    void onReady();
    void onFetched();
    void handOverNextBar();
    void finishNow();
    void forgetMe();

    Settings s_;
    korvanesp::BarDataSpecifier spec_;
    std::shared_ptr<periodix::SessionBuilder> sessionBuilder_;
    std::shared_ptr<periodix::Session> session_;
    std::shared_ptr<ledgerly::BarDataAccessor> accessor_;
    std::vector<platform::Connection> connections_;
    bool inProgress_ = false;
    bool fetchRequested_ = false;
    bool fetching_ = false;
    bool firePending_ = false;
    bool finished_ = false;
};

} // namespace vaultine
