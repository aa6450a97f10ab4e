// The sample replayed into 5-minute bars printed as CSV with a 10-bar SMA and a 14-bar RSI; every bar's
// close is checked against the last trade of its five minutes in the file.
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
#include "studies/common/StudyLib.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

// Two maps, both keyed by minute of the day, are filled independently: one straight from the text
// of the file, the other from the bars the replay completes. The keys leave out the date, so
// trades from several days would fall into the same five minutes.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    std::map<int, double> fromFile, fromBars; // minute of the day a bar starts: its close
    const std::string path = argc > 1 ? argv[1] : TRADINGKIT_SAMPLE;
    std::ifstream in(path);
    // The price begins 17 characters after the first comma: 14 digits of timestamp, then ",T,".
    // The length test comes first because compare throws when its start lies past the end of the
    // line. A trade at 08:33 is minute 513, and 513 / 5 * 5 gives 510, the bar from 08:30. Later
    // trades overwrite earlier ones, so the last price in each stretch remains as its close.
    for (std::string l; std::getline(in, l);) // time as a day number,yyyymmddhhmmss,T,price,size
        if (const size_t t = l.find(',') + 1; l.size() > t + 17 && l.compare(t + 14, 3, ",T,") == 0)
            fromFile[static_cast<int>(std::fmod(std::stod(l), 1.0) * 1440) / 5 * 5] = std::stod(l.substr(t + 17));
    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());
    auto mill = root->Tickers()->createTapemill();
    mill->useTickfileContracts(true); // the file holds its contract
    std::shared_ptr<korvane::Timeframe> bars;
    std::vector<platform::Connection> c;
    c.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& ticker) {
        // The handler outlives this call, so it can't use the ticker reference, and a shared
        // pointer held on the ticker's own signal could keep the ticker alive; hence the weak one.
        // The test on bars makes a repeated running state harmless: the timeframe and studies are
        // added once.
        c.push_back(ticker->stateChange.connect([&, weak = std::weak_ptr(ticker)](const velmora::StateChangeEvent& ev) {
            auto t = weak.lock(); // bars need the ticker's contract: added once it runs
            if (ev.State != korvane::TickerStateRunning || bars || !t) return;
            bars = t->Timeframes()->add(5, velmora::TimePeriodMinutes, "", 0);
            const auto study = [&](const char* name, const char* periods) {
                auto p = knobbox::createParameters();
                p->setParameterValue("Periods", periods);
                auto s = t->studyManager()->addStudy(name, bars->tradeBarsStudy(), {"Close"}, p);
                t->studyManager()->startStudy(s, 0);
                return s;
            };
            std::puts("time,open,high,low,close,sma,rsi");
            // Both studies are started while this handler is being built, before it is connected.
            // They are captured by value because the locals of the state handler are gone by the
            // time a bar completes.
            c.push_back(bars->tradeBars()->BarCompleted.connect(
                [&, sma = study("Simple Moving Average", "10"), rsi = study("RSI", "14")](const auto& b) {
                    // The bar's start is rounded, not truncated: a day fraction times 1440 may
                    // come out as 509.9999, which truncation would file under 509 instead of 510.
                    fromBars[static_cast<int>(std::lround(std::fmod(b->datetime(), 1.0) * 1440))] = b->closeValue();
                    std::printf("%s,%g,%g,%g,%g,%s,%s\n", platform::FormatDate(b->datetime(), "hh:nn").c_str(),
                                b->openValue(), b->highValue(), b->lowValue(), b->closeValue(),
                                platform::Format(sma->getStudyValue("MA", 0).value, "0.00").c_str(),
                                platform::Format(rsi->getStudyValue("Rsi", 0).value, "0.00").c_str());
                }));
        }));
    }));
    c.push_back(mill->ReplayCompleted.connect([&] { loop.quit(); }));
    korvane::TickfileSpecifier source;
    source.filename = path;
    mill->TickfileSpecifier(source);
    loop.post([&] { mill->StartReplay(); });
    // A run that hits the time limit fails, and so does one without bars, since two empty maps
    // would compare equal. Otherwise every stretch must match, the last one included, with closes
    // compared exactly.
    const bool ok = loop.runFor(60000) && !fromBars.empty() && fromBars == fromFile;
    std::printf("%zu bars, %zu five-minute stretches in the file: %s\n", fromBars.size(), fromFile.size(),
                ok ? "ok" : "WRONG");
    c.clear();
    return ok ? 0 : 1;
}
