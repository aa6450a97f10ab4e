// The chart demonstrator: one window; set a few values, press Load, and a simulated market fills the
// chart with history, moving averages, MACD, volume and swing lines, then keeps it moving with live ticks
// until Clear. The program ends when the window is closed.
//   plotshow [--screenshot FILE [--ticks N]]
// With --screenshot it presses Load itself, waits for N live ticks (2 by default), saves a picture of the
// window and quits: so it runs as a test, offscreen or as a real window under a virtual display.
#include "platform/QtLoop.h"
#include "programs/plotshow/ChartFormWidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QtLoop loop;
    QString screenshot;
    int ticks = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--ticks" && i + 1 < argc) {
            ticks = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: plotshow [--screenshot FILE [--ticks N]]\n");
            return 2;
        }
    }

    plotshow::ChartFormWidget window;
    window.show();
    if (screenshot.isEmpty()) return QApplication::exec();

    int status = 1;
    QTimer::singleShot(100, &window, [&] {
        window.form().LoadButton_Click();
        if (!window.form().tickSimulator()) {
            std::printf("Load built nothing\n");
            QApplication::exit(1);
            return;
        }
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
            if (window.form().tickSimulator()->TickCount() < ticks) return;
            poll->stop();
            QTimer::singleShot(400, &window, [&] { // two clock beats and a frame
                window.chart().flush();
                QPixmap picture;
                if (QGuiApplication::platformName() == QLatin1String("xcb") && window.screen())
                    picture = window.screen()->grabWindow(window.winId());
                if (picture.isNull()) picture = window.grab();
                std::printf("platform %s, %d periods, %d live ticks\n", qPrintable(QGuiApplication::platformName()),
                            window.chart().model().periods()->count(), window.form().tickSimulator()->TickCount());
                if (picture.isNull() || !picture.save(screenshot, "PNG")) {
                    std::printf("the screenshot %s could not be saved\n", qPrintable(screenshot));
                } else {
                    std::printf("screenshot %s\n", qPrintable(screenshot));
                    status = 0;
                }
                window.close();
                QApplication::exit(status);
            });
        });
        poll->start(50);
    });
    return QApplication::exec() == 0 ? status : 1;
}
