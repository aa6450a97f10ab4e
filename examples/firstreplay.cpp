// A first program: the sample morning replayed into one-minute bars with a 20-bar simple moving average,
// recorded into a tick file as it plays, and checked when the replay completes, which it does only once
// the recording is stored. Builds against the installed package alone: TRADINGKIT_SAMPLE is the sample
// in the package's data folder (tradingkit_DATA_DIR), and the recording goes to the folder named first.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "parameters/Parameters.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/TickfileFormatIds.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"

#include <QCoreApplication>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    const std::string folder = argc > 1 ? argv[1] : ".";
    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider()); // reads and writes tick files
    // A handler of ours that throws is reported here, and the replay goes on.
    auto onError =
        root->Error.connect([](const velmora::ErrorEvent& e) { std::printf("error: %s\n", e.errorMessage.c_str()); });

    auto mill = root->Tickers()->createTapemill();
    mill->replaySpeed(0);             // as fast as it can
    mill->useTickfileContracts(true); // the sample holds its contract
    std::shared_ptr<korvane::Ticker> ticker;
    std::shared_ptr<korvane::Timeframe> minutes;
    std::shared_ptr<indicore::Study> sma;
    std::string recorded;
    int bars = 0;
    std::vector<platform::Connection> connections;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        ticker = t;
        t->writeToTickFile(true); // set before the ticker starts
        t->outputTickfileFormat(korvanesp::formatIdentifier("KorvaneV4"));
        t->outputTickfilePath(folder);
        connections.push_back(t->TickfileWriterNotification.connect([&](const korvane::WriterEvent& ev) {
            if (ev.action == korvane::WriterFileCreated) recorded = ev.filename;
        }));
        // Bars need the ticker's contract and session: they are added once it runs.
        connections.push_back(t->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
            if (ev.State != korvane::TickerStateRunning || minutes) return;
            minutes = ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0);
            auto periods = knobbox::createParameters();
            periods->setParameterValue("Periods", "20");
            sma = ticker->studyManager()->addStudy("Simple Moving Average", minutes->tradeBarsStudy(), {"Close"},
                                                   periods);
            ticker->studyManager()->startStudy(sma, 0);
            connections.push_back(
                minutes->tradeBars()->BarCompleted.connect([&](const std::shared_ptr<indicore::Bar>& bar) {
                    if (++bars % 30 == 0)
                        std::printf("%s close %.2f, 20-bar average %s\n",
                                    platform::FormatDate(bar->datetime(), "hh:nn").c_str(), bar->closeValue(),
                                    platform::Format(sma->getStudyValue("MA", 0).value, "0.00").c_str());
                }));
        }));
    }));
    // The replay's end: every tick the ticker recorded is in its file, and the file is closed.
    connections.push_back(mill->ReplayCompleted.connect([&] { loop.quit(); }));

    korvane::TickfileSpecifier source;
    source.filename = argc > 2 ? argv[2] : TRADINGKIT_SAMPLE;
    mill->TickfileSpecifier(source);
    loop.post([&] { mill->StartReplay(); });
    const bool completed = loop.runFor(60000);

    int32_t lines = -2; // the recording's two heading lines, then a line a tick
    std::ifstream in(recorded);
    for (std::string line; std::getline(in, line);)
        ++lines;
    const bool ok = completed && ticker && bars > 0 && lines == ticker->tickNumber();
    std::printf("%d bars; %d ticks played, %d recorded in %s: %s\n", bars, ticker ? ticker->tickNumber() : 0, lines,
                recorded.c_str(), ok ? "ok" : "WRONG");
    connections.clear();
    ticker.reset();
    indicore::RemoveAllStudyLibraries();
    return ok ? 0 : 1;
}
