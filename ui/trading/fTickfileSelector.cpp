/*
 * Collects tickfiles and tick streams into a list for the user to confirm or cancel.
 * SupportedTickfileFormats comes first: it builds the file filter and enables the add buttons.
 * Files come from a file-open dialog and streams from a modal specifier dialog; both routes fill
 * entries_ and the visible list and then enable Ok. Changes to the list's rows lead through
 * rowsChanged to layout, which widens the dialog for long names and raises Resized when its size
 * changes.
 */
#include "ui/trading/fTickfileSelector.h"

#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "ui/trading/FileOpenDialog.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace korvaneui {

namespace {

// The text after the last "." of a name, or the whole name when it holds none.
std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

fTickfileSelector::fTickfileSelector() : files_(createSystemFileOpenDialog()) {
    OkButton.Text("Ok");
    CancelButton.Text("Cancel");
    RemoveButton.Text("Remove");
    ClearButton.Text("Clear");
    AddTickfileButton.Text("Add tickfile...");
    AddTickfileButton.ToolTipText("Add a tickfile");
    AddTickerSpecButton.Text("Add tick stream...");
    AddTickerSpecButton.ToolTipText("Add a ticker specification");
    // Shown as laid out, and never enabled: the list only grows.
    for (TextFieldModel* b :
         {&OkButton, &RemoveButton, &ClearButton, &Command1, &Command2, &AddTickfileButton, &AddTickerSpecButton})
        b->Enabled(false);
    // Gives the dialog a measurer from the start, since rowsChanged and layout use it without a
    // null check. It must precede the connection below, whose handler measures rows.
    fitCaptions(std::make_shared<uicommon::FixedTextMeasurer>(0, 0));
    rows_ = TickFileList.Changed.connect([this](int32_t what) {
        if (what & uicommon::FieldChangeItems) rowsChanged();
    });
}

fTickfileSelector::~fTickfileSelector() = default;

void fTickfileSelector::fitCaptions(std::shared_ptr<const uicommon::TextMeasurer> measurer, const FieldChrome& chrome) {
    measurer_ = std::move(measurer);
    chrome_ = chrome;
    // Forgets the earlier measurements, so that every row is measured again with the new measurer.
    widestRow_ = 0;
    measuredRows_ = 0;
    rowsChanged();
    // Called in any case, because rowsChanged lays out only when the widest row changed, while the
    // captions and chrome may have changed too.
    layout();
}

// The list only grows or is emptied: only the rows added since the last look are measured.
void fTickfileSelector::rowsChanged() {
    // Taken before the reset, so that emptying the list counts as a change and lets the dialog
    // shrink back.
    const int32_t before = widestRow_;
    // Fewer rows than were measured means the list was emptied, and counting starts again from
    // zero.
    if (TickFileList.ListCount() < measuredRows_) widestRow_ = measuredRows_ = 0;
    for (; measuredRows_ < TickFileList.ListCount(); ++measuredRows_)
        widestRow_ = std::max(widestRow_, measurer_->textWidth(TickFileList.item(measuredRows_).text));
    if (widestRow_ != before) layout();
}

void fTickfileSelector::layout() {
    const uicommon::TextMeasurer& m = *measurer_;
    const FieldChrome& chrome = chrome_;
    auto widest = [&m](std::initializer_list<const TextFieldModel*> fields) {
        int32_t w = 0;
        for (const auto* f : fields)
            w = std::max(w, m.textWidth(f->Text()));
        return w;
    };
    const int32_t textHeight = m.textHeight();
    // The clamp requires MaxListWidth to be at least 6255. A row that needs 7000 in all, within
    // that limit, gives across = 745 and moves the Ok column from 6960 to 7705.
    const int32_t listWidth = std::clamp(widestRow_ + chrome.list, 6255, MaxListWidth);
    TickFileList.Move(120, 120, listWidth, 2595);
    const int32_t across = listWidth - 6255; // what lies right of the list moves by this

    // The right-hand column: four buttons of one size, with the two picture buttons between it and the list.
    const int32_t columnWidth =
        std::max(735, widest({&OkButton, &CancelButton, &RemoveButton, &ClearButton}) + chrome.button);
    const int32_t buttonHeight = std::max(495, textHeight + chrome.buttonHeight);
    // Keeps at least 105 between buttons. At the designed height of 495 the tops are 120, 720,
    // 1320 and 1920; a height of 560 makes the step 665.
    const int32_t pitch = std::max(600, buttonHeight + 105);
    int32_t top = 120;
    for (TextFieldModel* b : {&OkButton, &CancelButton, &RemoveButton, &ClearButton}) {
        b->Move(6960 + across, top, columnWidth, buttonHeight);
        top += pitch;
    }
    Command1.Move(6480 + across, 720, 375, 495);
    Command2.Move(6480 + across, 1560, 375, 495);

    // The add buttons under the list, their right edge on the list's.
    const int32_t addWidth = std::max(1575, widest({&AddTickfileButton, &AddTickerSpecButton}) + chrome.button);
    const int32_t addHeight = std::max(375, textHeight + chrome.buttonHeight);
    const int32_t listRight = TickFileList.Left() + TickFileList.Width();
    // The add buttons stay at least 45 below the list and end no higher than the Clear button. As
    // designed, that is the larger of 1920 + 495 - 375 = 2040 and 120 + 2595 + 45 = 2760.
    const int32_t addTop = std::max(
        2760, std::max(ClearButton.Top() + buttonHeight - addHeight, TickFileList.Top() + TickFileList.Height() + 45));
    // The second term leaves room for the other add button at a left edge of 120. With a list
    // ending at 6375 and buttons 1575 wide, this one starts at 4800 and the other at 3120; at 3200
    // wide they start at 3425 and 120.
    AddTickerSpecButton.Move(std::max(listRight - addWidth, 120 + addWidth + 105), addTop, addWidth, addHeight);
    AddTickfileButton.Move(AddTickerSpecButton.Left() - 105 - addWidth, addTop, addWidth, addHeight);

    const int32_t width = std::max(DialogWidth + across, std::max(OkButton.Left() + columnWidth + 60,
                                                                  AddTickerSpecButton.Left() + addWidth + 120));
    const int32_t height = std::max(DialogHeight, std::max(addTop + addHeight, ClearButton.Top() + buttonHeight) + 90);
    // No event for an unchanged size. The new size is stored before Resized is raised, so a
    // handler that lays out again does not raise it endlessly.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    Resized();
}

// Splits the formats in two: file-based ones become filter entries, the others go to the specifier
// dialog. A format named "Demo" with extension "tck" gives "Demo tick files(*.tck)|*.tck", and the
// entry for all files is added only when at least one such format exists.
void fTickfileSelector::SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value) {
    formats_ = value;
    streamFormats_.clear();
    filter_.clear();
    for (const auto& f : formats_) {
        if (f.FormatType != korvanesp::FileBased) {
            streamFormats_.push_back(f);
            continue;
        }
        if (!filter_.empty()) filter_ += '|';
        filter_ += f.name + " tick files(*." + f.FileExtension + ")|*." + f.FileExtension;
    }
    if (!filter_.empty()) filter_ += "|All files (*.*)|*.*";
    AddTickerSpecButton.Enabled(!streamFormats_.empty());
    AddTickfileButton.Enabled(true);
}

void fTickfileSelector::Activate() {
    visible_ = true;
    TickFileList.SetFocus();
}

void fTickfileSelector::Hide() {
    // Clears the flag and tests its old value in one step, so Hidden is raised once per showing
    // and a repeated Hide does nothing.
    if (!std::exchange(visible_, false)) return;
    Hidden();
}

// Only raises the event; hiding the dialog is left to whoever handles it.
void fTickfileSelector::OkClick() {
    if (OkButton.Enabled()) TickfilesSelected();
}

void fTickfileSelector::CancelClick() {
    // A cancel chooses nothing: what was added goes with it.
    entries_.clear();
    TickFileList.Clear();
    OkButton.Enabled(false);
    Hide();
}

void fTickfileSelector::AddTickfileClick() {
    if (!AddTickfileButton.Enabled()) return;
    FileOpenRequest request;
    request.title = "Open tickfile";
    request.filter = filter_;
    request.filterIndex = 1;
    request.maxFileNameLength = 32767;
    request.readOnlyTicked = true;
    request.multiSelect = true;
    request.pathMustExist = true;
    request.fileMustExist = true;
    std::optional<std::string> answer;
    try {
        // Without a file dialog the answer stays empty, which counts as a cancel below.
        if (files_) answer = files_->show(fileOwner_, request);
    } catch (...) {
        return; // a file-open dialog that fails is a cancel
    }
    if (!answer) return;

    std::vector<std::string> parts;
    // A single choice is one full path. Several arrive as the directory followed by the names,
    // separated by NUL characters: "/d", "b.tck" and "a.tck" give three parts.
    for (size_t from = 0;;) {
        const size_t nul = answer->find('\0', from);
        parts.push_back(answer->substr(from, nul == std::string::npos ? std::string::npos : nul - from));
        if (nul == std::string::npos) break;
        from = nul + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back(); // a terminating NUL

    TickFileList.Clear();
    for (const auto& e : entries_)
        if (!e.filename.empty()) TickFileList.AddItem(e.filename);
    // With several parts the first is the directory and not a file, so three parts mean two files.
    // The records are enlarged by that number before the names are filled in below.
    const size_t chosen = parts.size() == 1 ? 1 : parts.size() - 1;
    entries_.resize(entries_.size() + chosen);
    if (parts.size() == 1) {
        TickFileList.AddItem(parts.front());
    } else {
        // The directory has to stay in front, so only the names after it are sorted.
        std::sort(parts.begin() + 1, parts.end());
        const std::string& dir = parts.front();
        // "/" between directory and name; the root directory already ends with one.
        const std::string separator = !dir.empty() && dir.back() == '/' ? "" : "/";
        for (size_t i = 1; i < parts.size(); ++i)
            TickFileList.AddItem(dir + separator + parts[i]);
    }
    const int32_t rows = std::min(TickFileList.ListCount(), static_cast<int32_t>(entries_.size()));
    // Selecting each row in turn leaves the last one selected.
    for (int32_t i = 0; i < rows; ++i) {
        TickFileList.ListIndex(i);
        auto& e = entries_[static_cast<size_t>(i)];
        e.filename = TickFileList.item(i).text;
        const std::string extension = extensionOf(e.filename);
        // The first file-based format whose extension matches wins, ignoring case: "/d/a.TCK"
        // matches "tck". Without a match the record keeps the format ID it had.
        for (const auto& f : formats_) {
            if (f.FormatType == korvanesp::FileBased && platform::iequals(extension, f.FileExtension)) {
                e.tickfileFormatID = f.FormalID;
                break;
            }
        }
    }
    OkButton.Enabled(true);
}

// Each click builds a new specifier dialog, connected and given its root and formats before it is
// shown. It receives only the formats that are not file-based.
void fTickfileSelector::AddTickerSpecClick() {
    if (!AddTickerSpecButton.Enabled() || specifierRunner_ == nullptr) return;
    specifier_ = std::make_unique<fTickfileSpecifier>();
    auto connection = specifier_->TickfilesSpecified.connect(
        [this](const std::vector<korvane::TickfileSpecifier>& records) { streamsSpecified(records); });
    specifier_->korvaneAPI(platform::libraryKey, root_);
    specifier_->SupportedTickfileFormats(streamFormats_);
    // Released however the showing ends.
    struct Release {
        fTickfileSelector& owner;
        platform::Connection& connection;
        ~Release() {
            // Disconnected while the dialog that owns the event still exists, and only then is the
            // dialog destroyed. Being a destructor, this also runs when the modal show throws.
            connection.disconnect();
            owner.specifier_.reset();
        }
    } release{*this, connection};
    specifierRunner_->showModal(*specifier_);
}

// Runs while the specifier dialog is still inside its modal show, and adds one record and one row
// for each stream.
void fTickfileSelector::streamsSpecified(const std::vector<korvane::TickfileSpecifier>& records) {
    for (const auto& r : records) {
        entries_.push_back(r);
        TickFileList.AddItem(r.filename);
    }
    // The specifier dialog hides itself after this event; it is released once its modal show returns.
    OkButton.Enabled(true);
}

} // namespace korvaneui
