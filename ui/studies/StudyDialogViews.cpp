#include "ui/studies/StudyDialogViews.h"

#include "platform/Twips.h"
#include "ui/common/OleColor.h"

#include <QColorDialog>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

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
    w->setAutoFillBackground(true);
}

class PickerView : public QDialog {
public:
    PickerView(SimpleColorPicker& picker, QWidget* owner)
        : QDialog(owner, Qt::Popup | Qt::FramelessWindowHint), picker_(picker) {
        setFixedSize(platform::fromTwips(QSize(1815, 3390)));
        QFont small = font();
        small.setPixelSize(11);
        setFont(small);
        initial_ = new ClickLabel(this, [this] { picker_.initialColorClick(); });
        initial_->setGeometry(platform::fromTwips(QRect(120, 120, 1575, 135)));
        for (const auto& swatch : SimpleColorPicker::swatches()) {
            const int32_t index = swatch.index;
            auto* cell = new ClickLabel(this, [this, index] { picker_.swatchClick(index); });
            cell->setGeometry(platform::fromTwips(QRect(120, swatch.top, 1575, 120)));
            paint(cell, swatch.color);
        }
        auto* more = new QPushButton(QStringLiteral("More colors..."), this);
        more->setGeometry(platform::fromTwips(QRect(120, 2820, 1575, 255)));
        connect(more, &QPushButton::clicked, this, [this] { picker_.moreColorsClick(); });
        noColor_ = new QPushButton(QStringLiteral("No color"), this);
        noColor_->setGeometry(platform::fromTwips(QRect(120, 3075, 1575, 255)));
        connect(noColor_, &QPushButton::clicked, this, [this] { picker_.noColorClick(); });
    }
    void showEvent(QShowEvent* event) override {
        paint(initial_, picker_.initialLabelColor());
        noColor_->setEnabled(picker_.noColorEnabled());
        move(QCursor::pos()); // the top-left corner at the pointer
        QDialog::showEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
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
        setFixedSize(platform::fromTwips(QSize(13560, 5775)));
        QFont small = font();
        small.setPixelSize(11);
        setFont(small);
        auto* configurer = new StudyConfigurerWidget(dialog.configurer(), this);
        configurer->move(0, 0);
        auto button = [this](const char* text, int top, std::function<void()> click) {
            auto* b = new QPushButton(QString::fromLatin1(text), this);
            b->setGeometry(platform::fromTwips(QRect(12300, top, 1095, 615)));
            connect(b, &QPushButton::clicked, this, std::move(click));
        };
        button("&Add to chart", 120, [&dialog] { dialog.addClick(); });
        button("Cancel", 840, [&dialog] { dialog.cancelClick(); });
        button("Set as &default", 1560, [&dialog] { dialog.setDefaultClick(); });
    }
    void showEvent(QShowEvent* event) override {
        setWindowTitle(QString::fromStdString(dialog_.caption()));
        QDialog::showEvent(event);
    }

private:
    StudyConfigurerDialog& dialog_;
};

} // namespace

std::unique_ptr<QDialog> makeColorPickerView(SimpleColorPicker& picker, QWidget* owner) {
    return std::make_unique<PickerView>(picker, owner);
}

std::unique_ptr<QDialog> makeConfigurerDialogView(StudyConfigurerDialog& dialog, QWidget* owner) {
    return std::make_unique<ConfigurerDialogView>(dialog, owner);
}

OleColor chooseFullColor(OleColor start, std::array<OleColor, 16>& custom, QWidget* owner) {
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, uicommon::toQColor(custom[static_cast<size_t>(i)], {}));
    const QColor chosen =
        QColorDialog::getColor(uicommon::toQColor(start, {}), owner, QString(), QColorDialog::DontUseNativeDialog);
    for (int i = 0; i < 16; ++i)
        custom[static_cast<size_t>(i)] = uicommon::fromQColor(QColorDialog::customColor(i));
    return chosen.isValid() ? uicommon::fromQColor(chosen) : start;
}

} // namespace indicataui
