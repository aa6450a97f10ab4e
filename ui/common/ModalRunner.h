// Showing a form modally, behind an interface so that a control's logic runs the same in a program (a
// nested event loop over the form's Qt view) and in a test (a script that plays the user's part and
// returns): showModal returns once the form has hidden itself. A form is shown by one runner at a time.
// User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "ui/common/Namespace.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace uicommon {

class ModalForm {
public:
    ModalForm() : serial_(nextSerial()) {}
    virtual ~ModalForm() = default;
    // Tells this form from an earlier one that stood at the same address: a runner that keeps a view for
    // each form must not hand a new form the view of one that is gone.
    uint64_t serial() const { return serial_; }
    // The form is being shown: it clears what a showing clears and takes the focus.
    virtual void Activate() = 0;
    virtual bool Visible() const = 0;
    // The user closed the window through its frame rather than through one of the form's buttons.
    virtual void closedByFrame() = 0;
    // The form hid itself: the modal showing ends.
    platform::Event<> Hidden;

private:
    static uint64_t nextSerial() {
        static uint64_t last = 0; // user-interface thread only
        return ++last;
    }
    uint64_t serial_;
};

class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual void showModal(ModalForm& form) = 0;
};

// Plays the user's part: each showing activates the form and runs the next scripted step, which presses
// the form's buttons; a step that leaves the form shown counts as closing it through its frame, and a
// showing with no step left does the same.
class ScriptedModalRunner : public ModalRunner {
public:
    using Step = std::function<void(ModalForm&)>;

    void then(Step step) { steps_.push_back(std::move(step)); }
    int showings() const { return showings_; }

    void showModal(ModalForm& form) override {
        ++showings_;
        form.Activate();
        if (!steps_.empty()) {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(form);
        }
        if (form.Visible()) form.closedByFrame();
    }

private:
    std::deque<Step> steps_;
    int showings_ = 0;
};

} // namespace uicommon
