/*
 * Puts a tick-file selection form and its Qt views behind the korvane::TickfileSelector interface.
 * Calls go on to the form in Parts, whose TickfilesSelected event is raised again as this object's
 * own. Modal shows and that event count themselves in busy_, and unload() leaves the parts in
 * place until the count is zero. After the release, calls do nothing or give an empty or null
 * result. The object must be owned by a shared_ptr, since shared_from_this() keeps it alive during
 * a show or event.
 */
#include "ui/trading/TickfileSelectorDialog.h"

#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "ui/common/QtModalRunner.h"
#include "ui/trading/FileOpenDialog.h"
#include "ui/trading/fTickfileSelector.h"
#include "ui/trading/fTickfileSelectorDialog.h"
#include "ui/trading/fTickfileSpecifierDialog.h"

namespace korvaneui {

namespace {

// Shows each specifier dialog in a view of its own over the selector's window, and lets the view go with
// the showing: every "Add tick stream..." makes a new specifier.
class SpecifierRunner : public ModalRunner {
public:
    // The owner is a function, asked each time a specifier view is made, because the selector's
    // window does not exist until it has been shown.
    explicit SpecifierRunner(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}
    void showModal(ModalForm& form) override {
        QtModalRunner runner([this](ModalForm& f) -> std::unique_ptr<QDialog> {
            return std::make_unique<fTickfileSpecifierDialog>(static_cast<fTickfileSpecifier&>(f), owner_());
        });
        runner.showModal(form);
    }

private:
    std::function<QWidget*()> owner_;
};

} // namespace

struct TickfileSelectorDialog::Parts {
    // Declared in this order so that the views go before the form they show.
    fTickfileSelector form;
    QtModalRunner runner{[](ModalForm& f) -> std::unique_ptr<QDialog> {
        return std::make_unique<fTickfileSelectorDialog>(static_cast<fTickfileSelector&>(f));
    }};
    // The lambda holds the address of this Parts, so a Parts must not be copied or moved once
    // built.
    SpecifierRunner specifiers{[this] { return runner.view(form); }};
};

TickfileSelectorDialog::TickfileSelectorDialog(std::shared_ptr<FileOpenDialog> files)
    : parts_(std::make_unique<Parts>()) {
    if (files) parts_->form.fileOpenDialog(platform::libraryKey, std::move(files));
    parts_->form.specifierRunner(platform::libraryKey, &parts_->specifiers);
    selected_ = parts_->form.TickfilesSelected.connect([this] {
        // The holder may unload, and let go of this object, from inside the event.
        auto self = shared_from_this();
        ++busy_;
        // Declared after self, so on the way out it runs first, also after an exception, while the
        // object is sure to exist.
        platform::ScopeGuard done([this] {
            --busy_;
            releaseWhenIdle();
        });
        TickfilesSelected();
    });
}

TickfileSelectorDialog::~TickfileSelectorDialog() {
    selected_.disconnect();
}

fTickfileSelector* TickfileSelectorDialog::form() const {
    return parts_ ? &parts_->form : nullptr;
}

QDialog* TickfileSelectorDialog::window() const {
    return parts_ ? parts_->runner.view(parts_->form) : nullptr;
}

void TickfileSelectorDialog::korvaneAPI(std::weak_ptr<korvane::KorvaneAPI> value) {
    if (parts_) parts_->form.korvaneAPI(platform::libraryKey, std::move(value));
}

void TickfileSelectorDialog::SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value) {
    if (parts_) parts_->form.SupportedTickfileFormats(value);
}

std::vector<korvane::TickfileSpecifier> TickfileSelectorDialog::TickfileSpecifiers() const {
    return parts_ ? parts_->form.TickfileSpecifiers() : std::vector<korvane::TickfileSpecifier>{};
}

void TickfileSelectorDialog::showModal() {
    if (!parts_) return;
    auto self = shared_from_this();
    ++busy_;
    platform::ScopeGuard done([this] {
        --busy_;
        releaseWhenIdle();
    });
    parts_->runner.showModal(parts_->form);
}

void TickfileSelectorDialog::hide() {
    if (parts_) parts_->form.Hide(); // ends the modal show
}

void TickfileSelectorDialog::unload() {
    unloaded_ = true;
    if (parts_) parts_->form.Hide();
    releaseWhenIdle();
}

// An unload from the event inside a modal show finds busy_ at 2: the event's guard lowers it to 1
// and the parts stay, then showModal's guard reaches 0 and frees them. A second unload finds
// parts_ null and changes nothing.
void TickfileSelectorDialog::releaseWhenIdle() {
    if (unloaded_ && busy_ == 0 && parts_) {
        selected_.disconnect();
        parts_.reset();
    }
}

korvane::TickfileSelectorMaker installTickfileSelectionDialogue(std::shared_ptr<FileOpenDialog> files) {
    return korvane::setTickfileSelectorMaker([files]() -> std::shared_ptr<korvane::TickfileSelector> {
        return std::make_shared<TickfileSelectorDialog>(files);
    });
}

} // namespace korvaneui
