// A posted call and a timer on the Qt loop; exits 0 when both ran.
#include "platform/QtLoop.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    bool posted = false;
    loop.post([&] { posted = true; });
    loop.setEvent(5, false, [&] { loop.quit(); });
    const bool quit = loop.runFor(10000);
    std::printf("posted call %s, timer %s\n", posted ? "ran" : "missing", quit ? "fired" : "missing");
    return posted && quit ? 0 : 1;
}
