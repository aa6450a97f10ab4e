#include "ui/common/FieldBinding.h"

#include "platform/Twips.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/common/OleColor.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace uicommon {

using platform::fromTwips;
using platform::TwipsPerPixel;

namespace {

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

void applyCommon(const FieldModel& model, QWidget* w, int32_t what, bool colours) {
    if (what & FieldChangePlace)
        w->setGeometry(fromTwips(QRect(model.Left(), model.Top(), model.Width(), model.Height())));
    if (what & FieldChangeEnabled) w->setEnabled(model.Enabled());
    if (what & FieldChangeVisible) w->setVisible(model.Visible());
    if ((what & FieldChangeColors) && colours) {
        // The disabled look stays the style's, so a disabled field shows as one whatever its colours.
        QPalette p = w->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Base, toQColor(model.BackColor(), QPalette()));
            p.setColor(group, QPalette::Text, toQColor(model.ForeColor(), QPalette()));
            p.setColor(group, QPalette::ButtonText, toQColor(model.ForeColor(), QPalette()));
        }
        w->setPalette(p);
    }
    if (what & FieldChangeFocus) w->setFocus(Qt::OtherFocusReason);
}

constexpr int32_t kAll = FieldChangeText | FieldChangeEnabled | FieldChangeVisible | FieldChangeColors |
                         FieldChangePlace | FieldChangeItems | FieldChangeSelection;

} // namespace

void bindLabel(Bindings& out, TextFieldModel& model, QLabel* label) {
    auto apply = [&model, label](int32_t what) {
        applyCommon(model, label, what, false);
        if (what & FieldChangeText) label->setText(qtext(model.Text()));
    };
    apply(kAll & ~FieldChangeFocus);
    out.push_back(model.Changed.connect(apply));
}

void bindButton(Bindings& out, TextFieldModel& model, QPushButton* button, std::string source,
                std::function<void()> clicked) {
    auto apply = [&model, button](int32_t what) {
        applyCommon(model, button, what, false);
        if (what & FieldChangeText) button->setText(qtext(model.Text()));
    };
    apply(kAll);
    out.push_back(model.Changed.connect(apply));
    QObject::connect(button, &QPushButton::clicked, button,
                     [source = std::move(source), clicked = std::move(clicked)] { guarded(source, clicked); });
}

void bindLineEdit(Bindings& out, TextFieldModel& model, QLineEdit* edit, std::string source,
                  std::function<bool(const std::string&)> filter) {
    auto apply = [&model, edit](int32_t what) {
        applyCommon(model, edit, what, true);
        if ((what & FieldChangeText) && edit->text() != qtext(model.Text())) {
            const QSignalBlocker quiet(edit);
            edit->setText(qtext(model.Text()));
        }
    };
    apply(kAll);
    out.push_back(model.Changed.connect(apply));
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&model, edit, source = std::move(source), filter = std::move(filter)](const QString& text) {
                         guarded(source, [&] {
                             const std::string value = text.toStdString();
                             if (filter && !filter(value)) {
                                 const QSignalBlocker quiet(edit);
                                 edit->setText(qtext(model.Text()));
                                 return;
                             }
                             model.Text(value);
                         });
                     });
}

void bindComboBox(Bindings& out, ListFieldModel& model, QComboBox* combo, std::string source) {
    auto apply = [&model, combo](int32_t what) {
        applyCommon(model, combo, what, true);
        const QSignalBlocker quiet(combo);
        if (what & FieldChangeItems) {
            combo->clear();
            for (const auto& item : model.items())
                combo->addItem(qtext(item.text));
            what |= FieldChangeSelection;
        }
        if (what & FieldChangeSelection) combo->setCurrentIndex(model.ListIndex());
    };
    apply(kAll);
    out.push_back(model.Changed.connect(apply));
    QObject::connect(combo, &QComboBox::activated, combo,
                     [&model, source = std::move(source)](int index) { guarded(source, [&] { model.pick(index); }); });
}

QFont captionFont(const QFont& base, const std::vector<std::string>& captions, int32_t labelWidth) {
    // A label draws its text inside a margin of a pixel or two on each side.
    const int32_t room = labelWidth - 4 * TwipsPerPixel;
    QFont font = base;
    const auto fits = [&](const QFont& f) {
        const FontTextMeasurer measure(f);
        return std::all_of(captions.begin(), captions.end(),
                           [&](const std::string& c) { return measure.textWidth(c) <= room; });
    };
    while (!fits(font) && font.pointSizeF() > 6.0)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    return font;
}

} // namespace uicommon
