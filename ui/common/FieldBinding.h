// Ties a field model to the Qt widget that shows it: the widget takes the model's place (twips to
// pixels), colours, enabled and visible states, text or items and selection, and the focus when the model
// asks for it; what the user types or picks goes back to the model, and from there to the control's
// handlers. Whatever those raise ends in the error sink under the source given, never in Qt. The returned
// connections keep the binding; the widget must outlive them.
#pragma once
#include "platform/Event.h"
#include "ui/common/FieldModel.h"

#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class QWidget;

namespace uicommon {

using Bindings = std::vector<platform::Connection>;

void bindLabel(Bindings& out, TextFieldModel& model, QLabel* label);
void bindButton(Bindings& out, TextFieldModel& model, QPushButton* button, std::string source,
                std::function<void()> clicked);
// edited: the new text the user made; the field takes it. A filter, when given, refuses a new text and
// puts the model's text back.
void bindLineEdit(Bindings& out, TextFieldModel& model, QLineEdit* edit, std::string source,
                  std::function<bool(const std::string&)> filter = {});
void bindComboBox(Bindings& out, ListFieldModel& model, QComboBox* combo, std::string source);
// The list's lines and selection follow the model (as plain text); a line the user selects is picked in
// the model (a selection cleared by the user picks none).
void bindListWidget(Bindings& out, ListFieldModel& model, QListWidget* list, std::string source);
// The box's tick follows the model's value; a click by the user toggles the model.
void bindCheckBox(Bindings& out, CheckFieldModel& model, QCheckBox* box, std::string source);
// The bar's tabs and current tab follow the model; a tab clicked by the user selects it in the model.
void bindTabBar(Bindings& out, TabStripModel& model, QTabBar* bar, std::string source);
// Runs the model's check when the widget loses the focus to a click on another widget or to Tab and
// Back-tab. A refusal takes the focus back at once and swallows the mouse press that caused it, so that the
// click does not take place; a change of window runs no check. A check that raises goes to the error sink
// and lets the focus go. The guard lives as long as the widget.
void bindValidation(FieldModel& model, QWidget* widget, std::string source);

// The font, shrunk in half points to 6 points at least, in which every caption fits the labels' width
// in twips: the controls keep their labels' designed sizes, and the machine's default font may be wider
// than the one they were designed with.
QFont captionFont(const QFont& base, const std::vector<std::string>& captions, int32_t labelWidth);

// Read-only boxes whose texts change faster than a screen shows them (a ticker's quotes): each box takes
// its model's text at most once a frame, however often the model changes. After a quiet frame the changes
// show at once until the event loop next turns, and a frame opens then; the texts changed during a frame
// show, each its latest, when it ends, which opens the next. Any other change (place, colours, enabled,
// visible) shows at once, with the box's waiting text. Nothing is lost: the last text always shows. A
// change within a frame costs no allocation; the texts are copied when it ends. The boxes must outlive the
// object; it holds its own connections.
class FrameDisplays {
public:
    explicit FrameDisplays(int frameMilliseconds);
    FrameDisplays(const FrameDisplays&) = delete;
    FrameDisplays& operator=(const FrameDisplays&) = delete;
    ~FrameDisplays();

    // The box shows the model as a read-only bindLineEdit box would, at least as wide as it needs to
    // show widest whole in its font (an empty widest keeps the model's width). A box that follows
    // another on its row, bound before it, moves right by what that one grew.
    void bind(TextFieldModel& model, QLineEdit* box, const QString& widest = {}, const QLineEdit* follows = nullptr);
    int frameMilliseconds() const { return timer_.interval(); }

private:
    struct Display {
        TextFieldModel* model;
        QLineEdit* box;
        int widestPixels;
        size_t follows; // the index of the box it follows, or NoLeader

        int32_t pending;
    };
    void changed(size_t index, int32_t what);
    void apply(Display& display, int32_t what);
    void place(const Display& display);
    void frameEnded();

    static constexpr size_t NoLeader = static_cast<size_t>(-1);
    enum class Phase { Quiet, Opening, Framing };
    std::vector<Display> displays_;
    Phase phase_ = Phase::Quiet;
    bool pending_ = false; // a box waits for the frame's end
    QTimer timer_;
    Bindings connections_; // last, so that they go first
};

} // namespace uicommon
