// The study configurer as a real window, laid out for the common studies library's "Constant time bars" and
// "MACD", each grabbed into a PNG (argument 1: the folder, default the working folder). Needs a display.
#include "studies/common/StudyLib.h"
#include "ui/studies/StudyConfigurerWidget.h"
#include "vistrel/ChartModel.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    auto library = std::make_shared<indicata::StudyLib>();
    auto chart = std::make_shared<vistrel::ChartModel>();
    auto configured = std::make_shared<plotkit::StudyConfigurations>();
    std::vector<std::string> regions{"Price", "Volume"};
    int failures = 0;
    for (const char* study : {"Constant time bars", "MACD"}) {
        auto services = std::make_shared<indicataui::QtConfigurerServices>();
        indicataui::StudyConfigurer configurer(services);
        indicataui::StudyConfigurerWidget window(configurer);
        services->owner(&window);
        window.setWindowTitle(QString::fromLatin1(study));
        configurer.initialise(chart, library->getStudyDefinition(study), "", regions, configured, nullptr,
                              library->getStudyDefaultParameters(study));
        window.show();
        QTimer::singleShot(500, &app, &QApplication::quit);
        app.exec();
        const QString path = QDir(folder).filePath(
            QString::fromLatin1(study).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".png"));
        if (!window.grab().save(path, "PNG")) ++failures;
        std::cout << path.toStdString() << '\n';
    }
    return failures;
}
