// The contract specification builder: eight fields in which a user describes a contract (short name,
// symbol, type, expiry, exchange, currency, strike, right). Every change of a field runs the readiness
// rule, which raises exactly one of Ready or NotReady; contractSpecifier builds a new specifier from the
// fields through the root object each time it is read. The logic and its field models, without Qt; its
// view is ContractSpecBuilderWidget. Keeps a counted reference to the root object. User-interface thread
// only.
#pragma once
#include "platform/Event.h"
#include "ui/common/FieldModel.h"
#include "ui/common/Namespace.h"
#include "ui/common/TextMeasurer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace korvane {
class ContractSpecifier;
class KorvaneAPI;
} // namespace korvane

namespace uicommon {
class ControlPropertyBag;
} // namespace uicommon

namespace korvaneui {

class ContractSpecBuilder {
public:
    static constexpr int32_t MinimumWidth = 1710;
    static constexpr int32_t MinimumHeight = 2520;
    static constexpr int32_t DesignWidth = 2190;
    static constexpr int32_t DesignHeight = 2835;
    static constexpr int32_t LabelWidth = 855;
    static constexpr int32_t LabelHeight = 255;
    static constexpr int32_t TextHeight = 285;
    static constexpr int32_t ListHeight = 315;
    static constexpr int32_t RowCount = 8;
    // The designed room between two rows, below the tallest field.
    static constexpr int32_t RowGap = 45;

    ContractSpecBuilder();
    ContractSpecBuilder(const ContractSpecBuilder&) = delete;
    ContractSpecBuilder& operator=(const ContractSpecBuilder&) = delete;

    // The control's creation: raises NotReady, then fills the type and right lists. Separate from the
    // constructor so that a host connects to the events first; a second call does nothing.
    void Initialize();
    // A new instance on a form: window colours, failures ignored.
    void InitProperties();
    // "BackColor" then "ForeColor", each with its default; a value that cannot be read or applied
    // leaves that colour at its default.
    void ReadProperties(ControlPropertyBag& bag);
    void WriteProperties(ControlPropertyBag& bag) const;

    OleColor backColor() const { return LocalSymbolText.BackColor(); }
    void backColor(OleColor value);
    OleColor foreColor() const { return LocalSymbolText.ForeColor(); }
    void foreColor(OleColor value);
    // Raises 0x80040403 "No reference to KorvaneAPI supplied yet" before a root object is given, the
    // strike's conversion error (13) for a strike that is not a number, and what the root object raises.
    std::shared_ptr<korvane::ContractSpecifier> contractSpecifier() const;
    // Keeps the root object and appends to the exchange list those of its exchange codes not listed yet,
    // in the order it gives them. An empty reference is kept and raises 91.
    void korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value);

    // Lays the fields out for a new size of the control, raised first to the minimum size.
    void Resize(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // Measures the texts in the view's font from now on, and again whenever a list's items change: the
    // labels take the width of the widest caption, the fields the width of their widest item and the height
    // of a line, and the rows stay apart by those; the minimum and designed sizes grow to hold them, the
    // control to at least its new minimum, and Fitted is raised when either size changed. Without a
    // measurer the designed sizes hold.
    void textMeasurer(std::shared_ptr<const TextMeasurer> measurer);
    int32_t minimumWidth() const { return minimumWidth_; }
    int32_t minimumHeight() const { return minimumHeight_; }
    int32_t designWidth() const { return designWidth_; }
    int32_t designHeight() const { return designHeight_; }
    platform::Event<> Fitted;
    // The control received the focus: the field that takes it (also asked through SetFocus).
    FieldModel& GotFocus();

    platform::Event<> NotReady;
    platform::Event<> Ready;

    TextFieldModel LocalSymbolText;
    TextFieldModel SymbolText;
    ListFieldModel TypeCombo;
    TextFieldModel ExpiryText;
    ListFieldModel ExchangeCombo;
    TextFieldModel CurrencyText;
    TextFieldModel StrikePriceText;
    ListFieldModel RightCombo;
    // The captions, in row order.
    std::array<TextFieldModel, RowCount> Labels;

    // The fields in row order.
    FieldModel& field(int32_t row);

    // Whether the strike text counts as a number for readiness and for the conversion: the C locale's
    // decimal form, blanks around it allowed.
    static bool isNumber(const std::string& text);

private:
    void checkReady();
    void typeChosen();
    bool ready() const;
    void allFields(void (FieldModel::*set)(OleColor), OleColor value);
    void fit();

    std::shared_ptr<korvane::KorvaneAPI> root_;
    bool initialized_ = false;
    int32_t width_ = DesignWidth;
    int32_t height_ = DesignHeight;
    std::shared_ptr<const TextMeasurer> measurer_;
    int32_t minimumWidth_ = MinimumWidth;
    int32_t minimumHeight_ = MinimumHeight;
    int32_t designWidth_ = DesignWidth;
    int32_t designHeight_ = DesignHeight;
    std::array<platform::Connection, 11> connections_;
};

} // namespace korvaneui
