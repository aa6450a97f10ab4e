/*
 * Shows the model's rows as Qt widgets and carries the user's edits back. The constructor
 * describes the control arrays as groups; rebind makes or deletes widgets until they match the
 * arrays and notes in bound_ which widget stands for which control; mirror copies changed fields
 * to a widget, and fit places everything. In the other direction a widget's signal writes the
 * control and calls showChanges, or runs an action of the model, and the result comes back through
 * mirror. Bindings point into the model's arrays, so they hold only until the next RowsChanged.
 * Changes that affect the layout just set layoutDue_, and Updated then lays out once.
 */
#include "ui/studies/StudyConfigurerWidget.h"

#include "ui/common/FontTextMeasurer.h"
#include "ui/common/OleColor.h"
#include "ui/common/QtModalRunner.h"
#include "ui/common/Twips.h"
#include "ui/studies/ColumnFit.h"
#include "ui/studies/fSimpleColorPickerDialog.h"
#include "ui/studies/fStudyConfigurerDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace indicataui {

namespace {

// The kind is kept in the group and also as the widget's "kind" property, which neededWidth and
// fit read. LabelKind has to stay 0: the fixed captions have no such property, an unset one reads
// as 0, and so a caption is not taken for a list or a button.
enum Kind { LabelKind, CellKind, TextKind, CheckKind, ComboKind, UpDownKind, ButtonKind };

// The bytes are read as UTF-8; the way back, toStdString, writes UTF-8 as well.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Names and descriptions come from libraries and users: a tooltip shows them as they are, never as markup.
QString plainToolTip(const std::string& text) {
    // Qt guesses whether a tooltip is rich text, so a name such as "a <b> c" would lose its
    // brackets. The conversion escapes them. An empty text gives a null string, with which Qt
    // shows no tooltip, where the conversion could give an empty paragraph.
    return text.empty() ? QString() : Qt::convertFromPlainText(qs(text), Qt::WhiteSpaceNormal);
}

// A label leaves its background unpainted by default, so the palette colour shows only with
// autoFillBackground switched on.
void paintCell(QWidget* cell, OleColor color) {
    QPalette palette = cell->palette();
    palette.setColor(QPalette::Window, uicommon::toQColor(color, palette));
    cell->setPalette(palette);
    cell->setAutoFillBackground(true);
}

// A fixed heading with no control behind it: it gets no binding and no notices, and fit finds it
// through captions_.
QLabel* caption(QWidget* parent, const char* text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// The designed places, in twips: the window, its frames, and where a frame's rows begin.
constexpr QSize kWindow{12210, 5595};
// The value and line frames share left 5040 and width 7095 and so form one column. The line frame
// begins 105 twips below the value frame (4095 to 4200) and ends at 4200 + 735 = 4935, level with
// the two frames on the left.
constexpr QRect kInputsFrame{0, 0, 2415, 4935};
constexpr QRect kParametersFrame{2520, 0, 2415, 4935};
constexpr QRect kValuesFrame{5040, 0, 7095, 4095};
constexpr QRect kLinesFrame{5040, 4200, 7095, 735};
// The sizes below go with this origin: 120 + 2175 leaves 120 twips of the 2415 wide frame at the
// right, and 120 + 6855 leaves the same of 7095. Changing a frame means changing its rows as well.
constexpr QPoint kRowsOrigin{120, 240};
constexpr QSize kInputsRows{2175, 4575};
constexpr QSize kValuesRows{6855, 3735};
constexpr QSize kLinesRows{6900, 375};
// The rows were designed for a text this high (a caption's height, in twips).
constexpr int32_t kCaptionTwips = 255;
// The rows of the value and parameter frames are 360 twips apart.
constexpr int32_t kButtonTwips = 345;

// needed is the width in twips that the content asks for; 0 means it asks for nothing beyond the
// designed width.
FitPiece piece(QRect twips, int32_t needed = 0) {
    return {twips.x(), twips.y(), twips.width(), twips.height(), needed};
}

QRect toRect(const FitPlace& p) {
    return {p.left, p.top, p.width, p.height};
}

// Style metrics come in pixels while the layout is reckoned in twips, so they are converted before
// being added to a text width.
int32_t twipsOf(int pixels) {
    return pixels * platform::TwipsPerPixel;
}

} // namespace

// The start colour and the "no color" choice are set before the picker is shown, and the result is
// read after the modal loop has ended.
OleColor QtConfigurerServices::chooseColor(OleColor startColor, bool allowNoColor) {
    fSimpleColorPicker picker(
        [this](OleColor start, std::array<OleColor, 16>& custom) { return chooseFullColor(start, custom, owner_); });
    picker.initialColor(startColor);
    picker.noColorEnabled(allowNoColor);
    // The cast holds because the one form this runner is given is the picker above. The picker is
    // declared before the runner and therefore outlives it.
    uicommon::QtModalRunner runner([this](uicommon::ModalForm& form) {
        return makeColorPickerView(static_cast<fSimpleColorPicker&>(form), owner_);
    });
    runner.showModal(picker);
    return picker.selectedColor();
}

// The fields are written back only after an OK, so a cancel leaves them exactly as they came in.
// The colour is not touched in either case, as the Qt dialog does not edit one.
void QtConfigurerServices::chooseFont(FontChoice& choice) {
    QFont initial(qs(choice.name));
    initial.setPointSizeF(static_cast<double>(choice.size));
    initial.setBold(choice.bold);
    initial.setItalic(choice.italic);
    initial.setStrikeOut(choice.strikeout);
    initial.setUnderline(choice.underline);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, owner_);
    if (!ok) return;
    choice.name = font.family().toStdString();
    choice.size = static_cast<float>(font.pointSizeF());
    choice.bold = font.bold();
    choice.italic = font.italic();
    choice.strikeout = font.strikeOut();
    choice.underline = font.underline();
}

// Plain text is forced because a message may quote a name containing "<" or "&", which the box
// could otherwise read as markup.
void QtConfigurerServices::showMessage(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, qs(title), qs(text), QMessageBox::Ok, owner_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Builds the fixed parts, describes the groups, connects to the model and then does the first
// showing itself without waiting for a notice. Handlers keep pointers to the model, so it must
// outlive the widget.
StudyConfigurerWidget::StudyConfigurerWidget(StudyConfigurer& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The window keeps the application's font: the layout widens and grows for it (see fit()).
    const auto frame = [this](const char* title) {
        // The rows sit in a container of their own inside the box, so that their positions count
        // from the first row and not from the box's title. fit gives both their places.
        auto* box = new QGroupBox(QString::fromLatin1(title), this);
        auto* container = new QWidget(box);
        return std::make_pair(box, container);
    };
    std::tie(inputsBox_, inputs_) = frame("Inputs");
    captions_.push_back({caption(inputs_, "Chart region"), {0, 0, 1335, 255}});
    captions_.push_back({caption(inputs_, "Base study"), {0, 600, 1215, 255}});
    std::tie(parametersBox_, parameters_) = frame("Parameters");
    valuesBox_ = new QGroupBox(QStringLiteral("Output values"), this);
    // The value rows scroll when more of them are shown than the frame holds.
    valuesScroll_ = new QScrollArea(valuesBox_);
    // fit adds the width of the vertical bar to the frame when that bar is needed, so the rows are
    // not cut off sideways and no horizontal bar is called for.
    valuesScroll_->setFrameShape(QFrame::NoFrame);
    valuesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    valuesScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // fit sets the size of values_ itself; a resizable scroll area would override it.
    valuesScroll_->setWidgetResizable(false);
    valuesScroll_->viewport()->setAutoFillBackground(false);
    values_ = new QWidget;
    values_->setAutoFillBackground(false);
    // values_ is made without a parent; the scroll area takes ownership here.
    valuesScroll_->setWidget(values_);
    // The headings end where the first row begins.
    captions_.push_back({caption(values_, "Value name"), {0, 0, 975, 240}});
    captions_.push_back({caption(values_, "Show"), {1320, 0, 495, 240}});
    // This place overlaps that of "Show", which reaches to 1320 + 495 = 1815. Right alignment
    // pushes the word towards 2175, away from its neighbour.
    captions_.push_back({caption(values_, "Scale", Qt::AlignRight), {1680, 0, 495, 240}});
    captions_.push_back({caption(values_, "Colors"), {2400, 0, 495, 240}});
    captions_.push_back({caption(values_, "Display as", Qt::AlignHCenter), {3120, 0, 975, 240}});
    captions_.push_back({caption(values_, "Thickness"), {4320, 0, 975, 240}});
    captions_.push_back({caption(values_, "Style", Qt::AlignHCenter), {5040, 0, 1095, 240}});
    captions_.push_back({caption(values_, "Advanced"), {6120, 0, 735, 240}});
    std::tie(linesBox_, lines_) = frame("Horizontal lines");
    auto* description = new QTextEdit(this);
    description->setReadOnly(true);
    description->setAcceptRichText(false);
    // mirrorDescription casts this pointer back to QTextEdit, so no other kind of widget may be
    // stored in it.
    descriptionView_ = description;

    // The controls in the order they were designed in; the value rows and the line rows row by row.
    const auto group = [this](QWidget* container, int kind, auto array, std::function<void(int32_t)> click = {},
                              int band = 0) {
        // Gathers the settings of one control array. Buddy, validation and thickness are set
        // afterwards through the returned index, before rebind makes the first widgets.
        Group g;
        g.container = container;
        g.kind = kind;
        g.controls = std::move(array);
        g.click = std::move(click);
        g.band = band;
        return addGroup(std::move(g));
    };
    // Both accessors look the array up in the form at each call instead of holding a span, because
    // a vector that grows would leave a stored span dangling. This one presents a lone control as
    // an array of one, so that the rest of the code needs no special case.
    const auto single = [](Control ConfigurerForm::*member) {
        return [member](ConfigurerForm& f) { return std::span<Control>(&(f.*member), 1); };
    };
    const auto many = [](auto ConfigurerForm::*member) {
        return [member](ConfigurerForm& f) { return std::span<Control>(f.*member); };
    };
    StudyConfigurer* const configurer = &model_;
    // Turns a model action that takes a row into a group's click handler.
    const auto row = [configurer](void (StudyConfigurer::*action)(int32_t)) {
        return [configurer, action](int32_t r) { (configurer->*action)(r); };
    };
    group(inputs_, ComboKind, single(&ConfigurerForm::ChartRegionCombo));
    // There is one base-study list, so its action takes no row and the row number is dropped.
    group(inputs_, ComboKind, single(&ConfigurerForm::BaseStudiesCombo),
          [this](int32_t) { model_.baseStudiesClick(); });
    group(inputs_, LabelKind, many(&ConfigurerForm::InputValueNameLabel));
    group(inputs_, ComboKind, many(&ConfigurerForm::InputValueCombo));
    group(parameters_, LabelKind, many(&ConfigurerForm::ParameterNameLabel));
    const size_t parameterText = group(parameters_, TextKind, many(&ConfigurerForm::ParameterValueText));
    // The arrows of row r change the text box of row r in the buddy group, so the two arrays must
    // run in parallel.
    groups_[group(parameters_, UpDownKind, many(&ConfigurerForm::ParameterValueUpDown))].buddy =
        static_cast<int>(parameterText);
    group(parameters_, ComboKind, many(&ConfigurerForm::ParameterValueCombo));
    group(parameters_, CheckKind, many(&ConfigurerForm::ParameterValueCheck));
    // Neighbouring groups with the same band number are bound row by row. The numbers need only
    // differ from each other and from 0, which stands for no band. rebind takes the row count from
    // the band's first group, so no array of a band may be shorter than that one.
    constexpr int kValueRows = 1;
    constexpr int kLineRows = 2;
    group(values_, LabelKind, many(&ConfigurerForm::ValueNameLabel), {}, kValueRows);
    group(values_, CheckKind, many(&ConfigurerForm::IncludeCheck), {}, kValueRows);
    group(values_, CheckKind, many(&ConfigurerForm::AutoscaleCheck), {}, kValueRows);
    group(values_, CellKind, many(&ConfigurerForm::ColorLabel), row(&StudyConfigurer::colorLabelClick), kValueRows);
    group(values_, CellKind, many(&ConfigurerForm::UpColorLabel), row(&StudyConfigurer::upColorLabelClick), kValueRows);
    group(values_, CellKind, many(&ConfigurerForm::DownColorLabel), row(&StudyConfigurer::downColorLabelClick),
          kValueRows);
    // A validated list takes the focus back when it is left without a selected entry; see
    // eventFilter.
    groups_[group(values_, ComboKind, many(&ConfigurerForm::DisplayModeCombo), row(&StudyConfigurer::displayModeClick),
                  kValueRows)]
        .validated = true;
    const size_t thickness = group(values_, TextKind, many(&ConfigurerForm::ThicknessText), {}, kValueRows);
    // Marks the boxes whose keys are filtered and whose text is centred unless the control asks
    // for right alignment.
    groups_[thickness].thickness = true;
    groups_[group(values_, UpDownKind, many(&ConfigurerForm::ThicknessUpDown), {}, kValueRows)].buddy =
        static_cast<int>(thickness);
    groups_[group(values_, ComboKind, many(&ConfigurerForm::StyleCombo), {}, kValueRows)].validated = true;
    group(values_, ButtonKind, many(&ConfigurerForm::FontButton), row(&StudyConfigurer::fontButtonClick), kValueRows);
    group(values_, ButtonKind, many(&ConfigurerForm::AdvancedButton), row(&StudyConfigurer::advancedButtonClick),
          kValueRows);
    group(lines_, TextKind, many(&ConfigurerForm::LineText), {}, kLineRows);
    group(lines_, CellKind, many(&ConfigurerForm::LineColorLabel), row(&StudyConfigurer::lineColorLabelClick),
          kLineRows);

    // The model raises RowsChanged before the controls' Changed, so the notices that follow meet
    // fresh bindings.
    rowsChanged_ = model_.RowsChanged.connect([this] { rebind(); });
    // By now the mirrors have run and layoutDue_ tells whether any of them touched something the
    // layout reads. Typing in a text box does not, so a keystroke costs no layout.
    updated_ = model_.Updated.connect([this] {
        if (!layoutDue_) return;
        layoutDue_ = false;
        fit();
    });
    // The description is a control of the form itself: it stays where it is.
    descriptionChanged_ =
        model_.form().StudyDescriptionText.Changed.connect([this](int32_t what) { mirrorDescription(what); });
    // The form may hold a description already, and no notice will come for it, so every field is
    // shown once by hand.
    mirrorDescription(ControlChangeAll);
    rebind();
    // rebind has asked for a layout, but no Updated follows here; the request is withdrawn and met
    // directly.
    layoutDue_ = false;
    fit();
}

StudyConfigurerWidget::~StudyConfigurerWidget() = default;

// Returns an index and not a reference: groups_ may move its elements as more are added, while an
// index stays right because no group is removed.
size_t StudyConfigurerWidget::addGroup(Group group) {
    groups_.push_back(std::move(group));
    return groups_.size() - 1;
}

// Looks the control up by address, so the caller must pass an element of the model's form, not a
// copy. The description has no binding and gives nullptr.
QWidget* StudyConfigurerWidget::view(const Control& control) const {
    for (const auto& b : bound_)
        if (b.control == &control) return b.widget;
    return nullptr;
}

// The result points into bound_ and is void after the next rebind. It is nullptr for a widget
// without a binding, for example one that make has just created.
const StudyConfigurerWidget::Bound* StudyConfigurerWidget::bound(const QWidget* w) const {
    const auto it = boundIndex_.find(w);
    return it == boundIndex_.end() ? nullptr : &bound_[it->second];
}

// w must be bound, as there is no check. The signal handlers meet this because users can act on a
// widget only once rebind has bound it.
Control& StudyConfigurerWidget::control(const QWidget* w) const {
    return *bound(w)->control;
}

// Makes the widget for one row and wires its signals. The row number may be captured for good,
// since rebind adds and removes widgets at the end of a group and a widget thus keeps its row. The
// control may not be captured, since its array can move it; handlers look it up when they run.
QWidget* StudyConfigurerWidget::make(size_t group, int32_t row) {
    const Group& g = groups_[group];
    QWidget* w = nullptr;
    switch (g.kind) {
    case LabelKind: {
        auto* label = new QLabel(g.container);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        w = label;
        break;
    }
    case CellKind: {
        auto* cell = new QLabel(g.container);
        cell->setFrameShape(QFrame::Box);
        cell->setCursor(Qt::PointingHandCursor);
        w = cell;
        break;
    }
    case TextKind: {
        auto* edit = new QLineEdit(g.container);
        // textEdited reports the user's edits and not setText, so text that mirror puts in does
        // not come back as an edit.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString& text) {
            control(edit).text = text.toStdString();
            model_.showChanges();
        });
        w = edit;
        break;
    }
    case CheckKind: {
        auto* box = new QCheckBox(g.container);
        // clicked is likewise silent when mirror sets the state.
        QObject::connect(box, &QCheckBox::clicked, box, [this, box] {
            control(box).checked = box->isChecked() ? Checked : Unchecked;
            model_.showChanges();
        });
        w = box;
        break;
    }
    case ComboKind: {
        auto* combo = new QComboBox(g.container);
        // A list showing a text that is none of its entries (a parameter value) takes what the user types.
        QObject::connect(combo, &QComboBox::editTextChanged, combo, [this, combo](const QString& text) {
            // Picking an entry changes the edit text too; with an entry current that is left to
            // the activated handler below.
            if (!combo->isEditable() || combo->currentIndex() >= 0) return;
            control(combo).text = text.toStdString();
            model_.showChanges();
        });
        QObject::connect(combo, &QComboBox::activated, combo, [this, combo, group, row](int index) {
            // The selection is stored first because the action gets just the row and has to find
            // the choice in the control.
            control(combo).select(index);
            // A model action calls showChanges itself; without an action it is called here.
            if (groups_[group].click)
                groups_[group].click(row);
            else
                model_.showChanges();
        });
        w = combo;
        break;
    }
    case UpDownKind: {
        auto* pair = new QWidget(g.container);
        auto* layout = new QVBoxLayout(pair);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The up arrow is added first and so stands on top.
        for (int step : {1, -1}) {
            auto* arrow = new QToolButton(pair);
            arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
            arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            // Clicking an arrow leaves the focus where it is.
            arrow->setFocusPolicy(Qt::NoFocus);
            arrow->setProperty("step", step);
            layout->addWidget(arrow);
        }
        // This has to come after the arrows exist, as they are found among the children of pair
        // with their "step" property.
        wireUpDown(pair, group, row);
        w = pair;
        break;
    }
    default: {
        auto* button = new QPushButton(g.container);
        QObject::connect(button, &QPushButton::clicked, button, [this, group, row] {
            if (groups_[group].click) groups_[group].click(row);
        });
        w = button;
        break;
    }
    }
    w->setProperty("kind", g.kind);
    // Events that arrive before rebind has bound the widget find no binding in eventFilter and
    // take the normal course.
    w->installEventFilter(this);
    if (g.kind == CellKind && g.click) w->setProperty("clickable", true);
    return w;
}

// Handles what the widgets have no signal for: a click on a colour cell, the key filter of the
// thickness boxes, and the focus leaving a list that must have a selection. Returning true stops
// the event, false lets the widget have it.
bool StudyConfigurerWidget::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    const Bound* b = w != nullptr ? bound(w) : nullptr;
    if (b == nullptr) return QWidget::eventFilter(watched, event);
    const Group& g = groups_[b->group];
    // Any mouse button counts. The action may change the rows and so rebind, after which b is
    // void; nothing reads it after the call.
    if (event->type() == QEvent::MouseButtonRelease && g.kind == CellKind && g.click) {
        g.click(b->row);
        return true;
    }
    if (event->type() == QEvent::KeyPress && g.thickness) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Tab carries a text of its own and would be filtered if it were not named here. Keys
        // without text, such as the arrows or Shift, go on to the box.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || text.isEmpty()) return false;
        // A character beyond ASCII counts as 0 and is stopped. For example "7" is 55, stays 55 and
        // reaches the box, while "x" is 120, becomes 0 and does not.
        int32_t ascii = text.at(0).unicode() < 128 ? text.at(0).unicode() : 0;
        if (key->key() == Qt::Key_Backspace) ascii = 8;
        StudyConfigurer::thicknessKeyPress(ascii);
        return ascii == 0; // a filtered key goes no further
    }
    // The focus is still changing while this event is handled, so taking it back is queued until
    // that is over. With w as the context object the call is dropped should the widget be deleted
    // first.
    if (event->type() == QEvent::FocusOut && g.validated && !StudyConfigurer::mayLeaveCombo(*b->control))
        QMetaObject::invokeMethod(
            w, [w] { w->setFocus(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Connects the two arrows of one up-down. Both controls are fetched at each click, because their
// arrays may have moved since the widget was made.
void StudyConfigurerWidget::wireUpDown(QWidget* pair, size_t group, int32_t row) {
    for (auto* arrow : pair->findChildren<QToolButton*>()) {
        const int step = arrow->property("step").toInt();
        QObject::connect(arrow, &QToolButton::clicked, arrow, [this, step, group, row] {
            auto& f = model_.form();
            const Control& upDown = groups_[group].controls(f)[static_cast<size_t>(row)];
            Control& buddy = groups_[static_cast<size_t>(groups_[group].buddy)].controls(f)[static_cast<size_t>(row)];
            // A box that holds no whole number starts from the bottom of the range.
            const int32_t low = upDown.maximum > upDown.minimum ? upDown.minimum : 0;
            // A range whose maximum is not above its minimum counts as unset and becomes 0 to
            // 32767. With a range of 1 to 10, the up arrow on "10" gives 11, clamped to 10; "12.5"
            // is no whole number and gives 1.
            const int32_t high = upDown.maximum > upDown.minimum ? upDown.maximum : 32767;
            bool ok = false;
            const int value = QString::fromStdString(buddy.text).toInt(&ok);
            const int32_t next = ok ? std::clamp<int32_t>(value + step, low, high) : low;
            buddy.text = std::to_string(next);
            // The line edit is not written here: the box's Changed brings the new text to it
            // through mirror.
            model_.showChanges();
        });
    }
}

// Matches widgets to the arrays and binds them anew. Surviving widgets are reused, so they keep
// focus and caret, and they are not mirrored here: the Changed notices that follow bring whatever
// differs.
void StudyConfigurerWidget::rebind() {
    auto& f = model_.form();
    // The old bindings go first: the elements they point to may have moved or gone.
    bound_.clear();
    // With the index empty, an event sent while a widget below is being deleted finds no binding
    // and so cannot reach a stale control.
    boundIndex_.clear();
    for (auto& g : groups_) {
        // Surplus widgets go from the end, which keeps the rule that widget r of a group shows
        // element r of its array.
        const size_t count = g.controls(f).size();
        while (g.widgets.size() > count) {
            delete g.widgets.back();
            g.widgets.pop_back();
        }
    }
    std::vector<size_t> made;
    // Binds one row of one group, making its widget when there is none yet. A group's rows must
    // come in ascending order, since a new widget can only be added at the end.
    const auto take = [&](size_t group, size_t row) {
        Group& g = groups_[group];
        if (row == g.widgets.size()) {
            g.widgets.push_back(make(group, static_cast<int32_t>(row)));
            // The index is noted before the binding is added, so it is the one that binding is
            // about to get.
            made.push_back(bound_.size());
        }
        Control& c = g.controls(f)[row];
        QWidget* w = g.widgets[row];
        boundIndex_.emplace(w, bound_.size());
        bound_.push_back({w, &c, group, static_cast<int32_t>(row), {}});
    };
    for (size_t g = 0; g < groups_.size();) {
        // end is one past the last group of the band; a group without a band is taken alone. With
        // two value rows, the twelve value groups are bound for row 0 first and then for row 1,
        // which gives the order a user reads them in.
        size_t end = g + 1;
        if (groups_[g].band != 0)
            while (end < groups_.size() && groups_[end].band == groups_[g].band)
                ++end;
        const size_t rows = groups_[g].controls(f).size();
        for (size_t r = 0; r < rows; ++r)
            for (size_t h = g; h < end; ++h)
                take(h, r);
        g = end;
    }
    // Connecting waits until bound_ is complete, and the handler keeps an index, because the
    // bindings move while the vector grows.
    for (size_t i = 0; i < bound_.size(); ++i)
        bound_[i].changed = bound_[i].control->Changed.connect([this, i](int32_t what) { mirror(bound_[i], what); });
    // A new element shows its control as it stands.
    for (size_t i : made)
        mirror(bound_[i], ControlChangeAll);
    // The tab order follows the model's tab indexes.
    std::vector<std::pair<int32_t, QWidget*>> order;
    for (const auto& b : bound_)
        order.emplace_back(b.control->tabIndex, b.widget);
    // The sort is stable so that controls with equal tab indexes, such as several still at
    // EndOfTabOrder, keep the order in which they were bound.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1].second, order[i].second);
    // Widgets may have come or gone, so the next Updated has to lay out even if no mirror asks for
    // it.
    layoutDue_ = true;
}

// Writes no widget itself: the model raises Changed for what differs, and mirror does the rest.
void StudyConfigurerWidget::refresh() {
    model_.showChanges();
}

// The description has no group, so its text, colour and place are handled here. Equal text is not
// set again, which would move the reader's scroll position. Base is the palette role a text edit
// paints behind its text, where a colour cell uses Window.
void StudyConfigurerWidget::mirrorDescription(int32_t what) {
    auto* description = static_cast<QTextEdit*>(descriptionView_);
    const auto& d = model_.form().StudyDescriptionText;
    if ((what & uicommon::FieldChangeText) != 0 && description->toPlainText() != qs(d.text))
        description->setPlainText(qs(d.text));
    if ((what & uicommon::FieldChangeColors) != 0) {
        QPalette palette = description->palette();
        palette.setColor(QPalette::Base, uicommon::toQColor(d.backColor, palette));
        description->setPalette(palette);
    }
    if ((what & uicommon::FieldChangePlace) != 0) layoutDue_ = true;
}

// Copies to the widget what the flags in what name. Setters that could disturb typing or an open
// list run only when the widget really differs.
void StudyConfigurerWidget::mirror(const Bound& b, int32_t what) {
    QWidget* w = b.widget;
    const Control& c = *b.control;
    const int kind = groups_[b.group].kind;
    const auto has = [what](int32_t change) { return (what & change) != 0; };
    // A child made under a parent that is already on screen stays hidden until told to show, so
    // the first mirror with ControlChangeAll is what brings a new row up.
    if (has(uicommon::FieldChangeVisible)) w->setVisible(c.visible);
    if (has(uicommon::FieldChangeToolTip)) w->setToolTip(plainToolTip(c.toolTip));
    switch (kind) {
    case LabelKind:
        if (has(uicommon::FieldChangeText)) static_cast<QLabel*>(w)->setText(qs(c.text));
        break;
    case CellKind:
        if (has(uicommon::FieldChangeColors)) paintCell(w, c.backColor);
        break;
    case TextKind: {
        auto* edit = static_cast<QLineEdit*>(w);
        // The text is put in only when it differs, so that what is being typed keeps its caret.
        if (has(uicommon::FieldChangeText) && edit->text() != qs(c.text)) edit->setText(qs(c.text));
        const Qt::Alignment alignment =
            c.rightAligned ? Qt::AlignRight : (groups_[b.group].thickness ? Qt::AlignHCenter : Qt::AlignLeft);
        // Just the horizontal part is compared, as the alignment may carry vertical flags too.
        if ((edit->alignment() & Qt::AlignHorizontal_Mask) != alignment) edit->setAlignment(alignment);
        break;
    }
    case CheckKind:
        // Qt numbers the states differently: Unchecked 0 stays 0, Checked 1 becomes 2, and Grayed
        // 2 becomes 1, Qt's partially checked.
        if (has(uicommon::FieldChangeValue))
            static_cast<QCheckBox*>(w)->setCheckState(
                static_cast<Qt::CheckState>(c.checked == Grayed ? 1 : c.checked * 2));
        break;
    case ComboKind: {
        if (!has(uicommon::FieldChangeItems | uicommon::FieldChangeSelection | uicommon::FieldChangeText)) break;
        auto* combo = static_cast<QComboBox*>(w);
        // Without the blocker, setCurrentIndex and setEditText would raise editTextChanged, and
        // that handler would write to the control being shown.
        const QSignalBlocker block(combo);
        // The entries are put in again only when they differ, so that an open list keeps its place.
        bool same = combo->count() == static_cast<int>(c.entries.size());
        // Only the texts are compared, as keys and tags are not shown. The loop is skipped when
        // the counts differ, so i stays within the entries.
        for (int i = 0; same && i < combo->count(); ++i)
            same = combo->itemText(i) == qs(c.entries[static_cast<size_t>(i)].text);
        if (!same) {
            combo->clear();
            for (const auto& entry : c.entries)
                combo->addItem(qs(entry.text));
        }
        // A list filled anew starts as a list to choose from.
        if (has(uicommon::FieldChangeItems) && c.hasSelection() && combo->isEditable()) combo->setEditable(false);
        const int index = c.hasSelection() ? c.selected : -1;
        // A list that may not be edited selects its first entry by itself when filled, so having
        // no selection (-1) must be set explicitly too.
        if (combo->currentIndex() != index) combo->setCurrentIndex(index);
        // A value that is none of the entries can be shown only in an editable list, and
        // setEditText has no effect before the switch. Comparing first keeps the caret while the
        // user types.
        if (!c.hasSelection() && !c.text.empty()) {
            if (!combo->isEditable()) combo->setEditable(true);
            if (combo->currentText() != qs(c.text)) combo->setEditText(qs(c.text));
        }
        break;
    }
    case ButtonKind:
        if (has(uicommon::FieldChangeText)) static_cast<QPushButton*>(w)->setText(qs(c.text));
        break;
    default:
        break;
    }
    // What the layout reads: places, whether shown, and the texts that widen a caption, list or button.
    constexpr int32_t widening =
        uicommon::FieldChangeText | uicommon::FieldChangeItems | uicommon::FieldChangeSelection;
    // Text boxes keep their designed width whatever they hold, so their text asks for no layout.
    if (has(uicommon::FieldChangePlace | uicommon::FieldChangeVisible) || (kind != TextKind && has(widening)))
        layoutDue_ = true;
}

// The width in twips that a control's text needs, frame and arrow included. Hidden controls, empty
// texts and the remaining kinds give 0 and so do not widen their column.
int32_t StudyConfigurerWidget::neededWidth(const QWidget* w, const Control& c) const {
    if (!c.visible) return 0;
    const uicommon::FontTextMeasurer measure(w->font());
    switch (w->property("kind").toInt()) {
    case LabelKind:
        return c.text.empty() ? 0 : measure.textWidth(c.text) + twipsOf(2);
    case ComboKind: {
        // With a selection the shown text is one of the entries and the loop covers it; without
        // one the control's own text counts as well.
        int32_t widest = c.hasSelection() ? 0 : measure.textWidth(c.text);
        for (const auto& entry : c.entries)
            widest = std::max(widest, measure.textWidth(entry.text));
        if (widest == 0) return 0;
        auto* combo = static_cast<const QComboBox*>(w);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        // The style is asked how wide the text field would be in a list 200 pixels wide; what is
        // missing from 200 is frame and arrow. A field of 175 pixels gives 200 - 175 + 2 = 27
        // pixels on top of the widest text.
        option.rect = QRect(0, 0, 200, std::max(combo->height(), 10));
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        return widest + twipsOf(200 - field.width() + 2);
    }
    case ButtonKind: {
        if (c.text.empty()) return 0;
        const QStyle* s = w->style();
        // Margin and frame count twice, for the left and right side.
        const int chrome = 2 * (s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                                s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w));
        return measure.textWidth(c.text) + twipsOf(chrome);
    }
    default:
        return 0;
    }
}

// Lays everything out from the designed places. The rows come first, because their growth decides
// how wide the frames become, and the frames' growth in turn decides the width of the description
// and the window. Widths follow the content, heights the font through the factor v.
void StudyConfigurerWidget::fit() {
    const uicommon::FontTextMeasurer measure(font());
    const double v = rowScale(measure.textHeight() + twipsOf(2), kCaptionTwips);
    // Rounds to the nearest twip: with v = 1.25 the row origin's 240 becomes 300.
    const auto scaled = [v](int32_t twips) { return static_cast<int32_t>(std::lround(twips * v)); };

    // Each frame's rows, in the columns they were designed in.
    const auto fitRows = [&](QWidget* container, const std::vector<int32_t>& columns) {
        // The two lists run in step: places[i] of the result belongs to widgets[i], so whatever is
        // added to one must be added to the other.
        std::vector<FitPiece> pieces;
        std::vector<QWidget*> widgets;
        for (const auto& b : bound_)
            if (b.widget->parentWidget() == container) {
                // A button is no taller than a row, so that the buttons of two rows do not overlap.
                const int32_t height = b.widget->property("kind").toInt() == ButtonKind
                                           ? std::min(b.control->height, kButtonTwips)
                                           : b.control->height;
                pieces.push_back(piece(QRect(b.control->left, b.control->top, b.control->width, height),
                                       neededWidth(b.widget, *b.control)));
                widgets.push_back(b.widget);
            }
        for (const auto& c : captions_)
            if (c.label->parentWidget() == container) {
                // Headings widen their columns just as the rows do, with six pixels to spare.
                pieces.push_back(piece(c.twips, measure.textWidth(c.label->text().toStdString()) + twipsOf(6)));
                widgets.push_back(c.label);
            }
        FitResult fitted = fitColumns(columns, pieces, v);
        if (container == inputs_) {
            // The input lists stand one below the other: all as wide as the widest.
            int32_t widest = 0;
            for (size_t i = 0; i < widgets.size(); ++i)
                if (widgets[i]->property("kind").toInt() == ComboKind)
                    widest = std::max(widest, fitted.places[i].width);
            for (size_t i = 0; i < widgets.size(); ++i)
                if (widgets[i]->property("kind").toInt() == ComboKind) fitted.places[i].width = widest;
        }
        int32_t bottom = 0;
        for (size_t i = 0; i < widgets.size(); ++i) {
            widgets[i]->setGeometry(platform::fromTwips(toRect(fitted.places[i])));
            // Hidden rows do not lengthen the scrolled area. isHidden is asked and not isVisible,
            // because before the window is on screen no widget is visible, even one that is meant
            // to show.
            if (!widgets[i]->isHidden()) bottom = std::max(bottom, fitted.places[i].top + fitted.places[i].height);
        }
        return std::make_pair(fitted.growth, bottom);
    };
    const auto [inputsGrowth, inputsBottom] = fitRows(inputs_, {0});
    const auto [parametersGrowth, parametersBottom] = fitRows(parameters_, {0, 1320});
    // The left edges of the columns. The headings stand on them, except "Colors" at 2400, which
    // lies inside the column that begins at 2175.
    const auto [valuesGrowth, valuesBottom] = fitRows(values_, {0, 1320, 1680, 2175, 3120, 4320, 5040, 6120});
    // The result is not used: the line frame takes the growth of the value frame, so that the two
    // stay equally wide.
    fitRows(lines_, {0});
    (void)inputsBottom;
    (void)parametersBottom;

    // The value rows' viewport, and the scroll bar when they are taller than it.
    const int32_t valuesViewHeight = scaled(kValuesRows.height());
    const int32_t valuesRowsHeight = valuesBottom + twipsOf(4);
    // The bar's width is added outside the rows' width: the scroll area becomes valuesWidth +
    // scrollBar wide, and the bar takes its part of that without covering the last column.
    const int32_t scrollBar =
        valuesRowsHeight > valuesViewHeight
            ? twipsOf(valuesScroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, valuesScroll_))
            : 0;
    const int32_t valuesWidth = kValuesRows.width() + valuesGrowth;

    // The frames side by side, each as wide as its rows have become.
    const auto grown = [](QRect frame, int32_t growth) { return growth > 0 ? frame.width() + growth : 0; };
    // A frame whose rows grew by 300 asks for 2415 + 300 = 2715 twips; one that did not grow asks
    // for 0. The places come back in the order of the pieces, which is how they are picked below.
    const FitResult frames = fitColumns({0, kParametersFrame.x(), kValuesFrame.x()},
                                        {piece(kInputsFrame, grown(kInputsFrame, inputsGrowth)),
                                         piece(kParametersFrame, grown(kParametersFrame, parametersGrowth)),
                                         piece(kValuesFrame, grown(kValuesFrame, valuesGrowth + scrollBar)),
                                         piece(kLinesFrame, grown(kLinesFrame, valuesGrowth + scrollBar))},
                                        v);
    // Places a box and the rows in it. The growth widens the rows by as much as the frame asked
    // for; the left margin stays as designed, while the top margin grows with the font.
    const auto placeFrame = [&](QGroupBox* box, const FitPlace& place, QWidget* rows, QSize designedRows,
                                int32_t growth) {
        box->setGeometry(platform::fromTwips(toRect(place)));
        rows->setGeometry(platform::fromTwips(QRect(kRowsOrigin.x(), scaled(kRowsOrigin.y()),
                                                    designedRows.width() + growth, scaled(designedRows.height()))));
    };
    placeFrame(inputsBox_, frames.places[0], inputs_, kInputsRows, inputsGrowth);
    placeFrame(parametersBox_, frames.places[1], parameters_, kInputsRows, parametersGrowth);
    // Done by hand, as here the scroll area lies in the box and the rows lie in the scroll area.
    valuesBox_->setGeometry(platform::fromTwips(toRect(frames.places[2])));
    valuesScroll_->setGeometry(platform::fromTwips(
        QRect(kRowsOrigin.x(), scaled(kRowsOrigin.y()), valuesWidth + scrollBar, valuesViewHeight)));
    // Only the size is set: the position belongs to the scroll area, which moves values_ as the
    // user scrolls. The rows fill at least the viewport.
    values_->resize(platform::fromTwips(QSize(valuesWidth, std::max(valuesRowsHeight, valuesViewHeight))));
    placeFrame(linesBox_, frames.places[3], lines_, kLinesRows, valuesGrowth + scrollBar);

    const auto& d = model_.form().StudyDescriptionText;
    if (descriptionView_ != nullptr)
        descriptionView_->setGeometry(
            platform::fromTwips(QRect(d.left, scaled(d.top), d.width + frames.growth, scaled(d.height))));
    // The size is fixed because it follows from the content; every layout sets it again, so the
    // window can grow and shrink with the rows.
    setFixedSize(platform::fromTwips(QSize(kWindow.width() + frames.growth, scaled(kWindow.height()))));
}

} // namespace indicataui
