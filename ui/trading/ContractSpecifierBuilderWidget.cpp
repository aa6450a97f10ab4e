#include "ui/trading/ContractSpecifierBuilderWidget.h"

#include "platform/Twips.h"
#include "ui/common/ErrorSink.h"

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
    setMinimumSize(fromTwips(QSize(ContractSpecBuilder::MinimumWidth, ContractSpecBuilder::MinimumHeight)));
    control_.InitProperties();
    std::vector<std::string> captions;
    for (const auto& label : control_.Labels)
        captions.push_back(label.Text());
    const QFont labelFont = captionFont(font(), captions, ContractSpecBuilder::LabelWidth);
    const char* names[] = {"LocalSymbolText", "SymbolText",   "TypeCombo",       "ExpiryText",
                           "ExchangeCombo",   "CurrencyText", "StrikePriceText", "RightCombo"};
    for (int32_t row = 0; row < ContractSpecBuilder::RowCount; ++row) {
        auto* label = new QLabel(this);
        label->setFont(labelFont);
        bindLabel(bindings_, control_.Labels[static_cast<size_t>(row)], label);
        FieldModel& field = control_.field(row);
        const std::string source = std::string(kSource) + ":" + names[row] + "_Change";
        QWidget* w = nullptr;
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
    control_.Initialize();
    resize(fromTwips(QSize(ContractSpecBuilder::DesignWidth, ContractSpecBuilder::DesignHeight)));
}

QSize ContractSpecBuilderWidget::sizeHint() const {
    return fromTwips(QSize(ContractSpecBuilder::DesignWidth, ContractSpecBuilder::DesignHeight));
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
