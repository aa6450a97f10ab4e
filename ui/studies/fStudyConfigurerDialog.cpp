/*
 * Sets a study configurer and three buttons side by side in a dialog and forwards the button
 * clicks to the fStudyConfigurer it shows. An event filter on the configurer widget catches its
 * size changes and calls fit, which places the buttons anew and resizes the dialog around them.
 * The widgets are children of the dialog, but the fStudyConfigurer is only referenced and must
 * outlive the view.
 */
#include "ui/studies/fStudyConfigurerDialog.h"

#include "ui/common/FontTextMeasurer.h"
#include "ui/common/Twips.h"
#include "ui/studies/StudyConfigurerWidget.h"
#include "ui/studies/ViewFit.h"

#include <QEvent>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <vector>

namespace indicataui {

namespace {

class fStudyConfigurerDialog : public QDialog {
public:
    fStudyConfigurerDialog(fStudyConfigurer& dialog, QWidget* owner) : QDialog(owner), dialog_(dialog) {
        configurer_ = new StudyConfigurerWidget(dialog.configurer(), this);
        configurer_->move(0, 0);
        configurer_->installEventFilter(this);
        auto button = [this](const char* text, std::function<void()> click) {
            auto* b = new QPushButton(QString::fromLatin1(text), this);
            connect(b, &QPushButton::clicked, this, std::move(click));
            buttons_.push_back(b);
        };
        button("&Add to chart", [&dialog] { dialog.addClick(); });
        button("Cancel", [&dialog] { dialog.cancelClick(); });
        button("Set as &default", [&dialog] { dialog.setDefaultClick(); });
        fit();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The configurer grows with its rows and its font: the buttons keep beside it.
        if (watched == configurer_ && event->type() == QEvent::Resize) fit();
        return QDialog::eventFilter(watched, event);
    }
    void showEvent(QShowEvent* event) override {
        // Read at the showing, not at construction, so a caption set in between still appears.
        setWindowTitle(QString::fromStdString(dialog_.caption()));
        QDialog::showEvent(event);
    }

private:
    // The buttons right of the configurer as designed (90 twips from it, 720 apart), as wide as the widest
    // caption needs; the dialog holds them and the configurer.
    void fit() {
        const uicommon::FontTextMeasurer measure(font());
        int32_t width = 1095;
        for (auto* b : buttons_)
            width = std::max(width, buttonWidth(measure, b));
        const int32_t left = twipsOf(configurer_->width()) + 90;
        int32_t top = 120;
        for (auto* b : buttons_) {
            // 615 high at a step of 720 leaves 105 twips between two buttons.
            b->setGeometry(platform::fromTwips(QRect(left, top, width, 615)));
            top += 720;
        }
        // After three buttons top is 120 + 3 * 720 = 2280, so the dialog is at least 2400 high. No
        // layout manages the configurer, so resizing the dialog does not resize it and the filter
        // does not call fit again.
        setFixedSize(
            platform::fromTwips(QSize(left + width + 165, std::max(twipsOf(configurer_->height()) + 180, top + 120))));
    }

    fStudyConfigurer& dialog_;
    StudyConfigurerWidget* configurer_;
    std::vector<QPushButton*> buttons_;
};

} // namespace

std::unique_ptr<QDialog> makeConfigurerDialogView(fStudyConfigurer& dialog, QWidget* owner) {
    return std::make_unique<fStudyConfigurerDialog>(dialog, owner);
}

} // namespace indicataui
