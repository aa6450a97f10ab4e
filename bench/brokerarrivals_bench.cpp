// The broker engine's decoding of one message of 1 MB or 4 MB as it arrives: whole, in 1460-byte pieces
// (a TCP segment) and in 1-byte pieces. The whole arrival is the baseline. Each arrival resumes the
// message where the last one stopped, so the cost per byte of a way of arriving does not grow with the
// message; 1-byte pieces add the fixed cost of an arrival to every byte. Two messages: a historical answer
// of many short fields, and an advisor text of one long field.
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/TWSAPI.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr size_t MB = size_t{1} << 20;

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

std::string field(const std::string& text) {
    return text + '\0';
}

// Bars of a request that nothing here owns: read and dropped, as after a cancel.
std::string historicalAnswer(size_t size) {
    std::string bar;
    for (const char* f : {"20070413  15:30:00", "1500.25", "1501", "1500", "1500.75", "120", "1500.5", "0"})
        bar += field(f);
    const size_t bars = size / bar.size();
    std::string s = field("17") + field("2") + field("4259840") + field(std::to_string(bars));
    for (size_t i = 0; i < bars; ++i)
        s += bar;
    return s;
}

std::string advisorText(size_t size) {
    return field("16") + field("1") + field("1") + field(std::string(size, 'a'));
}

const std::string& message(int64_t kind, int64_t megabytes) {
    static const std::string messages[2][2] = {{historicalAnswer(MB), historicalAnswer(4 * MB)},
                                               {advisorText(MB), advisorText(4 * MB)}};
    return messages[kind][megabytes == 1 ? 0 : 1];
}

// Arguments: the message (0 historical, 1 advisor), its size in MB, and the arrival size (0 for the
// whole message).
void BM_MessageInPieces(benchmark::State& state) {
    const std::string& data = message(state.range(0), state.range(1));
    const size_t piece = state.range(2) == 0 ? data.size() : static_cast<size_t>(state.range(2));
    platform::ManualLoop loop;
    auto peer = loop.listen("127.0.0.1", 7496);
    brokerlink::EngineRegistry::reset();
    brokerlink::EngineRegistry::instance().setSharedServiceConsumer(&loop, std::make_shared<Quiet>());
    auto engine = brokerlink::EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 1, "", 0, false);
    loop.doEvents();
    peer->send(std::string("23\0"
                           "20070413 15:48:47\0",
                           21));
    loop.doEvents();
    for (auto _ : state) {
        for (size_t from = 0; from < data.size(); from += piece)
            engine->receive(platform::libraryKey, data.data() + from, std::min(piece, data.size() - from));
    }
    if (engine->connectionState() != brokerlink::ConnConnected) state.SkipWithError("the engine disconnected");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    engine->disconnect("done");
    brokerlink::EngineRegistry::reset();
}
BENCHMARK(BM_MessageInPieces)
    ->ArgNames({"message", "MB", "piece"})
    ->ArgsProduct({{0, 1}, {1, 4}, {0, 1460, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
