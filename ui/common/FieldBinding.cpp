/*
 * A binding here builds an apply function that copies to the widget the aspects of the model named
 * in a bit mask, runs it once for the first showing and then connects it to the model's Changed.
 * User input goes the other way, from Qt signals into the model inside guarded, and the model's
 * answer comes back through apply. Signal blockers keep the writes made here from passing as user
 * input. LeaveGuard adds a check when the focus leaves, and FrameDisplays holds texts back so that
 * they show together when a frame ends.
 */
#include "ui/common/FieldBinding.h"

#include "ui/common/ErrorSink.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/common/OleColor.h"
#include "ui/common/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

namespace uicommon {

using platform::fromTwips;
using platform::TwipsPerPixel;

namespace {

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// Touches only the aspects whose bits are set in what. Callers pass colours as false where the
// widget keeps the palette of its style or window, as buttons, check boxes and tab bars do.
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
            // Labels, check boxes and option buttons draw their captions in the window's text colour.
            p.setColor(group, QPalette::WindowText, toQColor(model.ForeColor(), QPalette()));
        }
        w->setPalette(p);
    }
    if (what & FieldChangeToolTip) w->setToolTip(QString::fromStdString(model.ToolTipText()));
    if (what & FieldChangeFocus) w->setFocus(Qt::OtherFocusReason);
}

// What a first showing copies. The focus bit is left out, so that binding a form does not move the
// focus to whichever field was bound last.
constexpr int32_t kAll = FieldChangeText | FieldChangeEnabled | FieldChangeVisible | FieldChangeColors |
                         FieldChangePlace | FieldChangeItems | FieldChangeSelection | FieldChangeValue |
                         FieldChangeToolTip;

// Runs the check when its widget loses the focus to a click or to Tab; see bindValidation. A click gives
// the focus to the widget under the mouse before the press reaches it: a refusal takes the focus back
// and swallows that press.
class LeaveGuard : public QObject {
public:
    LeaveGuard(FieldModel& model, QWidget* widget, std::string source)
        : QObject(widget), model_(model), widget_(widget), source_(std::move(source)) {
        // The filter sits on the application and not on the widget, because the press to swallow
        // is delivered to a different widget.
        qApp->installEventFilter(this);
    }
    ~LeaveGuard() override { qApp->removeEventFilter(this); }
    LeaveGuard(const LeaveGuard&) = delete;
    LeaveGuard& operator=(const LeaveGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusOut: {
            if (watched != widget_) return false;
            // Other reasons, such as a change of active window, a popup or a setFocus with
            // OtherFocusReason, run no check.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::MouseFocusReason && reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
                return false;
            if (accepted()) return false;
            // Only a mouse refusal has a press still to come. After a refusal by Tab the flag is
            // off, so the user's next click goes through.
            swallowPress_ = reason == Qt::MouseFocusReason;
            // OtherFocusReason is not among the reasons checked above, so a guard on the widget
            // that now loses the focus again stays out of it, and two refusing fields cannot throw
            // the focus back and forth.
            widget_->setFocus(Qt::OtherFocusReason);
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Qt also sends the press to the window object behind the widgets, which is no
            // QWidget. That one passes without clearing the flag, which waits for the press sent
            // to the widget itself.
            if (!swallowPress_ || qobject_cast<QWidget*>(watched) == nullptr) return false;
            swallowPress_ = false;
            return true;
        default:
            return false;
        }
    }

private:
    bool accepted() {
        // Stays true when leave raises, so that a failing check does not lock the user in the
        // field.
        bool ok = true;
        guarded(source_, [&] { ok = model_.leave(); });
        return ok;
    }

    FieldModel& model_;
    QWidget* widget_;
    std::string source_;
    bool swallowPress_ = false;
};

} // namespace

void bindLabel(Bindings& out, TextFieldModel& model, QLabel* label) {
    auto apply = [&model, label](int32_t what) {
        applyCommon(model, label, what, false);
        if (what & FieldChangeText) label->setText(qtext(model.Text()));
        if (what & FieldChangeColors) {
            // A label keeps the window's background; its caption takes the field's fore colour.
            QPalette p = label->palette();
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                p.setColor(group, QPalette::WindowText, toQColor(model.ForeColor(), QPalette()));
            label->setPalette(p);
        }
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
    // The third argument ends the connection with the button. The lambda owns source and clicked,
    // since the parameters are gone once this function returns.
    QObject::connect(button, &QPushButton::clicked, button,
                     [source = std::move(source), clicked = std::move(clicked)] { guarded(source, clicked); });
}

void bindLineEdit(Bindings& out, TextFieldModel& model, QLineEdit* edit, std::string source,
                  std::function<bool(const std::string&)> filter) {
    auto apply = [&model, edit](int32_t what) {
        applyCommon(model, edit, what, true);
        // setText moves the cursor to the end, so writing a text the box already shows would
        // disturb a user in the middle of a word when the typed value comes back from the model.
        if ((what & FieldChangeText) && edit->text() != qtext(model.Text())) {
            const QSignalBlocker quiet(edit);
            edit->setText(qtext(model.Text()));
        }
    };
    apply(kAll);
    out.push_back(model.Changed.connect(apply));
    // textEdited fires for the user's edits and not for setText, so texts from the model are not
    // sent back to it.
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&model, edit, source = std::move(source), filter = std::move(filter)](const QString& text) {
                         guarded(source, [&] {
                             const std::string value = text.toStdString();
                             // A refused text never reaches the model, which still holds the last
                             // one accepted. With "12" in the model and a filter that refuses
                             // letters, typing an a gives "12a", and the box returns to "12".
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
            // Refilling disturbs the current index: clear sets it to -1 and the first item added
            // becomes current. The model's choice is therefore set again even when only the items
            // changed.
            what |= FieldChangeSelection;
        }
        if (what & FieldChangeSelection) combo->setCurrentIndex(model.ListIndex());
    };
    apply(kAll);
    out.push_back(model.Changed.connect(apply));
    // activated fires when the user picks an entry and not for setCurrentIndex, so showing the
    // model's choice does not come back as a pick.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [&model, source = std::move(source)](int index) { guarded(source, [&] { model.pick(index); }); });
}

void bindListWidget(Bindings& out, ListFieldModel& model, QListWidget* list, std::string source) {
    auto apply = [&model, list](int32_t what) {
        applyCommon(model, list, what, true);
        const QSignalBlocker quiet(list);
        if (what & FieldChangeItems) {
            // Lines that are already right are left alone, which spares the list a rebuild and the
            // loss of its scroll position. The counts are compared first because the loop indexes
            // the model's items by the list's rows.
            bool same = list->count() == model.ListCount();
            for (int i = 0; same && i < list->count(); ++i)
                same = list->item(i)->text() == qtext(model.items()[static_cast<size_t>(i)].text);
            if (!same) {
                list->clear();
                for (const auto& item : model.items())
                    list->addItem(qtext(item.text)); // an item's text is never markup
            }
            what |= FieldChangeSelection;
        }
        if (what & FieldChangeSelection) {
            list->setCurrentRow(model.ListIndex());
            // Qt keeps the current row and the selection apart, so a model with nothing selected
            // has both cleared.
            if (model.ListIndex() < 0) list->clearSelection();
        }
    };
    apply(kAll);
    out.push_back(model.Changed.connect(apply));
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [&model, list, source = std::move(source)] {
        // The current row can outlast the selection, so an empty selection is read as -1 whatever
        // currentRow says.
        const int row = list->selectedItems().isEmpty() ? -1 : list->currentRow();
        guarded(source, [&] { model.pick(row); });
    });
}

void bindCheckBox(Bindings& out, CheckFieldModel& model, QCheckBox* box, std::string source) {
    auto apply = [&model, box](int32_t what) {
        applyCommon(model, box, what, false);
        if (what & FieldChangeText) box->setText(qtext(model.Text()));
        if (what & FieldChangeValue) {
            const QSignalBlocker quiet(box);
            box->setChecked(model.isChecked());
        }
    };
    apply(kAll);
    out.push_back(model.Changed.connect(apply));
    QObject::connect(box, &QCheckBox::clicked, box, [&model, box, source = std::move(source)](bool checked) {
        // The box has already toggled when clicked fires, so checked is the new state. If the
        // model raises, the box is still set below to what the model holds.
        guarded(source, [&] { model.Value(checked ? CheckFieldModel::Checked : CheckFieldModel::Unchecked); });
        const QSignalBlocker quiet(box);
        box->setChecked(model.isChecked()); // a handler may have set the value back
    });
}

void bindTabBar(Bindings& out, TabStripModel& model, QTabBar* bar, std::string source) {
    auto apply = [&model, bar](int32_t what) {
        applyCommon(model, bar, what, false);
        // currentChanged fires for changes made by code too, and rebuilding the tabs would
        // otherwise select them one after another in the model.
        const QSignalBlocker quiet(bar);
        if (what & FieldChangeItems) {
            while (bar->count() > 0)
                bar->removeTab(0);
            for (int32_t i = 1; i <= model.TabCount(); ++i)
                bar->addTab(qtext(model.tab(i).caption));
            what |= FieldChangeSelection;
        }
        // The model counts tabs from 1 and the bar from 0: a SelectedIndex of 3 is tab 2 of the
        // bar.
        if (what & FieldChangeSelection) bar->setCurrentIndex(model.SelectedIndex() - 1);
    };
    apply(kAll);
    out.push_back(model.Changed.connect(apply));
    QObject::connect(bar, &QTabBar::currentChanged, bar, [&model, bar, source = std::move(source)](int index) {
        // Qt reports -1 when the bar has no current tab, which is no choice of the user's.
        if (index < 0) return;
        guarded(source, [&] { model.select(index + 1); });
        const QSignalBlocker quiet(bar);
        // Shows the tab the model settled on, whether or not it took the click.
        bar->setCurrentIndex(model.SelectedIndex() - 1);
    });
}

// The guard keeps a reference to the model, so the model must live as long as the widget can
// receive events.
void bindValidation(FieldModel& model, QWidget* widget, std::string source) {
    new LeaveGuard(model, widget, std::move(source)); // owned by the widget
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
    // The size is held at 6: from 7.2 points it goes to 6.7, 6.2 and then 6.0, where the loop ends
    // even if a caption is still too wide. A font sized in pixels reports -1 points and comes back
    // unchanged.
    while (!fits(font) && font.pointSizeF() > 6.0)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    return font;
}

FrameDisplays::FrameDisplays(int frameMilliseconds) {
    assert(frameMilliseconds > 0 && "a frame lasts a while: changes within one show together");
    // Each frame is started by hand, so the timer rests while nothing changes.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(frameMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { frameEnded(); });
}

FrameDisplays::~FrameDisplays() = default;

void FrameDisplays::bind(TextFieldModel& model, QLineEdit* box, const QString& widest, const QLineEdit* follows) {
    box->setReadOnly(true);
    const auto leader = std::find_if(displays_.begin(), displays_.end(),
                                     [follows](const Display& d) { return follows != nullptr && d.box == follows; });
    assert((follows == nullptr || leader != displays_.end()) && "a box follows one bound before it");
    int widestPixels = 0;
    if (!widest.isEmpty()) {
        // The text, the box's own margin of two pixels a side, its text margins and its frame.
        const QMargins margins = box->textMargins();
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        // An advance of 60 with no text margins and a frame of 2 gives 60 + 4 + 0 + 0 + 4 + 2 = 70
        // pixels.
        widestPixels =
            QFontMetrics(box->font()).horizontalAdvance(widest) + 4 + margins.left() + margins.right() + 2 * frame + 2;
    }
    // Connections and followers refer to a display by its index, because the vector moves its
    // elements when it grows. Entries must therefore keep their order.
    const size_t index = displays_.size();
    const size_t leads =
        leader == displays_.end() ? NoLeader : static_cast<size_t>(std::distance(displays_.begin(), leader));
    displays_.push_back(Display{&model, box, widestPixels, leads, 0});
    // Must come after the push_back, since apply works out the display's index from its address in
    // the vector.
    apply(displays_.back(), kAll);
    connections_.push_back(model.Changed.connect([this, index](int32_t what) { changed(index, what); }));
}

// Decides whether a change shows now or waits. With a frame of 100 ms, a text at 0 shows at once,
// those at 30 and 60 wait, and the later one shows at about 100. If nothing more comes by about
// 200, the phase is Quiet again.
void FrameDisplays::changed(size_t index, int32_t what) {
    Display& display = displays_[index];
    if (phase_ == Phase::Framing && (what & ~FieldChangeText) == 0) {
        display.pending |= what; // shows when the frame ends
        pending_ = true;
        return;
    }
    // A change that cannot wait takes the box's waiting text along. pending_ may stay set, and
    // frameEnded then finds nothing left to do for this box.
    what |= display.pending;
    display.pending = 0;
    apply(display, what);
    if (phase_ != Phase::Quiet || (what & FieldChangeText) == 0) return;
    // The first text after a quiet frame: what the same turn of the loop changes shows with it.
    phase_ = Phase::Opening;
    // The queued call runs once the current handler has returned to the event loop. With timer_ as
    // its context, a call still waiting is dropped when this object is destroyed.
    QMetaObject::invokeMethod(
        &timer_,
        [this] {
            phase_ = Phase::Framing;
            timer_.start();
        },
        Qt::QueuedConnection);
}

void FrameDisplays::frameEnded() {
    if (!pending_) {
        phase_ = Phase::Quiet; // the next change shows at once
        return;
    }
    // Both flags are cleared before the boxes are written, so that a text changed meanwhile is
    // marked anew and not lost.
    pending_ = false;
    for (Display& display : displays_) {
        if (display.pending == 0) continue;
        const int32_t what = display.pending;
        display.pending = 0;
        apply(display, what);
    }
    // Showing texts opens another frame, so a whole frame without waiting texts must pass before
    // the phase becomes Quiet.
    timer_.start();
}

void FrameDisplays::apply(Display& display, int32_t what) {
    const TextFieldModel& model = *display.model;
    QLineEdit* box = display.box;
    applyCommon(model, box, what, true);
    // applyCommon has just given the box the model's own width. place widens it where needed, and
    // the boxes that follow it are then placed again, as their position depends on its new width.
    if (what & FieldChangePlace) {
        place(display);
        const auto index = static_cast<size_t>(&display - displays_.data());
        for (const Display& other : displays_)
            if (other.follows == index) place(other);
    }
    if ((what & FieldChangeText) && box->text() != qtext(model.Text())) box->setText(qtext(model.Text()));
}

void FrameDisplays::place(const Display& display) {
    const TextFieldModel& model = *display.model;
    QRect at = fromTwips(QRect(model.Left(), model.Top(), model.Width(), model.Height()));
    at.setWidth(std::max(at.width(), display.widestPixels));
    if (display.follows != NoLeader) {
        const Display& leader = displays_[display.follows];
        // A leader 80 pixels wide in its model but widened to 95 moves its follower 15 pixels to
        // the right; one that did not grow moves it by 0. The leader must have its geometry before
        // this runs.
        at.translate(leader.box->width() - fromTwips(leader.model->Width()), 0);
    }
    display.box->setGeometry(at);
}

} // namespace uicommon
