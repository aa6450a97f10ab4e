/*
 * Builds and checks the folder paths of recordings and turns file-system failures into the
 * runtime's errors. The functions share no state. A bad name or a folder outside the root throws
 * at once, while createFolder hands back an errno, which raiseFileError can turn into an exception
 * that carries the path.
 */
#include "providers/tickfile/OutputPaths.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "velmora/NumberText.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace tapereel {

std::string defaultOutputFolder() {
    // A variable that is set but empty counts as unset, so the next choice is tried.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return withTrailingSeparator(xdg) + "tradingkit/tickfiles/";
    if (const char* home = std::getenv("HOME"); home && *home)
        return withTrailingSeparator(home) + ".local/share/tradingkit/tickfiles/";
    return {};
}

std::string withTrailingSeparator(std::string folder) {
    // An empty folder becomes "/", the root of the file system, so test for empty before the call.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string safeFolderName(std::string_view name, const char* source) {
    std::string safe(name);
    // Works byte by byte: a UTF-8 letter of two bytes becomes two underscores.
    for (char& c : safe) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) c = '_';
    }
    if (safe == "." || safe == "..")
        throw platform::Error(platform::errors::InvalidArgument, source,
                              "A tick-file folder cannot be named \"" + safe + "\"");
    // Without a name of its own the recording would lie loose in the output folder, as "-<stamp>.tck".
    if (safe.find_first_not_of(' ') == std::string::npos) return "_";
    if (safe.size() > maxStoredNameLength) {
        // The file's name is longer still than its folder's, and the system takes no name above 255 bytes.
        // The hash keeps apart long names that begin alike.
        uint32_t hash = 2166136261u; // FNV-1a
        // Hashes the original name, not the cleaned one, so long names that differ only in
        // replaced characters still differ.
        for (char c : name)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        safe.resize(maxStoredNameLength - 9);
        safe += '_';
        // Grows the string again to make room for the digits: 191 kept bytes, "_" at index 191,
        // hex at 192 to 199.
        safe.resize(maxStoredNameLength);
        velmora::writeHex(safe.data() + maxStoredNameLength - 8, hash, 8);
    }
    return safe;
}

void checkInside(const std::string& folder, const std::string& root, const char* source) {
    std::error_code ec;
    // The folder need not exist yet: links are resolved in the part that does, and the rest is
    // normalized.
    const auto f = std::filesystem::weakly_canonical(folder, ec);
    std::error_code ec2;
    const auto r = std::filesystem::weakly_canonical(root, ec2);
    bool inside = !ec && !ec2;
    if (inside) {
        auto fi = f.begin();
        for (auto ri = r.begin(); ri != r.end() && inside; ++ri, ++fi) {
            if (ri->empty()) continue; // the empty element after a trailing separator
            // Compares whole path elements, so "/data/ticks2" is not taken to be inside
            // "/data/ticks" as a text prefix would be.
            inside = fi != f.end() && *fi == *ri;
        }
    }
    if (!inside)
        throw platform::Error(platform::errors::InvalidArgument, source,
                              "The tick-file folder " + folder + " lies outside the output folder " + root);
}

int createFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0755) == 0) return 0;
    // Saved before stat, which may overwrite errno.
    const int err = errno;
    struct stat st {};
    // stat follows links, so a link to a directory counts as an existing folder.
    if (err == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return err;
}

void raiseFileError(int err, const std::string& path, const char* source) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        throw platform::Error(platform::vberr::PathNotFound, source, "Path not found: " + path);
    case EACCES:
    case EPERM:
    case EROFS:
        throw platform::Error(platform::vberr::PermissionDenied, source, "Permission denied: " + path);
    case EEXIST:
        throw platform::Error(platform::vberr::FileAlreadyExists, source, "File already exists: " + path);
    case ENOSPC:
        throw platform::Error(platform::vberr::DiskFull, source, "Disk full: " + path);
    default:
        throw platform::Error(platform::vberr::PathFileAccessError, source, "Path/File access error: " + path);
    }
}

} // namespace tapereel
