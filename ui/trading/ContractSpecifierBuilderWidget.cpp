/*
 * Wraps a contract model in a form of captioned editors. The constructor makes a label and an
 * editor for each model row and binds both to the model; after that, resize and focus events are
 * handed on to it. The model works in twips, so sizes are scaled on the way in and turned back
 * into pixels for the size hint and the minimum size.
 */
#include "ui/trading/ContractSpecifierBuilderWidget.h"

#include "platform/Twips.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/FontTextMeasurer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

namespace korvaneui {

using platform::fromTwips;
using platform::TwipsPerPixel;

namespace {

constexpr const char* kSource = "KorvaneUI25.ContractSpecBuilder";

} // namespace

ContractSpecBuilderWidget::ContractSpecBuilderWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContractSpecBuilder"));
    setFocusPolicy(Qt::StrongFocus);
    control_.InitProperties();
    // Indexed by model row, so the order must match the rows of ContractSpecBuilder. Each name
    // also goes into the error source: row 3 reports as
    // KorvaneUI25.ContractSpecBuilder:ExpiryText_Change.
    const char* names[] = {"LocalSymbolText", "SymbolText",   "TypeCombo",       "ExpiryText",
                           "ExchangeCombo",   "CurrencyText", "StrikePriceText", "RightCombo"};
    for (int32_t row = 0; row < ContractSpecBuilder::RowCount; ++row) {
        auto* label = new QLabel(this);
        bindLabel(bindings_, control_.Labels[static_cast<size_t>(row)], label);
        FieldModel& field = control_.field(row);
        const std::string source = std::string(kSource) + ":" + names[row] + "_Change";
        QWidget* w = nullptr;
        // The type of the model's field picks the editor. Whatever is not a list is taken as a
        // TextFieldModel by an unchecked static_cast, so a third kind of field would need its own
        // branch here.
        if (auto* list = dynamic_cast<ListFieldModel*>(&field)) {
            auto* combo = new QComboBox(this);
            bindComboBox(bindings_, *list, combo, source);
            w = combo;
        } else {
            auto* edit = new QLineEdit(this);
            bindLineEdit(bindings_, static_cast<TextFieldModel&>(field), edit, source);
            w = edit;
        }
        w->setObjectName(QString::fromLatin1(names[row]));
        label->setBuddy(w);
    }
    // Captions and list texts measured in the widget's own font; the window grows when a new list text
    // needs more room than it has.
    control_.textMeasurer(std::make_shared<FontTextMeasurer>(font()));
    // Connected ahead of Initialize so that a Fitted raised during it is not missed; the direct
    // call below sets the minimum size even if none is raised.
    bindings_.push_back(control_.Fitted.connect([this] { fitted(); }));
    control_.Initialize();
    fitted();
    resize(sizeHint());
}

QSize ContractSpecBuilderWidget::sizeHint() const {
    return fromTwips(QSize(control_.designWidth(), control_.designHeight()));
}

void ContractSpecBuilderWidget::fitted() {
    setMinimumSize(fromTwips(QSize(control_.minimumWidth(), control_.minimumHeight())));
    updateGeometry();
}

void ContractSpecBuilderWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    guarded(std::string(kSource) + ":UserControl_Resize",
            [&] { control_.Resize(event->size().width() * TwipsPerPixel, event->size().height() * TwipsPerPixel); });
}

void ContractSpecBuilderWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    guarded(std::string(kSource) + ":UserControl_EnterFocus", [&] { control_.GotFocus(); });
}

} // namespace korvaneui
