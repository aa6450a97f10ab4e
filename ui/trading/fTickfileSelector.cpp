#include "ui/trading/fTickfileSelector.h"

#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "platform/Twips.h"
#include "ui/trading/FileOpenDialog.h"
#include "ui/trading/fTickfileSpecifier.h"

#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace korvaneui {

using platform::fromTwips;

namespace {

QPushButton* button(QWidget* owner, const char* name, const QString& caption, QRect twips, bool enabled) {
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(fromTwips(twips));
    b->setEnabled(enabled);
    b->setAutoDefault(false); // no button answers Enter
    return b;
}

// The text after the last "." of a name, or the whole name when it holds none.
std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

fTickfileSelector::fTickfileSelector(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      files_(createSystemFileOpenDialog()) {
    setObjectName(QStringLiteral("fTickfileSelector"));
    setWindowTitle(QStringLiteral("Select tickfiles to replay"));
    setFixedSize(fromTwips(QSize(7755, 3225)));
    setModal(true);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("TickFileList"));
    list_->setGeometry(fromTwips(QRect(120, 120, 6255, 2595)));

    ok_ = button(this, "OkButton", QStringLiteral("Ok"), QRect(6960, 120, 735, 495), false);
    auto* cancel = button(this, "CancelButton", QStringLiteral("Cancel"), QRect(6960, 720, 735, 495), true);
    // Shown as laid out, and never enabled: the list only grows.
    button(this, "RemoveButton", QStringLiteral("Remove"), QRect(6960, 1320, 735, 495), false);
    button(this, "ClearButton", QStringLiteral("Clear"), QRect(6960, 1920, 735, 495), false);
    button(this, "Command1", QString(), QRect(6480, 720, 375, 495), false)
        ->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    button(this, "Command2", QString(), QRect(6480, 1560, 375, 495), false)
        ->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    addTickfile_ =
        button(this, "AddTickfileButton", QStringLiteral("Add tickfile..."), QRect(3120, 2760, 1575, 375), false);
    addTickfile_->setToolTip(QStringLiteral("Add a tickfile"));
    addStream_ =
        button(this, "AddTickerSpecButton", QStringLiteral("Add tick stream..."), QRect(4800, 2760, 1575, 375), false);
    addStream_->setToolTip(QStringLiteral("Add a ticker specification"));

    connect(ok_, &QPushButton::clicked, this, [this] { TickfilesSelected(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(addTickfile_, &QPushButton::clicked, this, [this] { addTickfiles(); });
    connect(addStream_, &QPushButton::clicked, this, [this] { addTickStreams(); });
}

fTickfileSelector::~fTickfileSelector() = default;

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
    addStream_->setEnabled(!streamFormats_.empty());
    addTickfile_->setEnabled(true);
}

void fTickfileSelector::reject() {
    // A cancel chooses nothing: what was added goes with it.
    entries_.clear();
    list_->clear();
    ok_->setEnabled(false);
    QDialog::reject();
}

void fTickfileSelector::addTickfiles() {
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
        if (files_) answer = files_->show(this, request);
    } catch (...) {
        return; // a file-open dialog that fails is a cancel
    }
    if (!answer) return;

    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t nul = answer->find('\0', from);
        parts.push_back(answer->substr(from, nul == std::string::npos ? std::string::npos : nul - from));
        if (nul == std::string::npos) break;
        from = nul + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back(); // a terminating NUL

    list_->clear();
    for (const auto& e : entries_)
        if (!e.filename.empty()) list_->addItem(QString::fromStdString(e.filename));
    const size_t chosen = parts.size() == 1 ? 1 : parts.size() - 1;
    entries_.resize(entries_.size() + chosen);
    if (parts.size() == 1) {
        list_->addItem(QString::fromStdString(parts.front()));
    } else {
        std::sort(parts.begin() + 1, parts.end());
        const std::string& dir = parts.front();
        // "/" between directory and name; the root directory already ends with one.
        const std::string separator = !dir.empty() && dir.back() == '/' ? "" : "/";
        for (size_t i = 1; i < parts.size(); ++i)
            list_->addItem(QString::fromStdString(dir + separator + parts[i]));
    }
    const int rows = std::min<int>(list_->count(), static_cast<int>(entries_.size()));
    for (int i = 0; i < rows; ++i) {
        list_->setCurrentRow(i);
        auto& e = entries_[static_cast<size_t>(i)];
        e.filename = list_->item(i)->text().toStdString();
        const std::string extension = extensionOf(e.filename);
        for (const auto& f : formats_) {
            if (f.FormatType == korvanesp::FileBased && platform::iequals(extension, f.FileExtension)) {
                e.tickfileFormatID = f.FormalID;
                break;
            }
        }
    }
    ok_->setEnabled(true);
}

void fTickfileSelector::addTickStreams() {
    specifier_ = std::make_unique<fTickfileSpecifier>(this);
    auto connection = specifier_->TickfilesSpecified.connect(
        [this](const std::vector<korvane::TickfileSpecifier>& records) { streamsSpecified(records); });
    specifier_->korvaneAPI(platform::libraryKey, root_);
    specifier_->SupportedTickfileFormats(streamFormats_);
    specifier_->exec();
    connection.disconnect();
    specifier_.reset();
}

void fTickfileSelector::streamsSpecified(const std::vector<korvane::TickfileSpecifier>& records) {
    for (const auto& r : records) {
        entries_.push_back(r);
        list_->addItem(QString::fromStdString(r.filename));
    }
    // The specifier dialog closes itself after this event; it is destroyed once its modal show returns.
    ok_->setEnabled(true);
}

} // namespace korvaneui
