// For the windows' tests: shows a window made at a font scale and reports every caption, button text,
// column heading, tab and list entry that is wider than its box in the widget's font, every caption that
// its frame does not hold, and every two captions that overlap. The window is made after the application's font has
// been scaled (1.0 for the default, 1.5 for a larger one), so that what it computes from the font sees the scaled one;
// the font goes back afterwards. A screenshot of the window is saved as <name>@<scale>x.png in TK_SCREENSHOT_DIR, or in
// "screenshots/" under the working folder (the build folder, under CTest). Not installed.
#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uicommontest {

struct CaptionReport {
    // One line a finding, "cut: ...", "outside: ..." or "overlap: ...", in the order of the widget tree.
    std::vector<std::string> problems;
    QString screenshot; // the file written; empty when the grab failed
};

// Walks a shown window: what is cut or overlaps, as the lines of CaptionReport.
std::vector<std::string> captionProblems(QWidget& window);

// Makes the window with the application font at scale, shows it, walks it, saves its picture and closes it.
CaptionReport checkCaptions(const std::function<std::unique_ptr<QWidget>()>& makeWindow, double scale,
                            const QString& name);

} // namespace uicommontest
