// Tapemill: converts the recorded ticks of one contract into another tick-file format, in its window or,
// with /noUI, without one (log lines on standard output, message texts on standard error). The exit status
// is 0 after a completed conversion, 2 for a refused command line and 1 for any other failure.
#include "programs/tapemill/MainForm.h"
#include "programs/tapemill/MainWindow.h"

#include "dataobjects/framework/ui/PathChooserDialogs.h"
#include "dataobjects/trading/SharedConnection.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "ui/trading/TickfileSelectorDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    const std::string commandLine = tapemill::joinCommandLine(argc, argv);
    const bool noUI = tapemill::hasNoUISwitch(commandLine);
    std::unique_ptr<QCoreApplication> app;
    if (noUI) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }
    platform::QtLoop loop;
    int status = tapemill::ExitCompleted;
    {
        std::optional<scaffaui::QtPathChooser> folders;
        tapemill::Environment env;
        std::error_code ignored;
        env.workingFolder = std::filesystem::current_path(ignored).string();
        if (noUI) {
            env.messages = std::make_shared<tapemill::StandardErrorSink>();
        } else {
            env.messages = std::make_shared<tapemill::QtMessageSink>();
            folders.emplace();
            env.folderRunner = &folders->runner();
            korvaneui::installTickfileSelectionDialogue();
        }
        tapemill::MainForm form(std::move(env));
        bool ended = false;
        auto onEnd = form.Ended.connect([&](int code) {
            status = code;
            ended = true;
            // Out of the handler that ended the program first.
            QTimer::singleShot(0, [&] { loop.quit(); });
        });
        platform::Connection toStandardOutput;
        if (noUI) {
            toStandardOutput = form.LogLine.connect([](const std::string& line) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            });
        }
        std::unique_ptr<tapemill::MainWindow> window;
        if (form.start(commandLine)) {
            if (!noUI) {
                window = std::make_unique<tapemill::MainWindow>(form);
                window->show();
            }
            if (!ended) app->exec();
        }
        status = form.exitStatus();
        window.reset();
    }
    ledgerly::resetSharedConnection(platform::libraryKey);
    return status;
}
