// A short example on the real event loop: a posted call and a one-shot timer.
#include "platform/QtLoop.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    loop.post([] { std::puts("posted call ran"); });
    loop.setEvent(10, false, [&] {
        std::puts("timer fired");
        loop.quit();
    });
    loop.runFor(2000);
    return 0;
}
