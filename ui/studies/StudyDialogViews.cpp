/*
 * Shows a colour pop-up and a study configuration dialog in Qt and hands their clicks to the model
 * objects behind them, which decide what a click means. Both views lay themselves out in twips
 * from the measured widget font and convert to pixels when a geometry is set. The picker's initial
 * colour and the dialog's caption are read in the show event, so the model must hold them before
 * the view is shown. The views keep plain references to their models, which must outlive them. The
 * full colour chooser stands apart: it runs Qt's own modal dialog and exchanges custom colours
 * with the caller's array.
 */
#include "ui/studies/StudyDialogViews.h"

#include "platform/Twips.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/common/OleColor.h"
#include "ui/studies/ColumnFit.h"

#include <QColorDialog>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <vector>

namespace indicataui {

namespace {

// A label that acts as a button. The callback runs on the release of any mouse button and must not
// be empty, since calling an empty std::function throws.
class ClickLabel : public QLabel {
public:
    ClickLabel(QWidget* parent, std::function<void()> onClick) : QLabel(parent), onClick_(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent*) override { onClick_(); }

private:
    std::function<void()> onClick_;
};

int32_t twipsOf(int pixels) {
    return pixels * platform::TwipsPerPixel;
}

// The width a button needs for its caption, in twips.
int32_t buttonWidth(const uicommon::TextMeasurer& measure, const QPushButton* b) {
    // The style's margin and frame are in pixels and count once for each side, while the measured
    // text is already in twips. Only the chrome, with 4 pixels to spare, goes through twipsOf.
    const QStyle* st = b->style();
    const int chrome = 2 * (st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                            st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
    QString text = b->text();
    // An ampersand marks the shortcut letter and is not drawn, so "&Add to chart" is measured as
    // "Add to chart".
    text.remove(QLatin1Char('&'));
    return measure.textWidth(text.toStdString()) + twipsOf(chrome + 4);
}

void paint(QWidget* w, OleColor color) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, uicommon::toQColor(color, palette));
    w->setPalette(palette);
    // A label does not fill its background by default; without this the palette colour set above
    // would not show.
    w->setAutoFillBackground(true);
}

class PickerView : public QDialog {
public:
    PickerView(SimpleColorPicker& picker, QWidget* owner)
        : QDialog(owner, Qt::Popup | Qt::FramelessWindowHint), picker_(picker) {
        // The application's font, and the pop-up laid out for it: the buttons as wide as their captions
        // need, every row as much taller as the font is.
        const uicommon::FontTextMeasurer measure(font());
        // The ratio stretches heights and tops but not widths. With v at 1.2 a 255 twip button
        // becomes 306 high, and its top moves from 2820 to 3384, so rows keep their order and do
        // not overlap as the font grows.
        const double v = rowScale(measure.textHeight() + twipsOf(2), 255);
        const auto y = [v](int32_t twips) { return static_cast<int32_t>(std::lround(twips * v)); };
        initial_ = new ClickLabel(this, [this] { picker_.initialColorClick(); });
        auto* more = new QPushButton(QStringLiteral("More colors..."), this);
        noColor_ = new QPushButton(QStringLiteral("No color"), this);
        const int32_t width = std::max({int32_t{1575}, buttonWidth(measure, more), buttonWidth(measure, noColor_)});
        initial_->setGeometry(platform::fromTwips(QRect(120, y(120), width, y(135))));
        // Each cell is 120 high and the tops in the table are 120 apart, so the swatches form an
        // unbroken strip from 360 to 2760, ending 60 above the first button.
        for (const auto& swatch : SimpleColorPicker::swatches()) {
            const int32_t index = swatch.index;
            auto* cell = new ClickLabel(this, [this, index] { picker_.swatchClick(index); });
            cell->setGeometry(platform::fromTwips(QRect(120, y(swatch.top), width, y(120))));
            paint(cell, swatch.color);
        }
        more->setGeometry(platform::fromTwips(QRect(120, y(2820), width, y(255))));
        connect(more, &QPushButton::clicked, this, [this] { picker_.moreColorsClick(); });
        noColor_->setGeometry(platform::fromTwips(QRect(120, y(3075), width, y(255))));
        connect(noColor_, &QPushButton::clicked, this, [this] { picker_.noColorClick(); });
        setFixedSize(platform::fromTwips(QSize(width + 240, y(3390))));
    }
    void showEvent(QShowEvent* event) override {
        paint(initial_, picker_.initialLabelColor());
        noColor_->setEnabled(picker_.noColorEnabled());
        move(QCursor::pos()); // the top-left corner at the pointer
        QDialog::showEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // QDialog would answer Escape by rejecting itself. The picker is told instead, so that the
        // model learns of the dismissal; other keys keep their usual handling.
        if (event->key() == Qt::Key_Escape)
            picker_.escape();
        else
            QDialog::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first so that the border lines end up on top.
        QDialog::paintEvent(event);
        QPainter p(this);
        const QRect r = rect();
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(QPen(palette().color(QPalette::Dark), 2));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }

private:
    SimpleColorPicker& picker_;
    QLabel* initial_;
    QPushButton* noColor_;
};

class ConfigurerDialogView : public QDialog {
public:
    ConfigurerDialogView(StudyConfigurerDialog& dialog, QWidget* owner) : QDialog(owner), dialog_(dialog) {
        configurer_ = new StudyConfigurerWidget(dialog.configurer(), this);
        configurer_->move(0, 0);
        // The configurer changes its own size when its rows change. Watching its resize events
        // lets the dialog follow; fit() does not resize the configurer, so this cannot loop.
        configurer_->installEventFilter(this);
        auto button = [this](const char* text, std::function<void()> click) {
            auto* b = new QPushButton(QString::fromLatin1(text), this);
            connect(b, &QPushButton::clicked, this, std::move(click));
            // The order of creation is the order from top to bottom in fit().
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
            b->setGeometry(platform::fromTwips(QRect(left, top, width, 615)));
            top += 720;
        }
        // With three buttons the tops are 120, 840 and 1560, and the loop leaves top at 2280, so
        // the dialog is at least 2400 high. A configurer 3000 twips high needs 3180 and wins.
        setFixedSize(platform::fromTwips(
            QSize(left + width + 165, std::max(twipsOf(configurer_->height()) + 180, top + 120))));
    }

    StudyConfigurerDialog& dialog_;
    StudyConfigurerWidget* configurer_;
    std::vector<QPushButton*> buttons_;
};

} // namespace

// The caller owns the view through the pointer, yet owner is also its Qt parent. The view must
// therefore be destroyed before owner, which would otherwise delete it as well.
std::unique_ptr<QDialog> makeColorPickerView(SimpleColorPicker& picker, QWidget* owner) {
    return std::make_unique<PickerView>(picker, owner);
}

std::unique_ptr<QDialog> makeConfigurerDialogView(StudyConfigurerDialog& dialog, QWidget* owner) {
    return std::make_unique<ConfigurerDialogView>(dialog, owner);
}

// Qt keeps its custom colours in static slots, so the caller's sixteen are loaded before the
// dialog opens and read back after it closes.
OleColor chooseFullColor(OleColor start, std::array<OleColor, 16>& custom, QWidget* owner) {
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, uicommon::toQColor(custom[static_cast<size_t>(i)], {}));
    const QColor chosen =
        QColorDialog::getColor(uicommon::toQColor(start, {}), owner, QString(), QColorDialog::DontUseNativeDialog);
    // Copied back on cancel too, so custom colours the user defined survive even when no colour
    // was chosen.
    for (int i = 0; i < 16; ++i)
        custom[static_cast<size_t>(i)] = uicommon::fromQColor(QColorDialog::customColor(i));
    // Cancelling yields an invalid QColor, and the caller then gets its start colour back
    // unchanged.
    return chosen.isValid() ? uicommon::fromQColor(chosen) : start;
}

} // namespace indicataui
