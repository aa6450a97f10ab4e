// Probebench, the study test harness: one window in which a study library's developer tries a study on
// recorded bars.
#include "platform/QtLoop.h"
#include "programs/probebench/StudyTestWindow.h"
#include "studies/common/StudyLibFactory.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QtLoop loop;
    indicata::registerStudyLibFactory();
    probebench::StudyTestWindow window;
    window.show();
    return QApplication::exec();
}
