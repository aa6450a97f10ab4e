// The trading desk: the ticker grid, the chart, the depth ladder and the order ticket in one window.
//   tradingdesk [TICKFILE] [--speed N]
//       replays the tick file (the sample morning when none is named) at N times real time (0: as fast as
//       it goes; the window's list changes it), the simulated broker taking the ticket's orders
//   tradingdesk --workstation HOST:PORT --client-id N [--contract LOCALSYMBOL:SYMBOL:EXCHANGE:TYPE:CURRENCY]
//       runs live on the broker's workstation: prices, depth, history and orders through it
#include "TradingDesk.h"

#include "platform/QtLoop.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QtLoop loop;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = desk::DeskOptions::parse(args, TRADINGDESK_SAMPLE, error);
    if (!options) {
        std::fprintf(stderr, "tradingdesk: %s\n", error.c_str());
        std::fprintf(stderr, "usage: tradingdesk [TICKFILE] [--speed N]\n"
                             "       tradingdesk --workstation HOST:PORT --client-id N "
                             "[--contract LOCALSYMBOL:SYMBOL:EXCHANGE:TYPE:CURRENCY]\n");
        return 2;
    }
    indicore::AddStudyLibrary(indicata::createStudyLib());
    int status = 0;
    {
        desk::TradingDesk window(*options);
        auto onFailure = window.Failed.connect([](const std::string& text) { std::printf("%s\n", text.c_str()); });
        window.show();
        loop.post([&window] { window.start(); });
        status = QApplication::exec();
    }
    indicore::RemoveAllStudyLibraries();
    return status;
}
