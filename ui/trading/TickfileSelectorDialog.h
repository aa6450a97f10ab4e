// The selection dialog as the replay controller sees it (korvane::TickfileSelector), on the form
// fTickfileSelector shown through its Qt view, with the specifier dialog shown over it, and the call that
// installs it as the thread's maker. The form and its views are released by unload() or with this object,
// never while its own modal show or event is running. User-interface thread of a QApplication only.
#pragma once
#include "api/replay/TickfileSelector.h"

#include <memory>

class QDialog;

namespace korvaneui {

class FileOpenDialog;
class fTickfileSelector;

class TickfileSelectorDialog : public korvane::TickfileSelector,
                               public std::enable_shared_from_this<TickfileSelectorDialog> {
public:
    explicit TickfileSelectorDialog(std::shared_ptr<FileOpenDialog> files = nullptr);
    ~TickfileSelectorDialog() override;

    void korvaneAPI(std::weak_ptr<korvane::KorvaneAPI> value) override;
    void SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value) override;
    std::vector<korvane::TickfileSpecifier> TickfileSpecifiers() const override;
    void showModal() override;
    void hide() override;
    void unload() override;

    // The form; null once unloaded.
    fTickfileSelector* form() const;
    // The form's window once it has been shown; null before and once unloaded.
    QDialog* window() const;

private:
    void releaseWhenIdle();

    struct Parts;
    std::unique_ptr<Parts> parts_;
    platform::Connection selected_;
    int busy_ = 0; // modal shows and events of the window under way
    bool unloaded_ = false;
};

// Installs the dialog as the calling thread's tick-file selection dialog (korvane::setTickfileSelectorMaker)
// and returns the maker it replaces. files, when given, stands in for the system's file-open dialog.
korvane::TickfileSelectorMaker installTickfileSelectionDialogue(std::shared_ptr<FileOpenDialog> files = nullptr);

} // namespace korvaneui
