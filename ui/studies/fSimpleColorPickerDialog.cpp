/*
 * Shows the simple colour picker as a frameless Qt pop-up and runs Qt's full colour dialog. The
 * pop-up keeps no choice of its own: swatch, button and label clicks and Escape are passed to the
 * fSimpleColorPicker it was built on, which it holds by reference and which must outlive it. What
 * may change up to the showing, the initial colour and whether "No color" is enabled, is read from
 * the picker in showEvent. chooseFullColor works apart from the pop-up and carries the custom
 * colours into Qt's dialog and back.
 */
#include "ui/studies/fSimpleColorPickerDialog.h"

#include "ui/common/FontTextMeasurer.h"
#include "ui/common/OleColor.h"
#include "ui/common/Twips.h"
#include "ui/studies/ColumnFit.h"
#include "ui/studies/ViewFit.h"

#include <QColorDialog>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <functional>

namespace indicataui {

namespace {

class ClickLabel : public QLabel {
public:
    ClickLabel(QWidget* parent, std::function<void()> onClick) : QLabel(parent), onClick_(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent*) override { onClick_(); }

private:
    std::function<void()> onClick_;
};

void paint(QWidget* w, OleColor color) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, uicommon::toQColor(color, palette));
    w->setPalette(palette);
    // A child widget does not fill its background by default, so without this the palette's Window
    // colour would not show.
    w->setAutoFillBackground(true);
}

class fSimpleColorPickerDialog : public QDialog {
public:
    fSimpleColorPickerDialog(fSimpleColorPicker& picker, QWidget* owner)
        : QDialog(owner, Qt::Popup | Qt::FramelessWindowHint), picker_(picker) {
        // The application's font, and the pop-up laid out for it: the buttons as wide as their captions
        // need, every row as much taller as the font is.
        const uicommon::FontTextMeasurer measure(font());
        // The rows were designed for a text 255 twips high and never shrink below that: a measured
        // height that comes to 510 with the two extra pixels gives 2, so y(120) is 240, while a
        // smaller font leaves the factor at 1.
        const double v = rowScale(measure.textHeight() + twipsOf(2), 255);
        const auto y = [v](int32_t twips) { return static_cast<int32_t>(std::lround(twips * v)); };
        initial_ = new ClickLabel(this, [this] { picker_.initialColorClick(); });
        auto* more = new QPushButton(QStringLiteral("More colors..."), this);
        noColor_ = new QPushButton(QStringLiteral("No color"), this);
        // One width serves the label, the swatches and both buttons, so the widest caption decides
        // it, with 1575 as the least.
        const int32_t width = std::max({int32_t{1575}, buttonWidth(measure, more), buttonWidth(measure, noColor_)});
        initial_->setGeometry(platform::fromTwips(QRect(120, y(120), width, y(135))));
        for (const auto& swatch : fSimpleColorPicker::swatches()) {
            // Copied for the lambda, as the click comes after the loop variable is gone.
            const int32_t index = swatch.index;
            auto* cell = new ClickLabel(this, [this, index] { picker_.swatchClick(index); });
            cell->setGeometry(platform::fromTwips(QRect(120, y(swatch.top), width, y(120))));
            paint(cell, swatch.color);
        }
        more->setGeometry(platform::fromTwips(QRect(120, y(2820), width, y(255))));
        connect(more, &QPushButton::clicked, this, [this] { picker_.moreColorsClick(); });
        noColor_->setGeometry(platform::fromTwips(QRect(120, y(3075), width, y(255))));
        connect(noColor_, &QPushButton::clicked, this, [this] { picker_.noColorClick(); });
        // 120 twips remain on either side; the last button ends at 3075 + 255 = 3330 before
        // scaling, which leaves 60 below it.
        setFixedSize(platform::fromTwips(QSize(width + 240, y(3390))));
    }
    void showEvent(QShowEvent* event) override {
        paint(initial_, picker_.initialLabelColor());
        noColor_->setEnabled(picker_.noColorEnabled());
        move(QCursor::pos()); // the top-left corner at the pointer
        QDialog::showEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Escape is decided by the picker; QDialog's own handling would reject the dialog without
        // telling it.
        if (event->key() == Qt::Key_Escape)
            picker_.escape();
        else
            QDialog::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        QDialog::paintEvent(event);
        QPainter p(this);
        const QRect r = rect();
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn after the highlighted edges, so the dark lines win at the two corners they share.
        p.setPen(QPen(palette().color(QPalette::Dark), 2));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }

private:
    fSimpleColorPicker& picker_;
    QLabel* initial_;
    QPushButton* noColor_;
};

} // namespace

std::unique_ptr<QDialog> makeColorPickerView(fSimpleColorPicker& picker, QWidget* owner) {
    return std::make_unique<fSimpleColorPickerDialog>(picker, owner);
}

OleColor chooseFullColor(OleColor start, std::array<OleColor, 16>& custom, QWidget* owner) {
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, uicommon::toQColor(custom[static_cast<size_t>(i)], {}));
    const QColor chosen =
        QColorDialog::getColor(uicommon::toQColor(start, {}), owner, QString(), QColorDialog::DontUseNativeDialog);
    // Read back before the answer is looked at, so custom colours set in a cancelled dialog are
    // kept as well.
    for (int i = 0; i < 16; ++i)
        custom[static_cast<size_t>(i)] = uicommon::fromQColor(QColorDialog::customColor(i));
    // Qt answers a cancelled dialog with an invalid colour; the caller then gets its start colour
    // back.
    return chosen.isValid() ? uicommon::fromQColor(chosen) : start;
}

} // namespace indicataui
