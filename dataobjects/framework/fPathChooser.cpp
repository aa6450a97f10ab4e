/*
 * Lets the user move between folders and make new ones, using std::filesystem. Each change of
 * folder goes through show, which stores the path, rereads the subfolders and then raises
 * FolderShown, so handlers find both up to date. path and openFolder check the folder before they
 * call show, which is why a rejected one leaves the former folder in place.
 */
#include "dataobjects/framework/fPathChooser.h"

#include "dataobjects/framework/fNewFolder.h"
#include "platform/Error.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace scaffa {

namespace fs = std::filesystem;

namespace {

bool isFolder(const std::string& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

[[noreturn]] void raisePathNotFound(std::string_view member, std::string_view folder) {
    throw platform::Error(platform::vberr::PathNotFound, platform::errorSource("Scaffa", "fPathChooser", member),
                          "Path not found: " + std::string(folder));
}

// A new folder's name is a single component of a path: nothing that leaves the shown folder or names it.
bool isFolderName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

fPathChooser::fPathChooser(uicommon::ModalRunner& runner, MessageBox messageBox)
    : runner_(runner), messageBox_(std::move(messageBox)) {
    std::error_code ec;
    fs::path current = fs::current_path(ec);
    // The current folder may have been deleted or be unreachable; the list then starts at Root.
    show(ec ? std::string(Root) : current.string());
}

void fPathChooser::path(std::string_view value) {
    if (value.empty() || value.front() != '/') return;
    if (!isFolder(std::string(value))) raisePathNotFound("path", value);
    show(std::string(value));
}

void fPathChooser::openFolder(std::string_view folder) {
    if (!isFolder(std::string(folder))) raisePathNotFound("openFolder", folder);
    show(std::string(folder));
}

void fPathChooser::okClick() {
    cancelled_ = false;
    hide();
}

void fPathChooser::cancelClick() {
    hide();
    cancelled_ = true;
}

void fPathChooser::newFolderClick() {
    std::string name;
    // Goes round again only when the name is taken, with that name preset for the user to change.
    // Cancel empties the name and so ends the loop.
    for (;;) {
        auto form = std::make_unique<fNewFolder>();
        form->NewFolderText(name);
        runner_.showModal(*form);
        name = form->NewFolderText();
        if (name.empty() || !isFolderName(name)) return;
        fs::path folder = fs::path(shown_) / name;
        std::error_code ec;
        if (fs::create_directory(folder, ec)) {
            show(folder.string());
            return;
        }
        // create_directory reports a folder that is already there as no creation and no error, and
        // anything else of that name as "file exists".
        bool exists = !ec || ec == std::errc::file_exists;
        // Other failures, such as a missing write permission, end the command with the shown
        // folder unchanged.
        if (!exists) return;
        if (messageBox_) messageBox_("Folder already exists", "Error");
    }
}

void fPathChooser::show(std::string folder) {
    shown_ = std::move(folder);
    refresh();
    FolderShown();
}

void fPathChooser::refresh() {
    folders_.clear();
    std::error_code ec;
    // An error ends the walk and keeps the names read so far; a folder that cannot be opened gives
    // an empty list. A link to a folder is listed too, since is_directory follows links.
    for (fs::directory_iterator it(shown_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) folders_.push_back(it->path().filename().string());
    }
    // Directory iteration has no specified order.
    std::sort(folders_.begin(), folders_.end());
}

void fPathChooser::hide() {
    if (!visible_) return;
    visible_ = false;
    Hidden();
}

} // namespace scaffa
