/*
 * Builds the widgets of the main window and ties them to the form's field models, and shows
 * message boxes either through Qt or on standard error. The constructor asks one builder method
 * per page for its widgets, and each builder adds its connections to the shared bindings_ list.
 * Field changes travel from the form to the widgets as bit masks that say what changed, while
 * clicks travel back as calls to the form's handlers. The lambdas keep references to the form's
 * fields and raw pointers to the widgets, so the form must outlive the window, and the destructor
 * clears the list before the widgets go.
 */
#include "programs/tapemill/MainWindow.h"

#include "programs/tapemill/MainForm.h"
#include "ui/common/ErrorSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cstdio>

namespace tapemill {

namespace {

// The bytes are read as UTF-8, which is what fromStdString expects.
QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// Returns the widget with its own static type, so that creating and naming fit in one expression.
// The name is copied into a QString, so a pointer into a temporary string will do.
template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The button starts without a parent; it gets one when the layout holding it is installed on a
// page.
QPushButton* button(const char* name) {
    return named(new QPushButton, name);
}

} // namespace

// The pages must be added in the order of the form's tabs, because a page is found by its tab's
// position alone. The minimum button widths are worked out after the pages are in the layout,
// since the search covers only widgets that already belong to this window.
MainWindow::MainWindow(MainForm& form, QWidget* parent) : QWidget(parent), form_(form) {
    setWindowTitle(QString::fromLatin1(WindowTitle));
    auto* layout = new QVBoxLayout(this);
    tabs_ = named(new QTabBar, "Tabs");
    tabs_->setExpanding(false);
    pages_ = named(new QStackedWidget, "Pages");
    pages_->addWidget(tickfilePage());
    pages_->addWidget(contractPage());
    pages_->addWidget(barPage());
    uicommon::bindTabBar(bindings_, form_.Tabs, tabs_, "MainWindow.Tabs");
    // The form counts tabs from 1 and the stack counts pages from 0: tab 2 shows page 1. With a
    // SelectedIndex of 0 the result would be -1, which the stack does not accept as a page, so it
    // is raised to 0.
    auto showPage = [this] { pages_->setCurrentIndex(std::max(0, form_.Tabs.SelectedIndex() - 1)); };
    bindings_.push_back(form_.Tabs.Click.connect(showPage));
    // Called once by hand, because the connection above only reacts to later clicks.
    showPage();
    layout->addWidget(tabs_);
    layout->addWidget(pages_);
    status_ = named(new QPlainTextEdit, "StatusText");
    status_->setReadOnly(true);
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 8);
    bindPlainText(form_.StatusText, status_, true);
    // The stretch of 1 gives spare height to the log rather than to the tabs and pages, which have
    // none.
    layout->addWidget(status_, 1);

    // Each button as wide as its caption needs in the window's font, with the style's margins and frame.
    for (auto* b : findChildren<QPushButton*>()) {
        const QFontMetrics fm(b->font());
        const int margins = 2 * (b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                 b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        // The caption's own width is a floor under the style's size hint. With a caption of 80
        // pixels, a margin of 6, a frame of 1 and an average character of 7, the floor is 80 + 14
        // + 7 = 101. It is worked out once, so a longer caption set later does not raise it.
        b->setMinimumWidth(
            std::max(b->sizeHint().width(), fm.horizontalAdvance(b->text()) + margins + fm.averageCharWidth()));
    }

    // The exit code is ignored here; whatever its value, the window closes.
    bindings_.push_back(form_.Ended.connect([this](int) { close(); }));
}

// The bindings are cleared while the child widgets still exist. The QWidget base deletes the
// children only after this body, and the bound lambdas hold plain pointers to them.
MainWindow::~MainWindow() {
    bindings_.clear();
}

// Carries changes from the model to the box only; nothing typed would go back, which suits the two
// read-only boxes bound here. The model is captured by reference and must live as long as the
// binding.
void MainWindow::bindPlainText(uicommon::TextFieldModel& model, QPlainTextEdit* edit, bool followEnd) {
    auto apply = [&model, edit, followEnd](int32_t what) {
        if (what & uicommon::FieldChangeText) {
            QString text = qtext(model.Text());
            // Each CR LF pair becomes a single line feed, so "a\r\nb" goes in as two lines.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            edit->setPlainText(text);
            if (followEnd) {
                // The newest line in view, nothing selected.
                QTextCursor end = edit->textCursor();
                end.movePosition(QTextCursor::End);
                // textCursor() returned a copy, so moving it has no effect on the box until it is
                // set back. This is needed after each text change, because setPlainText replaces
                // the whole document and the old position with it.
                edit->setTextCursor(end);
                edit->ensureCursorVisible();
            }
        }
        if (what & uicommon::FieldChangeEnabled) edit->setEnabled(model.Enabled());
        if (what & uicommon::FieldChangeToolTip) edit->setToolTip(qtext(model.ToolTipText()));
    };
    // The first call passes every flag the lambda handles, so the box starts with the model's
    // current state; after that only the changed parts are applied.
    apply(uicommon::FieldChangeText | uicommon::FieldChangeEnabled | uicommon::FieldChangeToolTip);
    bindings_.push_back(model.Changed.connect(apply));
}

// Works in both directions. Model changes set the radio button, and a user's click runs the given
// handler through guarded. Qt emits clicked for user clicks but not for setChecked, so a value
// coming from the model does not call the handler again.
void MainWindow::bindOption(uicommon::CheckFieldModel& model, QRadioButton* radio, std::function<void()> clicked) {
    auto apply = [&model, radio](int32_t what) {
        if (what & uicommon::FieldChangeText) radio->setText(qtext(model.Text()));
        if (what & uicommon::FieldChangeValue) radio->setChecked(model.isChecked());
        if (what & uicommon::FieldChangeEnabled) radio->setEnabled(model.Enabled());
        if (what & uicommon::FieldChangeToolTip) radio->setToolTip(qtext(model.ToolTipText()));
    };
    apply(uicommon::FieldChangeText | uicommon::FieldChangeValue | uicommon::FieldChangeEnabled |
          uicommon::FieldChangeToolTip);
    bindings_.push_back(model.Changed.connect(apply));
    // The source name is put together now, so the radio button must already have its object name.
    // With the radio as context object, Qt drops the connection when the button is destroyed.
    QObject::connect(radio, &QRadioButton::clicked, radio,
                     [clicked = std::move(clicked), source = "MainWindow." + radio->objectName().toStdString()] {
                         uicommon::guarded(source, clicked);
                     });
}

// Lays the page out on five columns: the list takes columns 0 to 2, its buttons column 3 and the
// formats column 4. The widgets are created without parents; adding their layouts to the page's
// grid makes the page their owner.
QWidget* MainWindow::tickfilePage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    auto* list = named(new QListWidget, "TickfileList");
    uicommon::bindListWidget(bindings_, form_.TickfileList, list, "MainWindow.TickfileList");
    auto* select = button("SelectTickfilesButton");
    uicommon::bindButton(bindings_, form_.SelectTickfilesButton, select, "MainWindow.SelectTickfilesButton",
                         [this] { form_.SelectTickfilesClick(); });
    auto* clear = button("ClearTickfileListButton");
    uicommon::bindButton(bindings_, form_.ClearTickfileListButton, clear, "MainWindow.ClearTickfileListButton",
                         [this] { form_.ClearTickfileListClick(); });
    auto* fileButtons = new QVBoxLayout;
    fileButtons->addWidget(select);
    fileButtons->addWidget(clear);
    fileButtons->addStretch();
    grid->addWidget(list, 0, 0, 1, 3);
    grid->addLayout(fileButtons, 0, 3);

    auto* formats = new QGroupBox(QStringLiteral("Output format"));
    auto* formatLayout = new QVBoxLayout(formats);
    auto* formatList = named(new QListWidget, "FormatList");
    // The product is taken before the division, so the factor really is one and a half: a text of
    // 131 pixels gives 393 / 2 = 196. Writing (3 / 2) would give a factor of 1 in integer
    // arithmetic.
    formatList->setMinimumWidth(formatList->fontMetrics().horizontalAdvance(QStringLiteral("QuoteTracker Streaming")) *
                                3 / 2);
    uicommon::bindListWidget(bindings_, form_.FormatList, formatList, "MainWindow.FormatList");
    formatLayout->addWidget(formatList);
    grid->addWidget(formats, 0, 4, 2, 1);

    auto* boxes = new QGridLayout;
    // Makes one captioned row and binds its box. The buddy link lets a mnemonic in the caption
    // move the focus to the box.
    auto line = [&](int row, const char* caption, uicommon::TextFieldModel& model, const char* name) {
        auto* label = new QLabel(QString::fromLatin1(caption));
        auto* edit = named(new QLineEdit, name);
        label->setBuddy(edit);
        uicommon::bindLineEdit(bindings_, model, edit, std::string("MainWindow.") + name);
        boxes->addWidget(label, row, 0);
        boxes->addWidget(edit, row, 1);
        return edit;
    };
    line(0, "QT Server", form_.QTServerText, "QTServerText");
    line(1, "QT Port", form_.QTPortText, "QTPortText");
    line(2, "Output path", form_.OutputPathText, "OutputPathText");
    auto* pathButton = button("OutputPathButton");
    uicommon::bindButton(bindings_, form_.OutputPathButton, pathButton, "MainWindow.OutputPathButton",
                         [this] { form_.OutputPathClick(); });
    boxes->addWidget(pathButton, 2, 2);
    grid->addLayout(boxes, 1, 0, 1, 4);

    auto* stamps = new QGroupBox(QStringLiteral("Timestamps"));
    auto* stampLayout = new QGridLayout(stamps);
    auto* adjust = named(new QCheckBox, "AdjustTimestampsCheck");
    uicommon::bindCheckBox(bindings_, form_.AdjustTimestampsCheck, adjust, "MainWindow.AdjustTimestampsCheck");
    stampLayout->addWidget(adjust, 0, 0, 1, 4);
    auto* start = named(new QLineEdit, "AdjustSecondsStartText");
    auto* end = named(new QLineEdit, "AdjustSecondsEndText");
    uicommon::bindLineEdit(bindings_, form_.AdjustSecondsStartText, start, "MainWindow.AdjustSecondsStartText");
    uicommon::bindLineEdit(bindings_, form_.AdjustSecondsEndText, end, "MainWindow.AdjustSecondsEndText");
    stampLayout->addWidget(new QLabel(QStringLiteral("Start")), 1, 0);
    stampLayout->addWidget(start, 1, 1);
    stampLayout->addWidget(new QLabel(QStringLiteral("End")), 1, 2);
    stampLayout->addWidget(end, 1, 3);
    grid->addWidget(stamps, 2, 0, 1, 3);

    auto* convert = button("ConvertButton");
    uicommon::bindButton(bindings_, form_.ConvertButton, convert, "MainWindow.ConvertButton",
                         [this] { form_.ConvertClick(); });
    auto* stop = button("StopButton");
    uicommon::bindButton(bindings_, form_.StopButton, stop, "MainWindow.StopButton", [this] { form_.StopClick(); });
    auto* runButtons = new QVBoxLayout;
    runButtons->addWidget(convert);
    runButtons->addWidget(stop);
    runButtons->addStretch();
    grid->addLayout(runButtons, 2, 3, 1, 2, Qt::AlignRight | Qt::AlignTop);

    auto* bar = named(new QProgressBar, "ReplayProgressBar");
    // The range has no flag of its own here: new limits reach the bar only together with
    // FieldChangeValue.
    auto applyBar = [this, bar](int32_t what) {
        const auto& m = form_.ReplayProgressBar;
        if (what & uicommon::FieldChangeValue) {
            // The range goes first, because QProgressBar ignores a value that lies outside its
            // current range.
            bar->setRange(m.Min(), m.Max());
            bar->setValue(m.Value());
            // repaint() draws at once instead of waiting for the event loop, so progress shows
            // even while work on this thread keeps the loop from running.
            bar->repaint();
        }
        if (what & uicommon::FieldChangeVisible) bar->setVisible(m.Visible());
    };
    applyBar(uicommon::FieldChangeValue | uicommon::FieldChangeVisible);
    bindings_.push_back(form_.ReplayProgressBar.Changed.connect(applyBar));
    grid->addWidget(bar, 3, 0, 1, 5);
    auto* progress = named(new QLabel, "ReplayProgressLabel");
    uicommon::bindLabel(bindings_, form_.ReplayProgressLabel, progress);
    auto* contract = named(new QLabel, "ReplayContractLabel");
    uicommon::bindLabel(bindings_, form_.ReplayContractLabel, contract);
    // Room for four lines is kept from the start, so that a contract text of up to that length
    // does not push the layout around.
    contract->setMinimumHeight(contract->fontMetrics().lineSpacing() * 4);
    contract->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(progress, 4, 0, 1, 5);
    grid->addWidget(contract, 5, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    return page;
}

// The fields fill the left two columns from the top down, and the details box takes the third. The
// row counter is shared by the helper lambdas, so the order of their calls is the order on the
// page.
QWidget* MainWindow::contractPage() {
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    auto* source = new QGroupBox(QStringLiteral("Contract details source"));
    auto* sourceLayout = new QVBoxLayout(source);
    // Both radio buttons end up with the same group box as parent, and Qt lets only one of such
    // siblings be checked at a time.
    auto* inFile = named(new QRadioButton, "ContractInTickfileOption");
    auto* fromProvider = named(new QRadioButton, "ContractFromServiceProviderOption");
    bindOption(form_.ContractInTickfileOption, inFile, [this] { form_.ContractInTickfileClick(); });
    bindOption(form_.ContractFromServiceProviderOption, fromProvider,
               [this] { form_.ContractFromServiceProviderClick(); });
    sourceLayout->addWidget(inFile);
    sourceLayout->addWidget(fromProvider);
    layout->addWidget(source, 0, 0, 1, 2);

    int row = 1;
    // Takes the next free row and moves the counter on; the text and combo helpers both end here.
    auto field = [&](const char* caption, QWidget* widget) {
        auto* label = new QLabel(QString::fromLatin1(caption));
        label->setBuddy(widget);
        layout->addWidget(label, row, 0);
        layout->addWidget(widget, row, 1);
        ++row;
    };
    auto text = [&](const char* caption, uicommon::TextFieldModel& model, const char* name) {
        auto* edit = named(new QLineEdit, name);
        uicommon::bindLineEdit(bindings_, model, edit, std::string("MainWindow.") + name);
        field(caption, edit);
    };
    auto combo = [&](const char* caption, uicommon::ListFieldModel& model, const char* name) {
        auto* box = named(new QComboBox, name);
        uicommon::bindComboBox(bindings_, model, box, std::string("MainWindow.") + name);
        field(caption, box);
    };
    text("Short name", form_.ShortNameText, "ShortNameText");
    text("Symbol", form_.SymbolText, "SymbolText");
    combo("Type", form_.TypeCombo, "TypeCombo");
    text("Expiry", form_.ExpiryText, "ExpiryText");
    text("Exchange", form_.ExchangeText, "ExchangeText");
    text("Strike price", form_.StrikePriceText, "StrikePriceText");
    combo("Right", form_.RightCombo, "RightCombo");
    auto* get = button("GetContractButton");
    uicommon::bindButton(bindings_, form_.GetContractButton, get, "MainWindow.GetContractButton",
                         [this] { form_.GetContractClick(); });
    layout->addWidget(get, row++, 1, Qt::AlignLeft);

    auto* detailsLabel = new QLabel(QStringLiteral("Current contract details"));
    auto* details = named(new QPlainTextEdit, "ContractDetailsText");
    details->setReadOnly(true);
    bindPlainText(form_.ContractDetailsText, details, false);
    layout->addWidget(detailsLabel, 0, 2);
    // The span follows from the counter. Seven fields fill rows 1 to 7 and the button row 8, which
    // leaves row at 9, so the box covers 9 - 1 = 8 rows, from 1 to 8.
    layout->addWidget(details, 1, 2, row - 1, 1);
    layout->setColumnStretch(2, 1);
    // This row holds no widget; its stretch takes up spare height and keeps the fields together at
    // the top.
    layout->setRowStretch(row, 1);
    return page;
}

// Makes one group box for each entry of the form's Periods. Captions count from 1 and object names
// from 0, so the box titled "Period 1" holds EnableCheck0.
QWidget* MainWindow::barPage() {
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    for (size_t i = 0; i < form_.Periods.size(); ++i) {
        // Taken by reference, so that the widgets are bound to the form's own fields and not to a
        // copy that ends with the loop pass.
        auto& p = form_.Periods[i];
        const std::string n = std::to_string(i);
        auto* frame = new QGroupBox(QStringLiteral("Period %1").arg(i + 1));
        auto* g = new QGridLayout(frame);
        auto* enable = named(new QCheckBox, ("EnableCheck" + n).c_str());
        uicommon::bindCheckBox(bindings_, p.EnableCheck, enable, "MainWindow.EnableCheck" + n);
        auto* length = named(new QLineEdit, ("BarLengthText" + n).c_str());
        uicommon::bindLineEdit(bindings_, p.BarLengthText, length, "MainWindow.BarLengthText" + n);
        auto* interval = named(new QLineEdit, ("SaveIntervalText" + n).c_str());
        uicommon::bindLineEdit(bindings_, p.SaveIntervalText, interval, "MainWindow.SaveIntervalText" + n);
        auto* bidAsk = named(new QCheckBox, ("IncludeBidAndAskCheck" + n).c_str());
        uicommon::bindCheckBox(bindings_, p.IncludeBidAndAskCheck, bidAsk, "MainWindow.IncludeBidAndAskCheck" + n);
        g->addWidget(enable, 0, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Bar length (minutes)")), 1, 0);
        g->addWidget(length, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Save interval (seconds)")), 2, 0);
        g->addWidget(interval, 2, 1);
        g->addWidget(bidAsk, 3, 0, 1, 2);
        // Two boxes per row, filled from left to right: index 3 goes to row 1, column 1.
        layout->addWidget(frame, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    // Row 2 is the first empty row as long as there are three or four periods; a fifth would be
    // placed in it.
    layout->setRowStretch(2, 1);
    return page;
}

// exec() blocks the caller until the user closes the box, but runs an event loop of its own, so
// other events are still handled meanwhile. Any icon other than Critical is shown as no icon.
void QtMessageSink::message(const std::string& text, const std::string& title, BoxIcon icon) {
    QMessageBox box(icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon, qtext(title), qtext(text),
                    QMessageBox::Ok);
    box.exec();
}

// The title and the icon are dropped. The text is passed as an argument and not as the format, so
// a percent sign in it is printed as it stands.
void StandardErrorSink::message(const std::string& text, const std::string&, BoxIcon) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace tapemill
