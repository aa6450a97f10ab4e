// The replay controller with the tick-file provider reading real files from a folder of the test's own:
// a file whose provider fails on its header, or is removed part way through it, and what follows it.
#include "api/common/QuoteListener.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class TapemillTickfiles : public testsupport::ThreadStateTest {
protected:
    TapemillTickfiles() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("korvane-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~TapemillTickfiles() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string write(const std::string& name, const std::vector<std::string>& lines) const {
        const std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary);
        for (const auto& line : lines)
            out << line << "\r\n";
        return path;
    }

    // A file of three trades that stores its contract.
    static std::vector<std::string> goodLines() {
        return {header, contract, "39185.3541727778,20070413083001,T,1451.75,3",
                "39185.3541782407,20070413083001,T,1451.5,1", "39185.3541898148,20070413083002,T,1451.75,2"};
    }
    static inline const std::string header = "tickfile,4,GLOBEX,KX,200706,39185.3541666667,2007-04-13 08:30:00";
    static inline const std::string contract =
        "contractdetails=<contract xmlns=\"urn:tradingkit:korvane\" contractid=\"0\" marketname=\"XFUT\" "
        "minimumtick=\"0.25\" multiplier=\"50\" tradingclass=\"KX\" sessionstarttime=\"08:30:00\" "
        "sessionendtime=\"15:15:00\" description=\"Test future\" numberofdecimals=\"2\"><specifier symbol=\"KX\" "
        "sectype=\"2\" expiry=\"200706\" exchange=\"GLOBEX\" currencycode=\"USD\" localsymbol=\"KXM7\" right=\"0\" "
        "strike=\"0\"><combolegs/></specifier><ordertypes/><exchanges/></contract>";

    std::filesystem::path folder;
};

// A file whose header or contract details cannot be read is skipped as a file that is not valid, as one
// that cannot be opened is: the files after it play, no provider fails, and the replay ends once.
TEST_F(TapemillTickfiles, AFileWithABadHeaderIsSkippedAndTheFilesAfterItPlayWhereverItStands) {
    const std::string good = write("good.tck", goodLines());
    const std::string shortHeader = write("short.tck", {"tickfile,4", contract, "39185.3541727778,1,T,1451.75,3"});
    const std::string badXml =
        write("xml.tck", {header, "contractdetails=<contract", "39185.3541727778,20070413083001,T,1451.75,3"});
    const std::string missing = (folder / "missing.tck").string();

    struct Case {
        const char* name;
        std::vector<std::string> files;
        int64_t trades;
        std::vector<int32_t> notes; // what the replay was told of the files, besides connecting to them
    } cases[] = {
        {"a short header first",
         {shortHeader, good, missing},
         3,
         {korvane::ApiNotifyTickfileInvalid, korvane::ApiNotifyTickfileEmpty}},
        {"bad contract XML last", {good, badXml}, 3, {korvane::ApiNotifyContractDetailsInvalid}},
        {"a bad header between", {good, shortHeader, good}, 6, {korvane::ApiNotifyTickfileInvalid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());
        auto mill = root->Tickers()->createTapemill();
        mill->useTickfileContracts(true);
        int completed = 0, errors = 0;
        int64_t trades = 0;
        std::vector<platform::Connection> connections;
        connections.push_back(root->Error.connect([&](const velmora::ErrorEvent&) { ++errors; }));
        connections.push_back(mill->ReplayCompleted.connect([&] { ++completed; }));
        std::vector<int32_t> notes;
        connections.push_back(mill->Notification.connect([&](const korvane::NotificationEvent& ev) {
            if (ev.eventCode != korvane::ApiNotifyConnectedToTickfileDataSource) notes.push_back(ev.eventCode);
        }));
        connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
            connections.push_back(t->trade.connect([&](const korvane::QuoteEvent&) { ++trades; }));
        }));
        std::vector<korvane::TickfileSpecifier> specs;
        for (const auto& f : c.files) {
            korvane::TickfileSpecifier spec;
            spec.filename = f;
            specs.push_back(spec);
        }
        mill->TickfileSpecifiers(specs);
        mill->StartReplay();
        for (int i = 0; i < 50 && completed == 0; ++i)
            loop.advance(100);
        loop.advance(5000);

        EXPECT_EQ(completed, 1);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(trades, c.trades);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(mill->Ticker(), nullptr);
        EXPECT_EQ(root->Tickers()->Count(), 0);
        mill->stopReplay(); // ended already: nothing more
        EXPECT_EQ(completed, 1);
        connections.clear();
    }
}

// The provider of the file being played is removed part way (from a trade's listener, inside the
// provider's own call): that file ends, the next is read by the provider still registered, and the replay
// ends once.
TEST_F(TapemillTickfiles, AProviderRemovedDuringAFileEndsThatFileAndTheNextPlaysWithAnother) {
    auto root = korvane::createKorvaneAPI();
    auto first = root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "A");
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "B");
    auto mill = root->Tickers()->createTapemill();
    mill->useTickfileContracts(true);
    int completed = 0, tickfilesCompleted = 0;
    std::vector<int64_t> trades;
    std::vector<platform::Connection> connections;
    connections.push_back(mill->ReplayCompleted.connect([&] { ++completed; }));
    connections.push_back(mill->TickfileCompleted.connect([&](int32_t, const std::string&) { ++tickfilesCompleted; }));
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        trades.push_back(0);
        connections.push_back(t->trade.connect([&](const korvane::QuoteEvent&) {
            if (++trades.back() == 1 && trades.size() == 1) root->ServiceProviders()->remove(first);
        }));
    }));
    std::vector<korvane::TickfileSpecifier> specs(2);
    specs[0].filename = write("one.tck", goodLines());
    specs[1].filename = write("two.tck", goodLines());
    mill->TickfileSpecifiers(specs);
    mill->StartReplay();
    for (int i = 0; i < 50 && completed == 0; ++i)
        loop.advance(100);
    loop.advance(5000);

    EXPECT_EQ(completed, 1);
    EXPECT_EQ(trades, (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(tickfilesCompleted, 1); // the second file only: the first did not reach its end
    EXPECT_EQ(mill->Ticker(), nullptr);
    EXPECT_EQ(root->Tickers()->Count(), 0);
    connections.clear();
}

} // namespace
