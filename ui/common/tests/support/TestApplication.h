// The one QApplication of a test program (offscreen under CTest), made on first use. Every test file of a
// program reaches it through this one function: a second application object would take the place of the
// first, whose own allocations then leak.
#pragma once
#include <QApplication>

namespace uicommontest {

inline QApplication& application(const char* programName = "tests") {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace uicommontest
