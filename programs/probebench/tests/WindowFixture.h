// What the window's tests share: one QApplication (offscreen unless a display server is named), fresh thread
// state, the common library's factory and the test library's, and services whose file dialog is scripted
// and whose message boxes are recorded (or shown, when a test wants the real box).
#pragma once
#include "FormFixture.h"

#include "platform/QtLoop.h"
#include "programs/probebench/StudyTestWindow.h"

#include "vistrel/ModelRegion.h"
#include "vistrel/qt/Chart.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

namespace probetest {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "probebench_qt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ScriptedServices : public probebench::QtFormServices {
public:
    std::optional<std::string> chooseFile(const std::string& title, const std::string& filter) override {
        dialogs.push_back(title + " " + filter);
        return nextFile;
    }
    void showMessage(const std::string& text) override {
        if (realBoxes)
            QtFormServices::showMessage(text);
        else
            messages.push_back(text);
    }
    std::optional<std::string> nextFile;
    std::vector<std::string> dialogs;
    std::vector<std::string> messages;
    bool realBoxes = false;
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        resetStudyState();
        indicata::registerStudyLibFactory();
        indicore::StudyLibraryFactories::registerFactory(TestLibProgId,
                                                         [] { return std::make_shared<TestLibrary>("Probe studies"); });
        window = makeWindow();
    }
    ~WindowTest() override {
        window.reset();
        indicore::StudyLibraryFactories::unregisterFactory(TestLibProgId);
        resetStudyState();
    }
    std::unique_ptr<probebench::StudyTestWindow> makeWindow() {
        auto w = std::make_unique<probebench::StudyTestWindow>(&services);
        services.owner(w.get());
        return w;
    }
    probebench::StudyTestForm& form() { return window->form(); }

    // The user's steps through the widgets.
    void setLibrary(const std::string& progId) {
        window->libraryText()->clear();
        QTest::keyClicks(window->libraryText(), QString::fromStdString(progId));
        QTest::mouseClick(window->setButton(), Qt::LeftButton);
    }
    void choose(const std::string& study) {
        const int32_t index = form().StudiesCombo.IndexOfText(study);
        ASSERT_GE(index, 0) << study;
        form().StudiesCombo.pick(index);
    }
    void load(const std::string& path) {
        services.nextFile = path;
        QTest::mouseClick(window->findFileButton(), Qt::LeftButton);
    }

    struct ApplicationFirst {
        ApplicationFirst() { application(); }
    } app;
    platform::QtLoop loop;
    ScriptedServices services;
    std::unique_ptr<probebench::StudyTestWindow> window;
};

} // namespace probetest
