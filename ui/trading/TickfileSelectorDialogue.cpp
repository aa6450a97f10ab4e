/*
 * Puts the window fTickfileSelector behind the korvane::TickfileSelector interface, running it
 * with its own exec(). Calls pass to the window while it exists, and its TickfilesSelected event
 * is raised again from here. unload() hides the window and marks the object; the window is
 * destroyed when no counted show or event remains. Ownership by a shared_ptr is required, as
 * shared_from_this() is used.
 */
#include "ui/trading/TickfileSelectorDialogue.h"

#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "ui/trading/FileOpenDialog.h"
#include "ui/trading/fTickfileSelector.h"

namespace korvaneui {

TickfileSelectorDialogue::TickfileSelectorDialogue(std::shared_ptr<FileOpenDialog> files)
    : window_(std::make_unique<fTickfileSelector>()) {
    if (files) window_->fileOpenDialog(platform::libraryKey, std::move(files));
    selected_ = window_->TickfilesSelected.connect([this] {
        // The holder may unload, and let go of this object, from inside the event.
        auto self = shared_from_this();
        ++busy_;
        platform::ScopeGuard done([this] {
            --busy_;
            releaseWhenIdle();
        });
        TickfilesSelected();
    });
}

// Defaulted here, where fTickfileSelector is a complete type, as the unique_ptr needs to delete
// it.
TickfileSelectorDialogue::~TickfileSelectorDialogue() = default;

void TickfileSelectorDialogue::korvaneAPI(std::weak_ptr<korvane::KorvaneAPI> value) {
    if (window_) window_->korvaneAPI(platform::libraryKey, std::move(value));
}

void TickfileSelectorDialogue::SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value) {
    if (window_) window_->SupportedTickfileFormats(value);
}

std::vector<korvane::TickfileSpecifier> TickfileSelectorDialogue::TickfileSpecifiers() const {
    return window_ ? window_->TickfileSpecifiers() : std::vector<korvane::TickfileSpecifier>{};
}

void TickfileSelectorDialogue::showModal() {
    if (!window_) return;
    auto self = shared_from_this();
    ++busy_;
    // Runs before self lets go, so the members it touches still exist if the holder dropped the
    // object during exec().
    platform::ScopeGuard done([this] {
        --busy_;
        releaseWhenIdle();
    });
    window_->exec();
}

void TickfileSelectorDialogue::hide() {
    if (window_) window_->hide(); // ends the modal show
}

void TickfileSelectorDialogue::unload() {
    unloaded_ = true;
    if (window_) window_->hide();
    releaseWhenIdle();
}

// With one show running, unload finds busy_ at 1 and only hides the window; when exec() returns,
// the guard brings the count to 0 and the window is destroyed here.
void TickfileSelectorDialogue::releaseWhenIdle() {
    if (unloaded_ && busy_ == 0 && window_) {
        selected_.disconnect();
        window_.reset();
    }
}

korvane::TickfileSelectorMaker installTickfileSelectionDialogue(std::shared_ptr<FileOpenDialog> files) {
    return korvane::setTickfileSelectorMaker([files]() -> std::shared_ptr<korvane::TickfileSelector> {
        return std::make_shared<TickfileSelectorDialogue>(files);
    });
}

} // namespace korvaneui
