// The selection dialog as the replay controller sees it (korvane::TickfileSelector), on the Qt window
// fTickfileSelector, and the call that installs it as the thread's maker. The window is destroyed by
// unload() or with this object, never while its own modal show or event is running. User-interface
// thread of a QApplication only.
#pragma once
#include "api/replay/TickfileSelector.h"

#include <memory>

namespace korvaneui {

class FileOpenDialog;
class fTickfileSelector;

class TickfileSelectorDialogue : public korvane::TickfileSelector,
                                 public std::enable_shared_from_this<TickfileSelectorDialogue> {
public:
    explicit TickfileSelectorDialogue(std::shared_ptr<FileOpenDialog> files = nullptr);
    ~TickfileSelectorDialogue() override;

    void korvaneAPI(std::weak_ptr<korvane::KorvaneAPI> value) override;
    void SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value) override;
    std::vector<korvane::TickfileSpecifier> TickfileSpecifiers() const override;
    void showModal() override;
    void hide() override;
    void unload() override;

    // The window; null once unloaded.
    fTickfileSelector* window() const { return window_.get(); }

private:
    void releaseWhenIdle();

    std::unique_ptr<fTickfileSelector> window_;
    platform::Connection selected_;
    int busy_ = 0; // modal shows and events of the window under way
    bool unloaded_ = false;
};

// Installs the dialog as the calling thread's tick-file selection dialog (korvane::setTickfileSelectorMaker)
// and returns the maker it replaces. files, when given, stands in for the system's file-open dialog.
korvane::TickfileSelectorMaker installTickfileSelectionDialogue(std::shared_ptr<FileOpenDialog> files = nullptr);

} // namespace korvaneui
