// The dialogs as real top-level windows: each is shown, filled in a little, grabbed and saved as a PNG for a
// person to look at. The folder is TK_SCREENSHOT_DIR, or "screenshots/" under the working folder. Under
// the offscreen platform the pictures are still drawn, so the same test runs without a display.
#include "DialogFixture.h"

#include "platform/LibraryKeyInternal.h"
#include "ui/trading/fTickfileSelector.h"
#include "ui/trading/fTickfileSelectorDialog.h"
#include "ui/trading/fTickfileSpecifier.h"
#include "ui/trading/fTickfileSpecifierDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

namespace dialogtest {
namespace {

using namespace std::string_literals;

class DialogScreenshotTest : public DialogTest {
protected:
    static QString folder() {
        const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
        return named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    }

    // A picture of one colour is a window that drew nothing.
    static bool moreThanOneColour(const QImage& image) {
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != first) return true;
        return false;
    }

    static void showAndSave(QWidget& window, const char* fileName) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << fileName;
        QCoreApplication::processEvents(); // let the filled fields repaint before the grab

        const QPixmap picture = window.grab();
        ASSERT_FALSE(picture.isNull()) << fileName;
        EXPECT_EQ(picture.size() / picture.devicePixelRatio(), window.size());

        const QString dir = folder();
        ASSERT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
        const QString path = QDir(dir).filePath(QString::fromLatin1(fileName));
        QFile::remove(path); // a picture from an earlier run must not pass for this one
        ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();

        const QFileInfo written(path);
        ASSERT_TRUE(written.exists()) << path.toStdString();
        EXPECT_GT(written.size(), 0);
        const QImage back(path);
        ASSERT_FALSE(back.isNull()) << path.toStdString();
        EXPECT_TRUE(moreThanOneColour(back)) << path.toStdString();
    }
};

TEST_F(DialogScreenshotTest, SelectorWithFilesListed) {
    korvaneui::fTickfileSelector form;
    auto files = std::make_shared<ScriptedFileOpen>();
    form.korvaneAPI(platform::libraryKey, root);
    form.fileOpenDialog(platform::libraryKey, files);
    form.SupportedTickfileFormats({fileFormat("Alpha", "atk"), streamFormat("Live")});
    files->answers = {"/data/ticks\0ESH6-20260302.atk\0ESH6-20260303.atk"s};
    korvaneui::fTickfileSelectorDialog dialog(form);
    click(dialog, "AddTickfileButton");
    ASSERT_EQ(child<QListWidget>(dialog, "TickFileList")->count(), 2);

    showAndSave(dialog, "fTickfileSelector.png");
    dialog.hide();
}

TEST_F(DialogScreenshotTest, SpecifierWithSymbolAndDates) {
    korvaneui::fTickfileSpecifier form;
    form.korvaneAPI(platform::libraryKey, root);
    form.SupportedTickfileFormats({streamFormat("Live"), streamFormat("Store")});
    korvaneui::fTickfileSpecifierDialog dialog(form);
    QTest::keyClicks(child<QLineEdit>(dialog, "SymbolText"), "ES");
    auto* type = child<QComboBox>(dialog, "TypeCombo");
    type->setCurrentIndex(type->findText(QStringLiteral("Future")));
    emit type->activated(type->currentIndex());
    QTest::keyClicks(child<QLineEdit>(dialog, "ExchangeText"), "GLOBEX");
    QTest::keyClicks(child<QLineEdit>(dialog, "FromText"), "3/2/2026");
    QTest::keyClicks(child<QLineEdit>(dialog, "ToText"), "3/6/2026");
    ASSERT_TRUE(child(dialog, "OkButton")->isEnabled());

    showAndSave(dialog, "fTickfileSpecifier.png");
    dialog.hide();
}

} // namespace
} // namespace dialogtest
