/*
 * Puts Qt widgets over the field models of a StudyTestForm and keeps the two in step through
 * bindings, so that the form's handlers do the work and the window only forwards input and shows
 * state. The constructor builds the chart and the text measurer, then the form that uses them,
 * then the bound widgets, and runs Form_Load and the layout last. Places come from the models in
 * twips; one scale factor, found by measuring the captions, turns them into pixels. The message
 * box, file dialog and busy pointer the form asks for are supplied here too, unless the caller
 * passes its own services.
 */
#include "programs/probebench/StudyTestWindow.h"

#include "platform/Twips.h"
#include "ui/common/GridWidget.h"
#include "ui/studies/StudyConfigurerWidget.h"
#include "vistrel/qt/Chart.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace probebench {

namespace {

// In twips, like the places in the models; layout() scales both.
constexpr int32_t WindowWidth = 12840;
constexpr int32_t WindowHeight = 10365;
// The designed places in a tab count from the panel's top, above its tab strip.
constexpr int32_t TabStripTwips = 360;
constexpr const char* kSource = "Probebench.StudyTestWindow";

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

struct Rect {
    int32_t left, top, width, height;
};

} // namespace

// Turns "description|pattern" pairs into Qt's ";;"-separated list, where the pattern stands in
// parentheses after the description. "Text|*.txt" becomes "Text (*.txt)"; "Bars (*.kvd)|*.kvd"
// stays "Bars (*.kvd)", as the description already shows its pattern. A last description without a
// bar is taken as it stands, and an empty filter gives an empty string.
std::string qtFileFilter(const std::string& filter) {
    std::string out;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t bar = filter.find('|', start);
        const std::string description =
            filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        std::string pattern;
        if (bar != std::string::npos) {
            const size_t next = filter.find('|', bar + 1);
            pattern = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
            start = next == std::string::npos ? filter.size() : next + 1;
        } else {
            start = filter.size();
        }
        if (!out.empty()) out += ";;";
        out += description;
        if (!pattern.empty() && description.find("(" + pattern + ")") == std::string::npos) out += " (" + pattern + ")";
    }
    return out;
}

void QtFormServices::showMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, owner_ ? owner_->windowTitle() : QString(), qtext(text), QMessageBox::Ok,
                    owner_);
    // A file named "<b>x.kvd" is shown as it is named.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<std::string> QtFormServices::chooseFile(const std::string& title, const std::string& filter) {
    const QString chosen = QFileDialog::getOpenFileName(owner_, qtext(title), QString(), qtext(qtFileFilter(filter)));
    // Qt returns an empty string when the dialog is cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    return QFileInfo(chosen).absoluteFilePath().toStdString();
}

// Qt keeps override cursors on a stack, so each call with true needs one with false, or the wait
// cursor stays.
void QtFormServices::busyPointer(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

StudyTestWindow::StudyTestWindow(FormServices* services, QWidget* parent)
    : QWidget(parent), qtServices_(this),
      configurerServices_(std::make_shared<indicataui::QtConfigurerServices>(this)) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    testButton_ = new QPushButton(this);
    tabs_ = new QTabWidget(this);
    // The pages have no parent yet; addTab gives them to the tab widget.
    for (auto*& page : pages_)
        page = new QWidget;
    chart_ = new vistrel::Chart(pages_[2]);
    measurer_ = std::make_unique<uicommon::FontTextMeasurer>(font());
    // The form keeps references to the services and the measurer, so both must outlive it; a null
    // services pointer selects the window's own.
    form_ = std::make_unique<StudyTestForm>(chart_->chartController(), services ? *services : qtServices_, *measurer_,
                                            configurerServices_);
    auto& f = *form_;
    // The model counts tabs from 1, Qt and pages_ from 0: tab 3 is pages_[2], the chart's page.
    for (int32_t i = 1; i <= f.SSTab1.TabCount(); ++i)
        tabs_->addTab(pages_[i - 1], qtext(f.SSTab1.tab(i).caption));
    // Connected after the tabs are added, so the selection Qt makes on the first addTab doesn't
    // reach the model. The two directions don't chase each other: setting the index that is
    // already current emits no currentChanged.
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { form_->SSTab1.select(index + 1); });
    bindings_.push_back(f.SSTab1.Changed.connect([this](int32_t what) {
        if (what & uicommon::FieldChangeSelection) tabs_->setCurrentIndex(form_->SSTab1.SelectedIndex() - 1);
    }));

    QFont bold = font();
    bold.setPointSize(12);
    bold.setBold(true);
    testButton_->setFont(bold);
    uicommon::bindButton(bindings_, f.TestButton, testButton_, kSource, [this] { form_->TestButton_Click(); });
    // Tab -1 marks a widget placed in the window itself, not on a page. The entries point at
    // models inside the form, so they hold only while the form lives.
    placed_.push_back({testButton_, &f.TestButton, -1});

    const auto label = [this](uicommon::TextFieldModel& model, int tab, bool right = false) {
        auto* l = new QLabel(pages_[tab]);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        uicommon::bindLabel(bindings_, model, l);
        placed_.push_back({l, &model, tab});
    };
    const auto edit = [this](uicommon::TextFieldModel& model, int tab) {
        auto* e = new QLineEdit(pages_[tab]);
        uicommon::bindLineEdit(bindings_, model, e, kSource);
        placed_.push_back({e, &model, tab});
        return e;
    };
    const auto button = [this](uicommon::TextFieldModel& model, int tab, void (StudyTestForm::*handler)()) {
        auto* b = new QPushButton(pages_[tab]);
        uicommon::bindButton(bindings_, model, b, kSource, [this, handler] { ((*form_).*handler)(); });
        placed_.push_back({b, &model, tab});
        return b;
    };

    label(f.Label4, 0);
    fileText_ = edit(f.TestDataFilenameText, 0);
    // The user can't type a path here; the text comes from the model.
    fileText_->setReadOnly(true);
    findFileButton_ = button(f.FindFileButton, 0, &StudyTestForm::FindFileButton_Click);
    label(f.Label13, 0, true);
    tickText_ = edit(f.MinimumPriceTickText, 0);
    // The filter sees a key before the line edit does, so a rejected character is never inserted.
    tickText_->installEventFilter(this);
    grid_ = new uicommon::GridWidget(f.TestDataGrid, pages_[0]);
    // The grid view brings its first scrollable row to the top when it re-reads the layout, which would leave
    // the header row above the view: after a new layout the grid shows from its header.
    bindings_.push_back(f.TestDataGrid.LayoutChanged.connect([this] { grid_->scrollToTop(); }));

    label(f.Label3, 1);
    libraryText_ = edit(f.StudyLibraryClassNameText, 1);
    setButton_ = button(f.SetStudyLibraryButton, 1, &StudyTestForm::SetStudyLibraryButton_Click);
    label(f.Label2, 1);
    studiesCombo_ = new QComboBox(pages_[1]);
    uicommon::bindComboBox(bindings_, f.StudiesCombo, studiesCombo_, kSource);
    placed_.push_back({studiesCombo_, &f.StudiesCombo, 1});
    label(f.Label1, 1);
    libToAddText_ = edit(f.LibToAddText, 1);
    addButton_ = button(f.AddLibButton, 1, &StudyTestForm::AddLibButton_Click);
    spList_ = new QListWidget(pages_[1]);
    uicommon::bindListWidget(bindings_, f.SpList, spList_, kSource);
    placed_.push_back({spList_, &f.SpList, 1});
    removeButton_ = button(f.RemoveLibButton, 1, &StudyTestForm::RemoveLibButton_Click);
    label(f.Label19, 1);
    configurer_ = new indicataui::StudyConfigurerWidget(f.StudyConfigurer1, pages_[1]);

    // Runs once the widgets are bound, so that what it changes in the models reaches them. The
    // layout follows because it measures the texts then shown.
    f.Form_Load();
    setWindowTitle(qtext(f.Caption()));
    layout();
}

StudyTestWindow::~StudyTestWindow() {
    // Cut first, so that no change signalled while the form is torn down runs a handler that uses
    // it or a widget.
    bindings_.clear();
    // The form goes before the widgets bound to it and before the chart that holds its chart model.
    form_.reset();
}

void StudyTestWindow::layout() {
    const QFontMetrics fm(font());
    const QFontMetrics boldFm(testButton_->font());
    // The least factor at which every caption fits its scaled place.
    const auto fits = [&](double s) {
        for (const auto& p : placed_) {
            const int w = static_cast<int>(platform::fromTwips(p.field->Width()) * s);
            const int h = static_cast<int>(platform::fromTwips(p.field->Height()) * s);
            if (const auto* l = qobject_cast<const QLabel*>(p.widget)) {
                // The tall rectangle leaves the wrapped text free to grow downwards. A width above
                // w then means that a single word is too wide for the label.
                const QRect need = fm.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, l->text());
                if (need.width() > w || need.height() > h) return false;
            } else if (const auto* b = qobject_cast<const QPushButton*>(p.widget)) {
                const QFontMetrics& m = b == testButton_ ? boldFm : fm;
                if (m.horizontalAdvance(b->text()) + 12 > w || m.height() + 6 > h) return false;
            } else if (qobject_cast<const QLineEdit*>(p.widget) || qobject_cast<const QComboBox*>(p.widget)) {
                // Only the height counts here, as the content may be longer than the field.
                if (fm.height() + 4 > h) return false;
            }
        }
        return true;
    };
    // Tries 1.0, 1.05, 1.10 and so on: if the captions need 1.12, the scale becomes 1.15. The
    // search ends at about 3.0 even when something still doesn't fit.
    scale_ = 1.0;
    while (scale_ < 3.0 && !fits(scale_))
        scale_ += 0.05;
    const auto px = [this](int32_t twips) {
        // Rounds where fits() truncates, so a placed widget is never smaller than the size that
        // was tested.
        return static_cast<int>(std::lround(platform::fromTwips(twips) * scale_));
    };
    const auto place = [&](QWidget* w, Rect r, bool inTab) {
        // A page starts below the tab strip, so the grid's designed top of 1260 becomes 900 within
        // its page.
        const int32_t top = inTab ? r.top - TabStripTwips : r.top;
        w->setGeometry(px(r.left), px(top), px(r.width), px(r.height));
    };
    for (const auto& p : placed_)
        place(p.widget, {p.field->Left(), p.field->Top(), p.field->Width(), p.field->Height()}, p.tab >= 0);
    place(tabs_, {120, 960, 12615, 9255}, false);
    place(grid_, {120, 1260, 12375, 7935}, true);
    place(configurer_, {240, 3480, 12135, 5655}, true);
    place(chart_, {120, 360, 12375, 8775}, true);
    // The tab strip's own height may differ from the designed one: the pages fill what the panel leaves.
    const int pageHeight = tabs_->height() - tabs_->tabBar()->sizeHint().height() - 4;
    // Only shrinks: the smaller of the designed height and the room left below the widget's top
    // wins. It needs the geometry set above.
    for (QWidget* w : {static_cast<QWidget*>(grid_), static_cast<QWidget*>(configurer_), static_cast<QWidget*>(chart_)})
        w->resize(w->width(), std::min(w->height(), pageHeight - w->y() - 2));
    // The size is fixed, so the layout needn't be redone on a resize.
    setFixedSize(px(WindowWidth), px(WindowHeight));
}

// Translates a key press in the price tick box into the character code the form's handler expects.
// Arrows, Tab and control combinations, which give no text or a code below 32, go to the line edit
// unchecked.
bool StudyTestWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tickText_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        int32_t ascii = 0;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            ascii = 13;
        else if (key->key() == Qt::Key_Backspace)
            ascii = 8;
        else if (key->text().size() == 1 && key->text().at(0).unicode() >= 32 && key->text().at(0).unicode() < 256)
            ascii = key->text().at(0).unicode();
        else
            return QWidget::eventFilter(watched, event);
        // The handler takes the code by reference and sets it to 0 to refuse it: with "1.2" in the
        // box, "5" passes and "x" doesn't.
        form_->MinimumPriceTickText_KeyPress(ascii);
        if (ascii == 0) return true; // discarded
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace probebench
