// The three controls as real windows on a display: a form holding the contract specification builder, the
// timeframe specifier and the timeframe selector, and the "Specify a timeframe" dialog opened from the
// selector's "Custom". Each window is taken from the screen (what the display server shows, not what the
// widget would paint) into <folder>/windows-*.png. Run under a display, e.g.
//     QT_QPA_PLATFORM=xcb xvfb-run -a korvaneui_windows <folder>
// Exits 1 when a picture could not be taken or shows one colour only.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "platform/QtLoop.h"
#include "testing/fakes/FakeBarDataProvider.h"
#include "testing/fakes/FakeTicketSource.h"
#include "ui/trading/ContractSpecifierBuilderWidget.h"
#include "ui/trading/OrderTicketWidget.h"
#include "ui/trading/TimeframeSelectorWidget.h"
#include "ui/trading/TimeframeSpecifierWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

bool saveFromScreen(QWidget& window, const QString& path) {
    QApplication::processEvents();
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    const QImage image = picture.toImage();
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; ++y)
        for (int x = 0; x < image.width() && !varied; ++x)
            varied = image.pixel(x, y) != image.pixel(0, 0);
    const bool saved = !picture.isNull() && picture.save(path);
    std::printf("%s %dx%d %s\n", qPrintable(path), picture.width(), picture.height(),
                saved && varied ? "ok" : "BLANK OR NOT SAVED");
    return saved && varied;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QtLoop loop;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    auto root = korvane::createKorvaneAPI();
    auto bars = std::make_shared<testsupport::FakeBarDataProvider>("bars");
    for (auto units : {velmora::TimePeriodSeconds, velmora::TimePeriodMinutes, velmora::TimePeriodHours,
                       velmora::TimePeriodDays, velmora::TimePeriodVolume})
        for (int32_t length = 0; length <= 120; ++length)
            bars->periods.push_back({length, units});
    root->ServiceProviders()->add(bars);

    QWidget form;
    form.setWindowTitle(QStringLiteral("Trading controls"));
    auto* layout = new QVBoxLayout(&form);
    auto* builderBox = new QGroupBox(QStringLiteral("Contract"), &form);
    auto* builder = new korvaneui::ContractSpecBuilderWidget(builderBox);
    (new QVBoxLayout(builderBox))->addWidget(builder);
    auto* timeframeBox = new QGroupBox(QStringLiteral("Timeframe"), &form);
    auto* timeframes = new QFormLayout(timeframeBox);
    auto* specifier = new korvaneui::TimeframeSpecifierWidget(timeframeBox);
    auto* selector = new korvaneui::TimeframeSelectorWidget(timeframeBox);
    timeframes->addRow(QStringLiteral("Specifier"), specifier);
    timeframes->addRow(QStringLiteral("Selector"), selector);
    layout->addWidget(builderBox);
    layout->addWidget(timeframeBox);

    builder->control().korvaneAPI(root);
    builder->control().SymbolText.Text("ES");
    builder->control().TypeCombo.pick(1);
    builder->control().ExpiryText.Text("202612");
    builder->control().ExchangeCombo.pick(builder->control().ExchangeCombo.IndexOfText("GLOBEX"));
    builder->control().CurrencyText.Text("USD");
    specifier->control().korvaneAPI(root);
    specifier->control().initialise(15, velmora::TimePeriodMinutes);
    selector->control().korvaneAPI(root);
    selector->control().selectTimeframe({90, velmora::TimePeriodMinutes});

    // The order ticket in a window of its own, its lists from a stand-in context, orders said to be live.
    korvaneui::OrderTicketWidget ticket;
    ticket.setWindowTitle(QStringLiteral("Order ticket"));
    ticket.control().setupForOrderContext(std::make_shared<testsupport::FakeTicketSource>(0.25));
    ticket.control().ordersAreSimulated(false);
    ticket.control().page(0).PriceText.Text("100.25");

    form.show();
    ticket.show();
    bool ok = true;
    QTimer::singleShot(300, [&] {
        ok = saveFromScreen(form, QDir(folder).filePath(QStringLiteral("windows-controls.png"))) && ok;
        ok = saveFromScreen(ticket, QDir(folder).filePath(QStringLiteral("windows-ticket.png"))) && ok;
        // The dialog's own nested loop: taken from the screen once it shows, then cancelled.
        QTimer::singleShot(300, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) {
                std::printf("the timeframe dialog did not show\n");
                ok = false;
                return;
            }
            ok = saveFromScreen(*dialog, QDir(folder).filePath(QStringLiteral("windows-dialog.png"))) && ok;
            dialog->close();
        });
        selector->control().TimeframeCombo.pick(0);
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    app.exec();
    return ok ? 0 : 1;
}
