// Helpers of the provider's tests; the registry's common consumer and the recording consumers are shared
// fakes (testing/fakes).
#pragma once
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileWriter.h"
#include "testing/fakes/FakeCommonConsumer.h"
#include "testing/fakes/RecordingConsumers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tapereel::test {

using testsupport::depthTick;
using testsupport::FakeCommonConsumer;
using testsupport::FatalError;
using testsupport::RecordingDataConsumer;
using testsupport::RecordingInputConsumer;
using testsupport::RecordingOutputConsumer;
using testsupport::Tick;
using testsupport::tick;

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
public:
    // The name joins suite, test and process id, so tests running in parallel processes don't
    // meet. Two of these alive in one test would share a folder, and the second would empty the
    // first.
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("tapereel-") + (info ? info->test_suite_name() : "x") + "-" +
                           (info ? info->name() : "y") + "-" + std::to_string(::getpid());
        // Parameterized tests have slashes in their names, which would otherwise make nested
        // folders.
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        // Clears what an earlier process with the same id may have left behind, so that a test
        // that counts files starts from none.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Ends in a slash, so a file name can be appended directly.
    std::string path() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes the lines, each ending in CR LF (or the given end).
    std::string write(const std::string& name, const std::vector<std::string>& lines, const char* end = "\r\n") const {
        // Binary mode keeps each line end exactly as given on every platform. The stream is closed
        // on return, so the caller can open the file at once.
        std::ofstream out(file(name), std::ios::binary);
        for (const auto& l : lines)
            out << l << end;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

inline std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Takes off one CR, so files with either line end give the same lines. A file that can't
        // be opened gives an empty list.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A contract of the library with the given local symbol and tick size (which sets its decimals).
inline std::shared_ptr<korvanesp::IContract> makeContract(const std::string& localSymbol, double tickSize,
                                                          const std::string& symbol = "ES",
                                                          const std::string& exchange = "GLOBEX",
                                                          const std::string& expiry = "200706") {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, symbol);
    spec->localSymbol(platform::libraryKey, localSymbol);
    spec->exchange(platform::libraryKey, exchange);
    spec->expiry(platform::libraryKey, expiry);
    spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    contract->TickSize(platform::libraryKey, tickSize);
    contract->Description(platform::libraryKey, "Test contract");
    // The same object seen through the provider's interface; the cast would give null if the
    // contract didn't implement it.
    return std::dynamic_pointer_cast<korvanesp::IContract>(contract);
}

// A linked provider with a reader or writer and the fakes around it.
struct Rig {
    // The fakes are shared by every reader and writer of the rig, so events, completions and
    // errors add up over several replays.
    std::shared_ptr<FakeCommonConsumer> common = std::make_shared<FakeCommonConsumer>();
    std::shared_ptr<TickfileServiceProvider> provider = createTickfileServiceProvider();
    std::shared_ptr<RecordingDataConsumer> data = std::make_shared<RecordingDataConsumer>();
    std::shared_ptr<RecordingInputConsumer> input = std::make_shared<RecordingInputConsumer>();
    std::shared_ptr<RecordingOutputConsumer> output = std::make_shared<RecordingOutputConsumer>();

    // Linking comes before any reader or writer is created, so a fatal error has a consumer to
    // reach.
    explicit Rig(int32_t handle = 3) { provider->Link(common, handle); }

    // Each call makes a new reader that reports to the same two consumers.
    std::shared_ptr<korvanesp::ITickfileReader> reader() { return provider->CreateTickfileReader(data, input, ""); }
    // Opens the file and fires until the end (or a limit), returning the reader.
    std::shared_ptr<korvanesp::ITickfileReader> replay(const std::string& filename, int maxCalls = 1000000) {
        auto r = reader();
        korvanesp::TickfileSpecifier spec;
        spec.filename = filename;
        r->ReplayTickfile(spec);
        // Stops at the first completion or fatal error. Both are counted for the whole rig, so a
        // second replay on a rig that has completed or failed would open its file but fire
        // nothing. A limit of 1 is enough for tests that only need the header and contract.
        for (int i = 0; i < maxCalls && input->completions == 0 && common->fatalErrors.empty(); ++i)
            r->FireNextTick();
        return r;
    }
    std::shared_ptr<korvanesp::ITickfileWriter> writer(const std::string& formatId, const std::string& location) {
        return provider->CreateTickfileWriter(output, formatId, location);
    }
};

// 15:48:47 on 13 April 2007 and times after it.
inline platform::Date at(int32_t hour, int32_t minute, int32_t second, int32_t millisecond = 0) {
    // The day is fixed and only the time varies: at(9, 30, 0, 125) is 9:30:00.125 on that day.
    return platform::makeDate(2007, 4, 13, hour, minute, second, millisecond);
}

} // namespace tapereel::test
