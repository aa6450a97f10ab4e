// The modal dialog "Select tickfiles to replay": the user builds an ordered list of tick files (through
// the system's file-open dialog) and tick streams (through the specifier dialog, shown by the specifier
// runner), and "Ok" raises TickfilesSelected; the dialog does not hide itself then. Its holder reads
// TickfileSpecifiers and hides it. "Cancel" (or closing the window) hides it and discards what was chosen,
// so that a dialog shown again starts empty. Shown through a ModalRunner. The logic without Qt widgets;
// its view is fTickfileSelectorDialog. User-interface thread only.
#pragma once
#include "api/core/TickfileSpecifier.h"
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "ui/common/FieldModel.h"
#include "ui/common/ModalRunner.h"
#include "ui/common/TextMeasurer.h"
#include "ui/trading/fTickfileSpecifier.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace korvane {
class KorvaneAPI;
}

namespace korvaneui {

class FileOpenDialog;

class fTickfileSelector : public ModalForm {
public:
    static constexpr int32_t DialogWidth = 7755;
    static constexpr int32_t DialogHeight = 3225;
    static constexpr const char* Caption = "Select tickfiles to replay";

    fTickfileSelector();
    ~fTickfileSelector() override;

    // Rebuilds the stream formats and the file-open filter and enables the add buttons.
    void SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value);
    std::vector<korvane::TickfileSpecifier> TickfileSpecifiers() const { return entries_; }
    platform::Event<> TickfilesSelected;

    // library-only
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<korvane::KorvaneAPI> value) { root_ = std::move(value); }
    // The file-open dialog used by "Add tickfile..."; the system's unless replaced. It is shown over
    // `owner` (the view's window; none without a view).
    void fileOpenDialog(platform::LibraryKey, std::shared_ptr<FileOpenDialog> value) { files_ = std::move(value); }
    void fileOpenOwner(platform::LibraryKey, QWidget* owner) { fileOwner_ = owner; }
    // Shows the specifier dialog for "Add tick stream..."; without one that button adds nothing.
    void specifierRunner(platform::LibraryKey, ModalRunner* runner) { specifierRunner_ = runner; }
    // The filter in its pipe form, as built from the file-based formats.
    const std::string& filterText(platform::LibraryKey) const { return filter_; }
    // The specifier dialog while "Add tick stream..." shows it; null otherwise.
    fTickfileSpecifier* openSpecifierDialog(platform::LibraryKey) const { return specifier_.get(); }

    // The buttons. Buttons that are disabled do nothing.
    void OkClick();
    void CancelClick();
    void AddTickfileClick();
    void AddTickerSpecClick();
    // The holder ends the showing.
    void Hide();

    // Lays out for the measurer's font: widens and heightens the buttons to their captions and the list to
    // its widest row (up to MaxListWidth; wider rows scroll sideways), moving what lies beside and under
    // the list and growing the window; Resized follows a change of the window's size. The form keeps the
    // measurer and lays out again as rows come and go. Runs from the designed places.
    void fitCaptions(std::shared_ptr<const uicommon::TextMeasurer> measurer, const FieldChrome& chrome = {});
    static constexpr int32_t MaxListWidth = 2 * 6255;
    platform::Event<> Resized;
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // ModalForm
    void Activate() override;
    bool Visible() const override { return visible_; }
    void closedByFrame() override { CancelClick(); }

    ListFieldModel TickFileList;
    TextFieldModel OkButton, CancelButton, RemoveButton, ClearButton;
    TextFieldModel Command1, Command2; // pictures: an arrow up and an arrow down
    TextFieldModel AddTickfileButton, AddTickerSpecButton;

private:
    void layout();
    void rowsChanged();
    void streamsSpecified(const std::vector<korvane::TickfileSpecifier>& records);

    std::vector<korvane::TickfileFormatSpecifier> formats_;
    std::vector<korvane::TickfileFormatSpecifier> streamFormats_;
    std::string filter_;
    std::vector<korvane::TickfileSpecifier> entries_;
    std::weak_ptr<korvane::KorvaneAPI> root_;
    std::shared_ptr<FileOpenDialog> files_;
    QWidget* fileOwner_ = nullptr;
    ModalRunner* specifierRunner_ = nullptr;
    std::unique_ptr<fTickfileSpecifier> specifier_;
    bool visible_ = false;
    std::shared_ptr<const uicommon::TextMeasurer> measurer_;
    FieldChrome chrome_;
    int32_t widestRow_ = 0;    // of the rows measured so far
    int32_t measuredRows_ = 0; // the list's first rows, measured
    platform::Connection rows_;
    int32_t width_ = DialogWidth;
    int32_t height_ = DialogHeight;
};

} // namespace korvaneui
