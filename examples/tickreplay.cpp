// The main job's recorded morning: the sample tick file replayed as fast as possible, with the contract stored
// in it, into a ticker with one-minute bars; each completed bar goes to the strategy example (strategy.h),
// which trades on the simulated broker, and to report.h, which prints the table and the counts. Exits 0 only
// when the whole file was replayed without error and the strategy's figures add up.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "examples/report.h"
#include "examples/strategy.h"
#include "parameters/Parameters.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "velmora/ErrorEvent.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    const std::string path = argc > 1 ? argv[1] : TICKREPLAY_SAMPLE;
    auto root = korvane::createKorvaneAPI();
    int errors = 0;
    auto fail = [&](const std::string& text) { ++errors, std::puts(text.c_str()), loop.quit(); };
    auto onError = root->Error.connect(
        [&](const velmora::ErrorEvent& e) { fail("error " + std::to_string(e.errorCode) + ": " + e.errorMessage); });
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
    const auto file = example::readTickfile(*root, loop, path); // its heading, and its last trade for the strategy
    if (!file) return 1;
    example::FadeStrategy::printRules(file->tickSize, file->multiplier);
    example::Report report;
    indicore::AddStudyLibrary(indicata::createStudyLib());

    auto mill = root->Tickers()->createTapemill();
    mill->replaySpeed(0);
    mill->useTickfileContracts(true);
    std::unique_ptr<example::FadeStrategy> strategy;
    std::vector<platform::Connection> connections;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        report.countTicks(*t);
        // The bars need the ticker's contract and session: they are added once it runs.
        connections.push_back(t->stateChange.connect([&, weak = std::weak_ptr(t)](const velmora::StateChangeEvent& ev) {
            auto ticker = weak.lock();
            if (ev.State != korvane::TickerStateRunning || strategy || !ticker) return;
            auto minutes = ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0);
            strategy = std::make_unique<example::FadeStrategy>(ticker, *minutes, file->lastTrade);
            strategy->failed = [&](const std::string& text) { fail("strategy error: " + text); };
            report.follow(*minutes, *strategy);
            connections.push_back(minutes->tradeBars()->BarCompleted.connect([&](const auto& bar) {
                report.barCompleted(*bar);
                strategy->barCompleted(*bar);
            }));
        }));
    }));
    connections.push_back(mill->Notification.connect([&](const korvane::NotificationEvent& ev) {
        if (ev.eventCode != korvane::ApiNotifyConnectedToTickfileDataSource) // connected to the file: expected
            std::printf("replay notification %d: %s\n", ev.eventCode, platform::CStr(ev.eventMessage).c_str());
    }));
    int completed = 0;
    connections.push_back(mill->ReplayCompleted.connect([&] { ++completed, loop.quit(); }));

    korvane::TickfileSpecifier spec;
    spec.filename = path;
    mill->TickfileSpecifier(spec);
    report.startTiming();
    loop.post([&] { mill->StartReplay(); });
    const bool finished = loop.runFor(60000);
    report.printCounts();
    const bool ok = strategy && strategy->report() && finished && completed == 1 && errors == 0 && report.replayed();
    std::puts(ok ? "done" : "unexpected result");
    connections.clear();
    strategy.reset();
    root->ServiceProviders()->RemoveAll();
    indicore::RemoveAllStudyLibraries();
    return ok ? 0 : 1;
}
