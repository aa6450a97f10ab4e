/*
 * Joins an OrdersSummary model to a Qt grid view and one line editor laid over it. Sizes and
 * scroll positions go down to the model converted from pixels to twips; its signals come back as
 * focus changes and as moves of the editor. The connections in bindings_ capture this object and
 * its child widgets, so they must be cut before those widgets go.
 */
#include "ui/trading/OrdersSummaryWidget.h"

#include "platform/Twips.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/FontTextMeasurer.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace korvaneui {

// control_ is declared before grid_ and so built first, which the grid view needs because it is
// constructed on control_->Grid.
OrdersSummaryWidget::OrdersSummaryWidget(QWidget* parent)
    : QWidget(parent), control_(std::make_unique<OrdersSummary>(uicommon::FontTextMeasurer(font()))),
      grid_(new uicommon::GridWidget(control_->Grid, this)), editor_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("OrdersSummary"));
    grid_->setObjectName(QStringLiteral("OrderPlexGrid"));
    grid_->setFrameInterval(FrameMilliseconds);
    editor_->setObjectName(QStringLiteral("EditText"));
    editor_->setFrame(false);
    uicommon::bindLineEdit(bindings_, control_->EditText, editor_, "KorvaneUI.OrdersSummary:EditText");
    // The argument is a set of flags, so one call may place, raise and select all at once.
    bindings_.push_back(control_->EditText.Changed.connect([this](int32_t what) {
        if (what & uicommon::FieldChangePlace) placeEditorOverCell();
        if (what & uicommon::FieldChangeVisible) editor_->raise();
        if (what & uicommon::FieldChangeFocus) editor_->selectAll();
    }));
    bindings_.push_back(control_->FocusGrid.connect([this] { grid_->setFocus(Qt::OtherFocusReason); }));
    // The view lays the grid out with its top row first, which scrolls the header rows away; while the grid
    // is at its first scrollable row, the headers show above it.
    const auto showHeader = [this] {
        if (control_->Grid.TopRow() == control_->Grid.FixedRows()) grid_->scrollToTop();
        placeEditorOverCell();
    };
    bindings_.push_back(control_->Grid.LayoutChanged.connect(showHeader));
    // Run once by hand, since the layout made before the connection raised no call here.
    showHeader();
    editor_->installEventFilter(this);
    QObject::connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reportScroll(); });
    QObject::connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { reportScroll(); });
}

OrdersSummaryWidget::~OrdersSummaryWidget() {
    // The views go before the models they show.
    bindings_.clear();
    // Left to QWidget, the children would be deleted only after the members, when control_ and its
    // grid model are already gone.
    delete editor_;
    editor_ = nullptr;
    delete grid_;
    grid_ = nullptr;
}

QSize OrdersSummaryWidget::sizeHint() const {
    return {platform::fromTwips(OrdersSummary::DefaultWidth), platform::fromTwips(OrdersSummary::DefaultHeight)};
}

void OrdersSummaryWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    control_->Resize(event->size().width() * platform::TwipsPerPixel, event->size().height() * platform::TwipsPerPixel);
}

void OrdersSummaryWidget::reportScroll() {
    uicommon::guarded("KorvaneUI.OrdersSummary:Scroll", [&] {
        // rowAt gives -1 when no row lies at the top edge of the viewport; the first scrollable
        // row is reported then.
        const int top = grid_->rowAt(0);
        control_->viewScrolled(top < 0 ? control_->Grid.FixedRows() : top,
                               grid_->horizontalScrollBar()->value() * platform::TwipsPerPixel);
    });
    placeEditorOverCell();
}

// The model places the editor in twips from the grid's layout; on the screen it covers the cell as the view
// draws it, the same inset inside each edge.
void OrdersSummaryWidget::placeEditorOverCell() {
    const int32_t row = control_->editRow();
    const int32_t col = control_->editCol();
    // Without an edit cell inside the grid the editor keeps its present geometry.
    if (row < 0 || col < 0 || row >= control_->Grid.Rows() || col >= control_->Grid.Cols()) return;
    const QRect cell = grid_->visualRect(grid_->model()->index(row, col));
    if (!cell.isValid()) return;
    // Half a pixel is added so that the division rounds to the nearest. At 15 twips to a pixel, 20
    // twips would give (20 + 7) / 15 = 1 and 23 would give 2.
    const int inset = std::max(1, (OrdersSummary::EditorInset + platform::TwipsPerPixel / 2) / platform::TwipsPerPixel);
    // visualRect counts from the viewport, while the editor is a child of this widget, so the
    // corner has to be mapped.
    const QPoint origin = grid_->viewport()->mapTo(this, cell.topLeft());
    editor_->setGeometry(QRect(origin, cell.size()).adjusted(inset, inset, -inset, -inset));
}

bool OrdersSummaryWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            uicommon::guarded("KorvaneUI.OrdersSummary:EditText_KeyPress",
                              [&] { control_->editorKey(key == Qt::Key_Escape ? 27 : 13); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvaneui
