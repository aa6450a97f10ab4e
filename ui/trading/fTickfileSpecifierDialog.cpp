/*
 * Builds the dialog's widgets once, in the constructor, and ties the fields, labels and buttons to
 * the form's models. The form is fitted first, with this window's font and the room the style
 * needs around texts; the window, the frames and their children then take their places from it.
 * From there on the models drive the widgets through the connections kept in bindings_, while the
 * user's input goes back to the models and to the form's click methods. The form counts in twips,
 * and places become pixels only here.
 */
#include "ui/trading/fTickfileSpecifierDialog.h"

#include "platform/Twips.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/common/OleColor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace korvaneui {

using platform::fromTwips;
using platform::TwipsPerPixel;

namespace {

constexpr const char* Source = "KorvaneUI25.fTickfileSpecifier";

QRect placeOf(const FieldModel& f) {
    return fromTwips(QRect(f.Left(), f.Top(), f.Width(), f.Height()));
}

// A frame, and the area inside it that its children are placed in.
QWidget* frame(QWidget* owner, const char* name, TextFieldModel& model, int32_t innerTop) {
    // The caption and place are read once and not bound, so the form must have been fitted before
    // a frame is made.
    auto* f = new QGroupBox(QString::fromStdString(model.Text()), owner);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(placeOf(model));
    auto* inner = new QWidget(f);
    const QRect corner = fromTwips(QRect(fTickfileSpecifier::FrameInnerLeft, innerTop, 0, 0));
    // Needs the size set by setGeometry above. The inner area reaches the frame's right and bottom
    // edges: with innerTop 240, a frame of 3000 by 1500 twips leaves 2880 by 1260, before rounding
    // to pixels.
    inner->setGeometry(QRect(corner.topLeft(), f->size() - QSize(corner.left(), corner.top())));
    return inner;
}

// The owner deletes the widget, as a Qt parent does, so callers keep the pointer only for binding.
template <class W> W* widget(QWidget* owner, const char* name) {
    auto* w = new W(owner);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

void label(Bindings& out, QWidget* owner, TextFieldModel& model, bool alignRight = false) {
    auto* l = new QLabel(owner);
    l->setAlignment((alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    bindLabel(out, model, l);
}

// An option button: its tick follows the model's value, a click by the user chooses it. The pair is kept
// exclusive by the form, not by Qt.
void bindOption(Bindings& out, CheckFieldModel& model, QRadioButton* button, std::function<void()> chosen) {
    // The two options share a parent, so Qt would otherwise clear one button when the other is
    // ticked, without the models knowing.
    button->setAutoExclusive(false);
    auto apply = [&model, button](int32_t what) {
        if (what & FieldChangePlace) button->setGeometry(placeOf(model));
        if (what & FieldChangeEnabled) button->setEnabled(model.Enabled());
        if (what & FieldChangeVisible) button->setVisible(model.Visible());
        if (what & FieldChangeText) button->setText(QString::fromStdString(model.Text()));
        if (what & FieldChangeValue) button->setChecked(model.isChecked());
    };
    // All flags at once give the button the model's present state; the connection below then
    // carries the later changes.
    apply(FieldChangePlace | FieldChangeEnabled | FieldChangeVisible | FieldChangeText | FieldChangeValue);
    out.push_back(model.Changed.connect(apply));
    // setChecked does not emit clicked, so a tick that comes from the model never runs chosen.
    // With the button as context, the connection ends when the button is destroyed.
    QObject::connect(button, &QRadioButton::clicked, button, [&model, button, chosen = std::move(chosen)] {
        guarded(std::string(Source) + ":OptionClick", chosen);
        button->setChecked(model.isChecked()); // a second click on the chosen option keeps it chosen
    });
}

} // namespace

// The style answers in pixels and the form works in twips, so each sum is multiplied by
// TwipsPerPixel as its last step.
FieldChrome fieldChrome(const QWidget& widget) {
    QStyle* style = widget.style();
    const QFontMetrics metrics(widget.font());
    FieldChrome chrome;
    // With a button margin of 6 and a frame of 1 pixel this gives 2 * 7 + 8 = 22 pixels for both
    // sides together.
    chrome.button =
        (2 * (style->pixelMetric(QStyle::PM_ButtonMargin) + style->pixelMetric(QStyle::PM_DefaultFrameWidth)) + 8) *
        TwipsPerPixel;
    chrome.buttonHeight = 8 * TwipsPerPixel;
    chrome.radio = (style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                    style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + 4) *
                   TwipsPerPixel;
    // A sample that is never shown: the style is asked how much of its 200 pixels is left for the
    // text, and the rest is arrow and frame.
    QComboBox sample;
    sample.setFont(widget.font());
    sample.resize(200, 24);
    QStyleOptionComboBox option;
    // initFrom copies the sample's rectangle into the option, so the resize has to come before it.
    option.initFrom(&sample);
    const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &sample);
    // An edit field of 176 pixels gives 200 - 176 + 4 = 28 pixels.
    chrome.combo = (200 - field.width() + 4) * TwipsPerPixel;
    chrome.edit = (2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4) * TwipsPerPixel;
    chrome.frameTitle = (2 * metrics.averageCharWidth() + 8) * TwipsPerPixel;
    chrome.list =
        (2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + style->pixelMetric(QStyle::PM_ScrollBarExtent) +
         2 * style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 6) *
        TwipsPerPixel;
    return chrome;
}

fTickfileSpecifierDialog::fTickfileSpecifierDialog(fTickfileSpecifier& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      form_(form) {
    setObjectName(QStringLiteral("fTickfileSpecifier"));
    setWindowTitle(QString::fromLatin1(fTickfileSpecifier::Caption));
    // Has to precede everything that reads a place: the window's size, innerTop and the frames
    // below all come from the fitted form.
    form_.fitCaptions(uicommon::FontTextMeasurer(font()), fieldChrome(*this));
    setFixedSize(fromTwips(QSize(form_.Width(), form_.Height())));

    const int32_t innerTop = form_.frameInnerTop();
    const std::string src = Source;
    // The field's name also makes the source name: ShortNameText reports as
    // KorvaneUI25.fTickfileSpecifier:ShortNameText_Change.
    auto text = [&](QWidget* owner, const char* name, TextFieldModel& model) {
        bindLineEdit(bindings_, model, widget<QLineEdit>(owner, name), src + ":" + name + "_Change");
    };
    auto combo = [&](QWidget* owner, const char* name, ListFieldModel& model) {
        bindComboBox(bindings_, model, widget<QComboBox>(owner, name), src + ":" + name + "_Click");
    };

    // Qt's tab order follows the order of creation unless it is set otherwise, so moving these
    // blocks or the fields in them also changes the way the Tab key takes.
    QWidget* contract = frame(this, "Frame2", form_.Frame2, innerTop);
    text(contract, "ShortNameText", form_.ShortNameText);
    label(bindings_, contract, form_.ShortNameLabel);
    text(contract, "SymbolText", form_.SymbolText);
    label(bindings_, contract, form_.SymbolLabel);
    combo(contract, "TypeCombo", form_.TypeCombo);
    label(bindings_, contract, form_.TypeLabel);
    text(contract, "ExpiryText", form_.ExpiryText);
    label(bindings_, contract, form_.ExpiryLabel);
    text(contract, "ExchangeText", form_.ExchangeText);
    label(bindings_, contract, form_.ExchangeLabel);
    text(contract, "CurrencyText", form_.CurrencyText);
    label(bindings_, contract, form_.CurrencyLabel);
    text(contract, "StrikePriceText", form_.StrikePriceText);
    label(bindings_, contract, form_.StrikePriceLabel);
    combo(contract, "RightCombo", form_.RightCombo);
    label(bindings_, contract, form_.RightLabel);

    QWidget* source = frame(this, "Frame1", form_.Frame1, innerTop);
    combo(source, "FormatCombo", form_.FormatCombo);
    label(bindings_, source, form_.FormatLabel);

    QWidget* dates = frame(this, "Frame3", form_.Frame3, innerTop);
    text(dates, "FromText", form_.FromText);
    label(bindings_, dates, form_.FromLabel);
    text(dates, "ToText", form_.ToText);
    label(bindings_, dates, form_.ToLabel, true);
    bindCheckBox(bindings_, form_.CompleteSessionCheck, widget<QCheckBox>(dates, "CompleteSessionCheck"),
                 src + ":CompleteSessionCheck_Click");
    label(bindings_, dates, form_.CompleteSessionLabel);

    QWidget* times = frame(this, "SessionTimesFrame", form_.SessionTimesFrame, innerTop);
    // A click only calls the form's choose method; the ticks of both buttons then follow their
    // models.
    bindOption(bindings_, form_.UseContractTimesOption, widget<QRadioButton>(times, "UseContractTimesOption"),
               [this] { form_.chooseContractTimes(); });
    bindOption(bindings_, form_.UseCustomTimesOption, widget<QRadioButton>(times, "UseCustomTimesOption"),
               [this] { form_.chooseCustomTimes(); });
    text(times, "CustomFromTimeText", form_.CustomFromTimeText);
    label(bindings_, times, form_.CustomFromLabel, true);
    text(times, "CustomToTimeText", form_.CustomToTimeText);
    label(bindings_, times, form_.CustomToLabel, true);

    auto* ok = widget<QPushButton>(this, "OkButton");
    auto* cancel = widget<QPushButton>(this, "CancelButton");
    // Push buttons in a QDialog start as auto-default, which would let Enter in a text box press
    // one of them.
    for (QPushButton* b : {ok, cancel})
        b->setAutoDefault(false);
    bindButton(bindings_, form_.OkButton, ok, src + ":OkButton_Click", [this] { form_.OkClick(); });
    bindButton(bindings_, form_.CancelButton, cancel, src + ":CancelButton_Click", [this] { form_.CancelClick(); });

    auto* error = widget<QLabel>(this, "ErrorLabel");
    bindLabel(bindings_, form_.ErrorLabel, error);
    // QLabel draws its text in the WindowText colour, so that entry alone is replaced in a copy of
    // the palette.
    QPalette red = error->palette();
    red.setColor(QPalette::WindowText, toQColor(form_.ErrorLabel.ForeColor(), red));
    error->setPalette(red);

    // The cursor of the dialog also holds for children that have none of their own. The connection
    // captures this, so it is kept in bindings_ and goes with the dialog while the form lives on.
    bindings_.push_back(form_.WaitingChanged.connect([this] {
        if (form_.waiting())
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    }));
}

fTickfileSpecifierDialog::~fTickfileSpecifierDialog() = default;

} // namespace korvaneui
