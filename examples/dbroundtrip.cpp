// The information base's round trip: the sample tick file replayed as fast as possible into a ticker that
// records into the information base (a SQLite file in a temporary folder), then the recorded stretch
// replayed back from the database, with the contract the information base describes, into a second ticker.
// Prints the rows and bytes stored and whether the two tickers heard the same ticks; exits 0 only when they
// did. The temporary folder goes when the program ends.
#include "api/contracts/Contract.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/core/TickfileSpecifier.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dbaccess/Connection.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/TickfileFormatIds.h"
#include "tools/sampleinstrument/SampleInstrument.h"
#include "velmora/ErrorEvent.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The kind is a view of the string literal handed over by the recorder, so a tick owns no text and
// stays valid when copied.
struct HeardTick {
    std::string_view kind;
    double price;
    int32_t size;
    // Prices come back from whole ticks off a base: equal to within rounding.
    bool operator==(const HeardTick& other) const {
        // The tolerance grows with the price: at 1500 it is 0.0000015. Below 1 it stays at 1e-9,
        // so it does not vanish for prices near zero.
        return kind == other.kind && size == other.size &&
               std::fabs(price - other.price) <= 1e-9 * std::max(1.0, std::fabs(price));
    }
};

// Every quote a ticker passes on.
class TickRecorder : public korvane::QuoteListener {
public:
    void ask(const korvane::QuoteEvent& ev) override { hear("Ask", ev); }
    void bid(const korvane::QuoteEvent& ev) override { hear("Bid", ev); }
    void high(const korvane::QuoteEvent& ev) override { hear("High", ev); }
    void low(const korvane::QuoteEvent& ev) override { hear("Low", ev); }
    void openInterest(const korvane::QuoteEvent& ev) override { hear("OpenInterest", ev); }
    void previousClose(const korvane::QuoteEvent& ev) override { hear("PreviousClose", ev); }
    void trade(const korvane::QuoteEvent& ev) override { hear("Trade", ev); }
    void volume(const korvane::QuoteEvent& ev) override { hear("Volume", ev); }
    // Ticks are kept in the order heard and without their time, so the comparison in main covers
    // order, kind, price and size.
    void hear(const char* kind, const korvane::QuoteEvent& ev) { ticks.push_back({kind, ev.price, ev.size}); }
    std::vector<HeardTick> ticks;
};

// A folder of the program's own, removed however the program ends.
struct TemporaryFolder {
    TemporaryFolder() {
        // mkdtemp replaces the six X characters in place, hence the modifiable string. When it
        // fails, path stays empty, which main checks and the destructor respects.
        std::string pattern = (std::filesystem::temp_directory_path() / "dbroundtrip-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TemporaryFolder() {
        // Taking an error code keeps remove_all from throwing on a file system error, which in a
        // destructor would end the program.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the folder while the other object still used it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string path;
};

// Runs the loop until the condition holds; false when a minute passed first.
bool runUntil(platform::QtLoop& loop, const std::function<bool()>& condition) {
    if (condition()) return true;
    // Looks at the condition every 5 ms from inside the loop, so the events that can make it true
    // go on being handled in the meantime.
    const auto timer = loop.setEvent(5, true, [&] {
        if (condition()) loop.quit();
    });
    // Tested once more, because the loop may also have been ended by something other than this
    // timer.
    const bool held = loop.runFor(60000) && condition();
    // The timer's function refers to the condition and the loop of this call, so it must not
    // outlive the call.
    loop.killEvent(timer);
    return held;
}

} // namespace

// The order matters throughout: settings before the API, the recording complete before it is
// counted, and all holders of the database gone before the folder. The objects of the round trip
// live in an inner block for that last reason, so they end before the closing steps of main.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    TemporaryFolder folder;
    if (folder.path.empty()) {
        std::puts("no temporary folder");
        return 1;
    }
    const std::string database = folder.path + "/infobase.sqlite";
    // Both the settings and the database lie in the temporary folder, so the run leaves the user's
    // own configuration alone and takes its leftovers with it.
    scaffa::setConfigFolder(folder.path + "/config");
    scaffa::config().setting("connectionstring", "sqlite:" + database);
    int errors = 0;
    bool ok = false;
    {
        // Follows the connection string, which names the database to use, and precedes the
        // contract lookup below, which expects to find exactly one contract.
        sampleinstrument::storeSampleInstrument();
        auto root = korvane::createKorvaneAPI();
        // The count does more than report: a replay stops waiting as soon as it is not zero, and
        // one error is enough to make the whole run fail.
        auto onError = root->Error.connect([&](const velmora::ErrorEvent& e) {
            ++errors;
            std::printf("error %d: %s\n", e.errorCode, platform::CStr(e.errorMessage).c_str());
        });
        // Kept in a variable besides being registered, because main later asks it how many writers
        // are still open.
        auto store = vaultine::createTickfileServiceProvider();
        root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
        root->ServiceProviders()->add(store, korvane::LogLevelNone, "Information base");
        root->ServiceProviders()->add(vaultine::createContractInfoServiceProvider(), korvane::LogLevelNone,
                                      "Information base contracts");

        // Replays one specifier at full speed into a ticker heard by the recorder.
        auto replay = [&](const korvane::TickfileSpecifier& spec, TickRecorder& recorder, bool record) {
            auto mill = root->Tickers()->createTapemill();
            mill->replaySpeed(0);
            // The recorder is a local of main, so this pointer gets a deleter that does nothing.
            // Sharing it as usual would delete an object that was never allocated on its own.
            auto listener = std::shared_ptr<TickRecorder>(&recorder, [](TickRecorder*) {});
            bool completed = false;
            std::vector<platform::Connection> connections;
            connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
                // Recording is switched on as soon as the ticker exists, before it has passed on
                // any tick. The second replay leaves it off, or it would store the ticks again
                // while reading them.
                if (record) {
                    t->writeToTickFile(true);
                    t->outputTickfileFormat(vaultine::formatId());
                }
                t->addQuoteListener(listener);
            }));
            connections.push_back(mill->ReplayCompleted.connect([&] { completed = true; }));
            connections.push_back(mill->Notification.connect([&](const korvane::NotificationEvent& ev) {
                if (ev.eventCode != korvane::ApiNotifyConnectedToTickfileDataSource)
                    std::printf("replay notification %d: %s\n", ev.eventCode, platform::CStr(ev.eventMessage).c_str());
            }));
            mill->TickfileSpecifier(spec);
            // Posted, so the replay starts inside the loop that runUntil is about to run, after
            // the handlers above are in place.
            loop.post([&] { mill->StartReplay(); });
            // An error ends the wait early, but only completion counts as success. The error count
            // is never reset, so a replay begun after an earlier error stops waiting at once.
            const bool done = runUntil(loop, [&] { return completed || errors != 0; }) && completed;
            mill->stopReplay();
            return done;
        };

        korvane::TickfileSpecifier file;
        file.filename = DBROUNDTRIP_SAMPLE;
        file.tickfileFormatID = korvanesp::formatIdentifier("KorvaneV4");
        TickRecorder played;
        const bool recorded =
            replay(file, played, true) &&
            // The stopped ticker's writer stores its last row as it closes.
            runUntil(loop, [&] { return store->writerCount() == 0 && vaultine::drainingAccessors() == 0; });
        if (!recorded) std::puts("the sample was not recorded");

        int64_t rows = 0;
        int64_t bytes = 0;
        if (recorded) {
            auto conn = dbaccess::openConnection("sqlite:" + database);
            // SUM over no rows is null; COALESCE turns it into 0, so an empty table can be read as
            // an integer too.
            const auto counts = conn->execute("SELECT COUNT(*), COALESCE(SUM(LENGTH(data)), 0) FROM tickdata");
            rows = counts.rows.at(0).at(0).asInteger();
            bytes = counts.rows.at(0).at(1).asInteger();
            std::printf("recorded %zu ticks into %lld rows of %lld bytes: %.2f bytes a tick\n", played.ticks.size(),
                        static_cast<long long>(rows), static_cast<long long>(bytes),
                        played.ticks.empty() ? 0.0 : double(bytes) / double(played.ticks.size()));
        }

        TickRecorder heard;
        if (recorded && rows > 0) {
            auto list = root->NewContracts(
                root->newContractSpecifier("", "KX", "GLOBEX", korvane::SecTypeFuture, "USD", "200706"));
            bool loaded = false;
            // Connected before Load, so the signal is not missed if it comes while the call is
            // still running.
            auto c = list->NoMoreContractDetails.connect([&] { loaded = true; });
            list->Load();
            // Exactly one match is required. With more than one, item(1) might be a contract other
            // than the one recorded.
            if (runUntil(loop, [&] { return loaded; }) && list->Count() == 1) {
                korvane::TickfileSpecifier stored;
                stored.tickfileFormatID = vaultine::formatId();
                stored.Contract = list->item(1);
                // The stretch runs from 8:30 to the midnight that ends the day. A recorded tick
                // outside it would not be replayed and would show up as a difference.
                stored.From = platform::makeDate(2007, 4, 13, 8, 30, 0);
                stored.To = platform::makeDate(2007, 4, 14, 0, 0, 0);
                if (!replay(stored, heard, false)) std::puts("the recording did not replay to its end");
            } else {
                std::puts("the information base did not describe the sample's contract");
            }
        }

        size_t same = 0;
        // Counts the equal ticks from the start. When five agree and the next does not, same is 5
        // and the message below names tick 6.
        while (same < played.ticks.size() && same < heard.ticks.size() && played.ticks[same] == heard.ticks[same])
            ++same;
        // The sizes must agree as well, since otherwise extra ticks after a full match would go
        // unnoticed. An empty recording does not count as a match.
        ok = recorded && errors == 0 && !played.ticks.empty() && heard.ticks.size() == played.ticks.size() &&
             same == played.ticks.size();
        std::printf("replayed %zu ticks from the information base, compared with the %zu recorded: %s\n",
                    heard.ticks.size(), played.ticks.size(), ok ? "they match" : "they differ");
        // Stays silent when the replay merely has extra ticks at its end, as then each recorded
        // tick was matched.
        if (!ok && same < played.ticks.size()) std::printf("the first difference is at tick %zu\n", same + 1);
        root->ServiceProviders()->RemoveAll();
    }
    // Nothing may hold the file when its folder goes.
    ledgerly::resetSharedConnection(platform::libraryKey);
    // Moves the settings away from the temporary folder before its destructor removes it on
    // return.
    scaffa::setConfigFolder("");
    return ok ? 0 : 1;
}
