// The depth ladder as a real window on a display: a ticker of the fake real-time provider streams depth
// into it at full speed for a second, then the window is taken from the screen into
// <folder>/window-domdisplay.png. Prints the paints a second. Run under a display, e.g.
//     QT_QPA_PLATFORM=xcb xvfb-run -a korvaneui_domwindow <folder>
// Exits 1 when the picture could not be taken or shows one colour only, or when the window painted more
// than once a frame.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/QtLoop.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/trading/DOMDisplayWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QtLoop loop;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(
        std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
    auto realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
    realtime->depthByPosition = realtime->depthOtherForm = true;
    root->ServiceProviders()->add(realtime);
    auto ticker = root->Tickers()->add(false);
    ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
    auto& reader = *realtime->readers.back();
    const platform::Date t = 46023.5;
    reader.pushTrade(t, 4500.0, 2);
    reader.pushBid(t, 4499.75, 30);
    reader.pushAsk(t, 4500.25, 25);

    korvaneui::DOMDisplay display;
    korvaneui::DOMDisplayWidget window(display);
    window.setWindowTitle(QStringLiteral("Depth of market"));
    window.resize(380, 520);
    window.show();
    display.ticker(ticker);
    for (int i = 1; i <= 6; ++i) {
        reader.pushDepth(t, i, korvane::DOMInsert, korvane::DOMBid, 4499.75 - 0.25 * i, 10 + 7 * i);
        reader.pushDepth(t, i, korvane::DOMInsert, korvane::DOMAsk, 4500.25 + 0.25 * i, 12 + 5 * i);
    }

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QApplication::processEvents();
    const int64_t before = window.paints();
    clock.restart();
    int64_t updates = 0;
    while (clock.elapsed() < 1000) {
        for (int i = 0; i < 500; ++i, ++updates)
            reader.pushDepth(t, 1 + i % 6, korvane::DOMUpdate, i % 2 ? korvane::DOMBid : korvane::DOMAsk,
                             i % 2 ? 4499.5 - 0.25 * (i % 6) : 4500.5 + 0.25 * (i % 6), 1 + (i * 13) % 90);
        QApplication::processEvents();
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const double paintsPerSecond = static_cast<double>(window.paints() - before) / seconds;
    std::printf("%lld depth updates, %.1f paints a second\n", static_cast<long long>(updates), paintsPerSecond);
    clock.restart();
    while (clock.elapsed() < 200)
        QApplication::processEvents();

    const QString path = QDir(folder).filePath(QStringLiteral("window-domdisplay.png"));
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    const QImage image = picture.toImage();
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; ++y)
        for (int x = 0; x < image.width() && !varied; ++x)
            varied = image.pixel(x, y) != image.pixel(0, 0);
    const bool saved = !picture.isNull() && picture.save(path);
    std::printf("%s %dx%d %s\n", qPrintable(path), picture.width(), picture.height(),
                saved && varied ? "ok" : "BLANK OR NOT SAVED");
    display.finish();
    ticker->StopTicker();
    return saved && varied && paintsPerSecond <= 62 ? 0 : 1;
}
