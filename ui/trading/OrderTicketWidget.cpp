/*
 * Shows an OrderTicket as Qt widgets, working on a ticket of its own or on one passed in. Both
 * constructors run build, which makes the controls and ties them to the model's fields through the
 * bind helpers, while button clicks go back to the ticket's own methods. Quote boxes are bound
 * through quotes_, which refreshes them by the frame. When the model reports Fitted, fitted
 * converts its twips into pixels and places the pane and the group boxes, so build connects that
 * signal before it hands over the text measurer.
 */
#include "ui/trading/OrderTicketWidget.h"

#include "platform/Twips.h"
#include "ui/common/FontTextMeasurer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

namespace korvaneui {

using platform::fromTwips;

namespace {

constexpr const char* kSource = "KorvaneUI25.OrderTicket";

// Joins kSource and the member with a colon. The page number is not part of it, so the same field
// has one source text on every page.
std::string source(const char* member) {
    return std::string(kSource) + ":" + member;
}

// Adds the page to the control's name, so PriceText on page 2 becomes "PriceText_2" and object
// names stay distinct between pages.
QString name(const char* control, int32_t page) {
    return QStringLiteral("%1_%2").arg(QLatin1String(control)).arg(page);
}

} // namespace

// control_ is read from own_ during initialization, so own_ has to be declared ahead of it in the
// class.
OrderTicketWidget::OrderTicketWidget(QWidget* parent)
    : QWidget(parent), own_(std::make_unique<OrderTicket>()), control_(own_.get()), quotes_(FrameMilliseconds) {
    build();
}

// The ticket is not owned here and own_ stays empty. The widget and its click handlers keep
// referring to the ticket, so the caller must keep it alive as long as the widget.
OrderTicketWidget::OrderTicketWidget(OrderTicket& control, QWidget* parent)
    : QWidget(parent), control_(&control), quotes_(FrameMilliseconds) {
    build();
}

void OrderTicketWidget::build() {
    setObjectName(QStringLiteral("OrderTicket"));
    OrderTicket& t = *control_;

    // Made first, so that the frames and fields lie on top of it.
    auto* tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("BracketTabStrip"));
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    bindTabBar(bindings_, t.BracketTabStrip, tabs, source("BracketTabStrip_Click"));
    // The pane under the tabs, around the frames, shown with them.
    pane_ = new QFrame(this);
    pane_->setObjectName(QStringLiteral("BracketTabPane"));
    pane_->setFrameShape(QFrame::StyledPanel);
    tabs_ = tabs;
    bindings_.push_back(t.BracketTabStrip.Changed.connect([this](int32_t what) {
        // The signal carries a bit mask of what changed, and only the visibility bit matters here.
        if ((what & FieldChangeVisible) != 0) pane_->setVisible(control_->BracketTabStrip.Visible());
    }));
    // The signal tells of later changes only, so the starting visibility is set by hand.
    pane_->setVisible(t.BracketTabStrip.Visible());

    for (TextFieldModel* frame : {&t.OrderFrame, &t.OptionsFrame, &t.TickerFrame}) {
        auto* box = new QGroupBox(QString::fromStdString(frame->Text()), this);
        // The object name is the frame's caption followed by "Frame", so changing a caption also
        // changes the name by which the box is found.
        box->setObjectName(QString::fromStdString(frame->Text()) + QStringLiteral("Frame"));
        // The box is kept together with its model so that fitted can place it again after each
        // refit.
        frames_.emplace_back(box, frame);
    }

    const auto label = [&](TextFieldModel& model, const char* objectName) {
        auto* widget = new QLabel(this);
        widget->setObjectName(QLatin1String(objectName));
        bindLabel(bindings_, model, widget);
        return widget;
    };
    label(t.OrderSchemeLabel, "OrderSchemeLabel");
    auto* scheme = new QComboBox(this);
    scheme->setObjectName(QStringLiteral("OrderSchemeCombo"));
    bindComboBox(bindings_, t.OrderSchemeCombo, scheme, source("OrderSchemeCombo_Click"));
    QFont bold = font();
    bold.setBold(true);
    auto* symbol = label(t.SymbolLabel, "SymbolLabel");
    symbol->setFont(bold);
    symbol->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* simulation = label(t.OrderSimulationLabel, "OrderSimulationLabel");
    simulation->setFont(bold);
    simulation->setAlignment(Qt::AlignCenter);
    for (const auto& [model, objectName] :
         {std::pair{&t.IdLabel, "IdLabel"}, std::pair{&t.ActionLabel, "ActionLabel"},
          std::pair{&t.QuantityLabel, "QuantityLabel"}, std::pair{&t.TypeLabel, "TypeLabel"},
          std::pair{&t.PriceLabel, "PriceLabel"}, std::pair{&t.OffsetLabel, "OffsetLabel"},
          std::pair{&t.StopPriceLabel, "StopPriceLabel"}, std::pair{&t.TIFLabel, "TIFLabel"},
          std::pair{&t.OrderRefLabel, "OrderRefLabel"}, std::pair{&t.GoodAfterTimeLabel, "GoodAfterTimeLabel"},
          std::pair{&t.GoodTillDateLabel, "GoodTillDateLabel"}, std::pair{&t.DisplaySizeLabel, "DisplaySizeLabel"},
          std::pair{&t.MinQuantityLabel, "MinQuantityLabel"}, std::pair{&t.DiscrAmountLabel, "DiscrAmountLabel"},
          std::pair{&t.TriggerMethodLabel, "TriggerMethodLabel"}})
        label(*model, objectName);
    for (const auto& [model, objectName] :
         {std::pair{&t.AskLabel, "AskLabel"}, std::pair{&t.LastLabel, "LastLabel"}, std::pair{&t.BidLabel, "BidLabel"},
          std::pair{&t.VolumeLabel, "VolumeLabel"}, std::pair{&t.HighLabel, "HighLabel"},
          std::pair{&t.LowLabel, "LowLabel"}})
        label(*model, objectName);
    // The quote boxes follow the ticker once a frame. Each is wide enough, whatever the font, for a price
    // of four places and two decimals, a size of four places or a volume of seven; a size moves right as
    // its price grows.
    const QString price = QStringLiteral("0000.00");
    const QString size = QStringLiteral("0000");
    const QString volume = QStringLiteral("0000000");
    // Holds the box made in the previous round, which for a size is the price beside it. AskText
    // is bound with no neighbour and remembered, then AskSizeText is bound to follow it. The
    // volume box has a different widest text and so follows nothing. The list must therefore keep
    // each size right after its price.
    const QLineEdit* priceBox = nullptr;
    for (const auto& [model, objectName, widest] :
         {std::tuple{&t.AskText, "AskText", price}, std::tuple{&t.AskSizeText, "AskSizeText", size},
          std::tuple{&t.LastText, "LastText", price}, std::tuple{&t.LastSizeText, "LastSizeText", size},
          std::tuple{&t.BidText, "BidText", price}, std::tuple{&t.BidSizeText, "BidSizeText", size},
          std::tuple{&t.VolumeText, "VolumeText", volume}, std::tuple{&t.HighText, "HighText", price},
          std::tuple{&t.LowText, "LowText", price}}) {
        auto* widget = new QLineEdit(this);
        widget->setObjectName(QLatin1String(objectName));
        widget->setAlignment(Qt::AlignCenter);
        // A size follows its price on the row.
        quotes_.bind(*model, widget, widest, widest == size ? priceBox : nullptr);
        priceBox = widget;
    }

    for (int32_t p = 0; p < OrderTicket::PageCount; ++p) {
        OrderTicketPage& pg = t.page(p);
        const auto number = pg.numberTexts();
        const auto free = pg.freeTexts();
        // Sorts a text field into one of three kinds by looking for its address in the page's two
        // lists: number fields, free text fields, and the rest, which are for display only. The
        // kind decides the alignment and which input is accepted.
        const auto edit = [&](TextFieldModel& model, const char* objectName) {
            auto* widget = new QLineEdit(this);
            widget->setObjectName(name(objectName, p));
            const bool isNumber = std::find(number.begin(), number.end(), &model) != number.end();
            const bool isFree = std::find(free.begin(), free.end(), &model) != free.end();
            // Numbers and display-only fields are aligned right; free texts and the order id keep
            // Qt's default.
            if (isNumber || (!isFree && &model != &pg.OrderIDText)) widget->setAlignment(Qt::AlignRight);
            if (isNumber)
                bindLineEdit(bindings_, model, widget, source(objectName),
                             [](const std::string& text) { return OrderTicket::acceptNumberText(text); });
            else if (isFree)
                bindLineEdit(bindings_, model, widget, source(objectName),
                             [](const std::string& text) { return OrderTicket::acceptFreeText(text); });
            else {
                // A display-only box is read-only and its filter also refuses every text, so no
                // edit can reach the model from here.
                widget->setReadOnly(true);
                bindLineEdit(bindings_, model, widget, source(objectName), [](const std::string&) { return false; });
            }
            // Validation is attached just to those fields whose model has one.
            if (model.HasValidation()) bindValidation(model, widget, source(objectName));
            return widget;
        };
        const auto combo = [&](ListFieldModel& model, const char* objectName) {
            auto* widget = new QComboBox(this);
            widget->setObjectName(name(objectName, p));
            bindComboBox(bindings_, model, widget, source(objectName));
        };
        const auto check = [&](CheckFieldModel& model, const char* objectName) {
            auto* widget = new QCheckBox(this);
            widget->setObjectName(name(objectName, p));
            bindCheckBox(bindings_, model, widget, source(objectName));
        };
        // Qt's default tab order follows the order of creation, so this sequence also sets how the
        // Tab key moves through a page unless an order is set elsewhere.
        edit(pg.OrderIDText, "OrderIDText");
        combo(pg.ActionCombo, "ActionCombo");
        edit(pg.QuantityText, "QuantityText");
        combo(pg.TypeCombo, "TypeCombo");
        edit(pg.PriceText, "PriceText");
        edit(pg.OffsetText, "OffsetText");
        edit(pg.OffsetValueText, "OffsetValueText");
        edit(pg.StopPriceText, "StopPriceText");
        check(pg.IgnoreRthCheck, "IgnoreRthCheck");
        combo(pg.TIFCombo, "TIFCombo");
        check(pg.RthOnlyCheck, "RthOnlyCheck");
        edit(pg.OrderRefText, "OrderRefText");
        edit(pg.GoodAfterTimeText, "GoodAfterTimeText");
        edit(pg.GoodAfterTimeTZText, "GoodAfterTimeTZText");
        edit(pg.GoodTillDateText, "GoodTillDateText");
        edit(pg.GoodTillDateTZText, "GoodTillDateTZText");
        edit(pg.DisplaySizeText, "DisplaySizeText");
        edit(pg.MinQuantityText, "MinQuantityText");
        edit(pg.DiscrAmountText, "DiscrAmountText");
        combo(pg.TriggerMethodCombo, "TriggerMethodCombo");
        check(pg.AllOrNoneCheck, "AllOrNoneCheck");
        check(pg.BlockOrderCheck, "BlockOrderCheck");
        check(pg.ETradeOnlyCheck, "ETradeOnlyCheck");
        check(pg.FirmQuoteOnlyCheck, "FirmQuoteOnlyCheck");
        check(pg.HiddenCheck, "HiddenCheck");
        check(pg.OverrideCheck, "OverrideCheck");
        check(pg.SweepToFillCheck, "SweepToFillCheck");
    }

    const auto button = [&](TextFieldModel& model, const char* objectName, std::function<void()> clicked) {
        auto* widget = new QPushButton(this);
        widget->setObjectName(QLatin1String(objectName));
        bindButton(bindings_, model, widget, source(objectName), std::move(clicked));
    };
    // Placing, changing and undoing orders come with the ticket's order context.
    button(t.PlaceOrdersButton, "PlaceOrdersButton", [&t] { t.placeClicked(); });
    button(t.CancelButton, "CancelButton", [&t] { t.cancelClicked(); });
    button(t.ResetButton, "ResetButton", [&t] { t.resetClicked(); });
    button(t.ModifyButton, "ModifyButton", [&t] { t.modifyClicked(); });
    button(t.UndoButton, "UndoButton", [&t] { t.undoClicked(); });

    bindings_.push_back(t.CaptionChanged.connect(
        [this](const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }));
    // CaptionChanged reports later captions only, so the title needs a starting text.
    setWindowTitle(QStringLiteral("Create a bracket order"));
    bindings_.push_back(t.Fitted.connect([this] { fitted(); }));
    // The measurer is made from the widget's font at this moment, so that the model can fit its
    // fields to the font really shown.
    t.textMeasurer(std::make_shared<FontTextMeasurer>(font()));
    // Called directly as well, so the pane and boxes are placed even if setting the measurer
    // caused no Fitted signal. resize comes after it, when the model has its final size.
    fitted();
    resize(sizeHint());
}

// The model counts in twips, 1440 to the inch, and the result is in pixels.
QSize OrderTicketWidget::sizeHint() const {
    return fromTwips(QSize(control_->Width(), control_->Height()));
}

void OrderTicketWidget::fitted() {
    const TabStripModel& strip = control_->BracketTabStrip;
    const QRect area = fromTwips(QRect(strip.Left(), strip.Top(), strip.Width(), strip.Height()));
    const int tabHeight = tabs_->sizeHint().height();
    // The pane begins one pixel above the lower edge of the tabs, so the two borders overlap, and
    // it ends where the model's area ends. With the area at y 100, 300 high, and tabs of 24, the
    // pane starts at 123 and is 277 high, ending at 400 as before.
    pane_->setGeometry(area.x(), area.y() + tabHeight - 1, area.width(), area.height() - tabHeight + 1);
    for (const auto& [box, model] : frames_)
        box->setGeometry(fromTwips(QRect(model->Left(), model->Top(), model->Width(), model->Height())));
    // The widget may grow but not shrink below the fitted size, where fixed positions would be cut
    // off. updateGeometry then tells a surrounding layout that the size hint has changed.
    setMinimumSize(sizeHint());
    updateGeometry();
}

} // namespace korvaneui
