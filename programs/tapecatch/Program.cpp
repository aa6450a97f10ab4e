/*
 * Runs the program as a Qt process around the start routine. The arguments are joined into one
 * command line and parsed once in advance, only to learn whether a window is wanted, since that
 * decides which application object is made. Main then does the work through ProgramHost, which
 * supplies message boxes, the screen size, the seed and the window. If something is left running,
 * the event loop turns until the window has finished or, without a window, until a signal has
 * closed the form. The exit status is the one Main returned.
 */
#include "programs/tapecatch/Program.h"

#include "dataobjects/framework/cCommandLineArgs.h"
#include "platform/QtLoop.h"
#include "platform/Twips.h"
#include "programs/tapecatch/MainModule.h"
#include "programs/tapecatch/fTapecatchUIWindow.h"
#include "providers/tickfile/OutputPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace tapecatch {

namespace {

// Drops a CR only when an LF follows it; a CR on its own stays.
std::string withLineFeeds(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

class ProgramHost : public StartHost {
public:
    void messageBox(const std::string& text, const std::string& title, bool noUI) override {
        // A message box is a widget and needs a QApplication, so under a plain QCoreApplication
        // the text goes to standard error even when noUI is false.
        if (noUI || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            std::string body = withLineFeeds(text);
            // The usage begins with an empty line; on a terminal the title takes its place.
            if (!body.empty() && body.front() == '\n') body.erase(0, 1);
            std::fprintf(stderr, "%s\n", body.c_str());
            std::fflush(stderr);
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(withLineFeeds(text)),
                        QMessageBox::Ok);
        box.exec();
    }
    std::shared_ptr<Collector> createCollector() override { return make_(); }
    void showWindow(const std::shared_ptr<fTapecatchUI>& form) override {
        window = std::make_unique<fTapecatchUIWindow>(form);
        window->show();
    }
    int32_t screenWidth() const override { return screen().width() * platform::TwipsPerPixel; }
    int32_t screenHeight() const override { return screen().height() * platform::TwipsPerPixel; }
    uint32_t randomSeed() override {
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        // The clock is mixed in so that the seed still varies where random_device yields a fixed
        // sequence.
        return std::random_device{}() ^ static_cast<uint32_t>(ticks);
    }
    // The tick-file provider's own folder, made when missing: its writers make only the instrument's folder
    // inside, so on a first run every tick would be refused with "Path not found".
    std::string defaultOutputPath() const override {
        std::string folder = tapereel::defaultOutputFolder();
        std::error_code ignored; // a folder that cannot be made is reported by the writer that needs it
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
        return folder;
    }

    explicit ProgramHost(CollectorMaker make) : make_(std::move(make)) {}
    std::unique_ptr<fTapecatchUIWindow> window;

private:
    static QRect screen() {
        const QScreen* s = QGuiApplication::primaryScreen();
        // Without a primary screen a fixed size stands in, so the window's place can still be
        // computed.
        return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    CollectorMaker make_;
};

// SIGINT and SIGTERM reach the loop through a pipe, as one byte each.
int signalPipe[2] = {-1, -1};

// Only the write happens here, as it is one of the few calls allowed inside a signal handler;
// closing the form is left to the notifier in the event loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int runProgram(int argc, char** argv, const CollectorMaker& makeCollector) {
    // Copied before the application object is made, because Qt removes the options it recognises
    // from argv. With argc 0 the range is empty.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::string commandLine = commandLineFrom(arguments);
    scaffa::cCommandLineArgs probe;
    probe.CommandLine(commandLine);
    probe.Separator(" ");
    bool headless = false;
    try {
        probe.GetArgs();
        headless = probe.Switch("noUI");
    } catch (...) {
        // The start routine reports it.
    }

    std::unique_ptr<QCoreApplication> app;
    if (headless) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }
    // Declared after app, as is host, so both are destroyed before the application on every
    // return, including the early one below.
    platform::QtLoop loop;
    ProgramHost host(makeCollector);
    StartResult started = Main(commandLine, host);
    if (!started.running) return started.exitStatus;

    std::vector<platform::Connection> connections;
    std::unique_ptr<QSocketNotifier> stopSignals;
    if (started.noUI) {
        connections.push_back(started.form->Logged.connect([](const std::string& line) {
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);
        }));
        // If the pipe cannot be made, no handlers are installed and both signals keep their
        // previous action.
        if (::pipe(signalPipe) == 0) {
            struct sigaction action {};
            action.sa_handler = onSignal;
            sigemptyset(&action.sa_mask);
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGTERM, &action, nullptr);
            stopSignals = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
            QObject::connect(stopSignals.get(), &QSocketNotifier::activated, [&] {
                char byte = 0;
                [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
                // The loop is left only from the callback, so it goes on turning until close calls
                // back.
                started.form->close([] { QCoreApplication::quit(); });
            });
        }
    } else if (host.window) {
        host.window->onFinished([] { QCoreApplication::quit(); });
    }
    QCoreApplication::exec();
    // The notifier's handler refers to started, and notifier and window need the application, so
    // they are taken down here while both still exist.
    connections.clear();
    stopSignals.reset();
    host.window.reset();
    return started.exitStatus;
}

} // namespace tapecatch
