// Fuzz target: bytes in any split into a connected engine. The first byte chooses the piece size; every
// outcome must be a decoded message or a clean disconnect.
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/TWSAPI.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Feeds the input to an engine's receive method in pieces, on a manual loop with a local peer.
// Quiet discards the engine's reports and returns null from its factories, so decoding also runs
// where no contract or execution object can be had. The peer listens before the engine is
// obtained, and the registry is reset before and after, so one input leaves no engine behind for
// the next.
struct Quiet : korvanesp::ICommonServiceConsumer {
    void FatalServiceProviderError(int32_t, const std::string&, const std::string&, int32_t) override {}
    std::shared_ptr<korvanesp::IContract> NewContract() override { return nullptr; }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override { return nullptr; }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
    void RegisterServiceProvider(int32_t, int32_t) override {}
    void ServiceProviderError(int32_t, const std::string&, int32_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte is read below, so an empty input has nothing to offer.
    if (size == 0) return 0;
    platform::ManualLoop loop;
    auto peer = loop.listen("127.0.0.1", 7496);
    brokerlink::EngineRegistry::reset();
    brokerlink::EngineRegistry::instance().setSharedServiceConsumer(&loop, std::make_shared<Quiet>());
    auto engine = brokerlink::EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 1, "", 0, false);
    loop.doEvents();
    peer->send(std::string("23\0"
                           "t\0",
                           4));
    loop.doEvents();
    // Gives 1 to 64, never 0, so the loop below moves on: a first byte of 130 gives 1 + 2 = 3.
    const size_t piece = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    // Offsets count from the second byte. With size 11 and piece 4 the pieces are 4, 4 and 2
    // bytes; with size 1 the loop does not run.
    for (size_t from = 0; from + 1 < size; from += piece)
        engine->receive(platform::libraryKey, bytes + from, std::min(piece, size - 1 - from));
    // The bytes may already have made the engine disconnect.
    if (engine->connectionState() == brokerlink::ConnConnected) engine->disconnect("done");
    brokerlink::EngineRegistry::reset();
    return 0;
}
