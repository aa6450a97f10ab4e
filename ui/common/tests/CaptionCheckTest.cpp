// The caption check over two small windows: one whose captions fit at both font sizes, and one with a cut
// label, button, list entry, column heading and a pair of overlapping labels.
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/common/tests/support/TestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using uicommontest::checkCaptions;

// Each test calls this first, because fonts and widgets need a QApplication.
QApplication& application() {
    return uicommontest::application("uicommon_tests");
}

// Boxes sized by the font they are made in, with room to spare: fits at every scale.
std::unique_ptr<QWidget> roomyWindow() {
    auto window = std::make_unique<QWidget>();
    // Read anew for each window made, so that the boxes grow with the application font in force at
    // that moment.
    const QFontMetrics fm(QApplication::font());
    // One row's height; the rows are stacked from it. With a line of 30, the label covers 10 to
    // 40, the check box 50 to 80, the button 90 to 124 and the combo box 130 to 164, in a window
    // 210 high.
    const int line = fm.height() + 12;
    auto* label = new QLabel(QStringLiteral("Complete sessions only"), window.get());
    label->setGeometry(10, 10, fm.horizontalAdvance(label->text()) + 20, line);
    auto* check = new QCheckBox(QStringLiteral("Use contract times"), window.get());
    check->setGeometry(10, 20 + line, fm.horizontalAdvance(check->text()) + 60, line);
    auto* ok = new QPushButton(QStringLiteral("Cancel"), window.get());
    ok->setGeometry(10, 30 + 2 * line, fm.horizontalAdvance(ok->text()) + 40, line + 4);
    auto* combo = new QComboBox(window.get());
    combo->addItems({QStringLiteral("Format"), QStringLiteral("Tick stream")});
    // Sized for the longer of the two entries, not for the one shown first, with 80 pixels more
    // for the frame and the arrow.
    combo->setGeometry(10, 40 + 3 * line, fm.horizontalAdvance(QStringLiteral("Tick stream")) + 80, line + 4);
    window->resize(fm.horizontalAdvance(QStringLiteral("Complete sessions only")) + 120, 60 + 5 * line);
    return window;
}

// Fixed pixel boxes, as a designed layout without measuring would have them.
std::unique_ptr<QWidget> crampedWindow() {
    auto window = std::make_unique<QWidget>();
    (new QLabel(QStringLiteral("Format"), window.get()))->setGeometry(10, 10, 25, 20);
    auto* show = new QLabel(QStringLiteral("Show"), window.get());
    show->setGeometry(10, 40, 60, 20);
    // This label starts at 22 on the same row where the one before runs from 10 to 70, so the two
    // boxes share 48 pixels. Both are 60 wide, enough for their own texts, which keeps the overlap
    // apart from the cut captions.
    auto* scale = new QLabel(QStringLiteral("Scale"), window.get());
    scale->setGeometry(22, 40, 60, 20);
    (new QPushButton(QStringLiteral("Cancel"), window.get()))->setGeometry(10, 70, 30, 24);
    auto* combo = new QComboBox(window.get());
    combo->addItem(QStringLiteral("A rather long list entry"));
    combo->setGeometry(10, 100, 80, 24);
    auto* list = new QTreeWidget(window.get());
    list->setHeaderLabels({QStringLiteral("Strike price"), QStringLiteral("Id")});
    // Only the first heading is squeezed; "Id" stays as the one that must not be reported.
    list->header()->resizeSection(0, 30);
    list->setGeometry(120, 10, 160, 100);
    auto* frame = new QWidget(window.get());
    frame->setGeometry(10, 130, 100, 30);
    (new QLabel(QStringLiteral("Row 8"), frame))->setGeometry(5, 40, 60, 20); // below the frame's bottom
    window->resize(300, 170);
    return window;
}

// True when a single problem both begins with start and contains text. rfind with position 0 can
// match only at the very beginning, so "cut:" further inside a message does not count.
bool mentions(const std::vector<std::string>& problems, const std::string& start, const std::string& text) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
        return p.rfind(start, 0) == 0 && p.find(text) != std::string::npos;
    });
}

TEST(CaptionCheck, AWindowWhoseBoxesHoldTheirTextsPassesAtBothSizes) {
    application();
    for (const double scale : {1.0, 1.5}) {
        const auto report = checkCaptions(roomyWindow, scale, QStringLiteral("CaptionCheckRoomy"));
        // The message after << is evaluated only when the expectation fails, that is when problems
        // is not empty, so front() has an element to return.
        EXPECT_TRUE(report.problems.empty()) << scale << ": " << report.problems.front();
        ASSERT_FALSE(report.screenshot.isEmpty());
        EXPECT_GT(QFileInfo(report.screenshot).size(), 0);
    }
    // The application's font is given back.
    const QFont before = QApplication::font();
    // Run at 1.5 on purpose: at 1.0 a font left behind could equal the earlier one and the
    // comparison would prove nothing.
    checkCaptions(roomyWindow, 1.5, QStringLiteral("CaptionCheckRoomy"));
    EXPECT_EQ(QApplication::font(), before);
}

TEST(CaptionCheck, CutCaptionsEntriesHeadingsAndOverlapsAreEachReported) {
    application();
    const auto report = checkCaptions(crampedWindow, 1.0, QStringLiteral("CaptionCheckCramped"));
    const auto& p = report.problems;
    EXPECT_TRUE(mentions(p, "cut:", "\"Format\" (QLabel)"));
    EXPECT_TRUE(mentions(p, "cut:", "\"Cancel\" (QPushButton)"));
    EXPECT_TRUE(mentions(p, "cut:", "\"A rather long list entry\" (QComboBox)"));
    EXPECT_TRUE(mentions(p, "cut:", "\"Strike price\" (QHeaderView)"));
    // The expectations of false guard against reports that go too far: a heading with room enough,
    // and below it a label that overlaps but is not cut.
    EXPECT_FALSE(mentions(p, "cut:", "\"Id\""));
    EXPECT_TRUE(mentions(p, "overlap:", "\"Show\" (QLabel) and \"Scale\" (QLabel)"));
    EXPECT_FALSE(mentions(p, "cut:", "\"Show\""));
    EXPECT_TRUE(mentions(p, "outside:", "\"Row 8\" (QLabel)"));
    // This label is too narrow for its text yet lies within its window, so it counts as cut and
    // not as outside.
    EXPECT_FALSE(mentions(p, "outside:", "\"Format\""));
    EXPECT_FALSE(report.screenshot.isEmpty());
}

TEST(CaptionCheck, ALabelSizedForTheDefaultFontIsCutAtOneAndAHalf) {
    application();
    // Called once for each check below. The static sizes are fixed by the first call, so the check
    // at 1.0 must come before the one at 1.5; in the other order the box would be sized for the
    // larger font and nothing would be cut. For example, a text 70 pixels wide gets a box of 72,
    // while at one and a half it needs about 105.
    const auto exact = [] {
        auto window = std::make_unique<QWidget>();
        auto* label = new QLabel(QStringLiteral("Strike price"), window.get());
        // Sized once for the default font, whatever font the window is made in.
        static const int width = QFontMetrics(QApplication::font()).horizontalAdvance(label->text()) + 2;
        static const int height = QFontMetrics(QApplication::font()).height() + 4;
        label->setGeometry(5, 5, width, height);
        window->resize(width + 10, height + 10);
        return window;
    };
    EXPECT_TRUE(checkCaptions(exact, 1.0, QStringLiteral("CaptionCheckExact")).problems.empty());
    const auto larger = checkCaptions(exact, 1.5, QStringLiteral("CaptionCheckExact"));
    ASSERT_FALSE(larger.problems.empty());
    EXPECT_TRUE(mentions(larger.problems, "cut:", "\"Strike price\" (QLabel)"));
}

} // namespace
