// The modal dialog "Select tickfiles to replay": the user builds an ordered list of tick files (through
// the system's file-open dialog) and tick streams (through the specifier dialog), and "Ok" raises
// TickfilesSelected; the dialog does not close itself then. Its holder reads TickfileSpecifiers, hides
// and destroys it. "Cancel" (or Escape, or the window's close button) closes it and discards what was
// chosen, so that a dialog shown again starts empty. Owned by its maker (a unique owner; no Qt parent);
// destroy it only outside its own events. User-interface thread only.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/Event.h"
#include "platform/Passkey.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace korvane {
class KorvaneAPI;
}

namespace korvaneui {

class FileOpenDialog;
class fTickfileSpecifier;

class fTickfileSelector : public QDialog {
public:
    explicit fTickfileSelector(QWidget* parent = nullptr);
    ~fTickfileSelector() override;

    // Rebuilds the stream formats and the file-open filter and enables the add buttons.
    void SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value);
    std::vector<korvane::TickfileSpecifier> TickfileSpecifiers() const { return entries_; }
    platform::Event<> TickfilesSelected;

    // library-only
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<korvane::KorvaneAPI> value) { root_ = std::move(value); }
    // The file-open dialog used by "Add tickfile..."; the system's unless replaced.
    void fileOpenDialog(platform::LibraryKey, std::shared_ptr<FileOpenDialog> value) { files_ = std::move(value); }
    // The filter in its pipe form, as built from the file-based formats.
    const std::string& filterText(platform::LibraryKey) const { return filter_; }
    // The specifier dialog while "Add tick stream..." shows it; null otherwise.
    fTickfileSpecifier* openSpecifierDialog(platform::LibraryKey) const { return specifier_.get(); }

    void reject() override;

private:
    void addTickfiles();
    void addTickStreams();
    void streamsSpecified(const std::vector<korvane::TickfileSpecifier>& records);

    std::vector<korvane::TickfileFormatSpecifier> formats_;
    std::vector<korvane::TickfileFormatSpecifier> streamFormats_;
    std::string filter_;
    std::vector<korvane::TickfileSpecifier> entries_;
    std::weak_ptr<korvane::KorvaneAPI> root_;
    std::shared_ptr<FileOpenDialog> files_;
    std::unique_ptr<fTickfileSpecifier> specifier_;

    QListWidget* list_;
    QPushButton* ok_;
    QPushButton* addTickfile_;
    QPushButton* addStream_;
};

} // namespace korvaneui
