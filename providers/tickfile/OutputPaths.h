// Where recordings go. Folder and file names of a recording are made from contract symbols, which come
// from outside: they are reduced to a safe set of characters, and the folder they name must stay inside
// the output folder.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tapereel {

// The folder recordings go to when the client names none: $XDG_DATA_HOME/tradingkit/tickfiles, else
// $HOME/.local/share/tradingkit/tickfiles; empty when neither variable is set.
std::string defaultOutputFolder();
// The folder with one "/" at its end.
std::string withTrailingSeparator(std::string folder);
// The longest name safeFolderName gives: a file named after its folder, with the stamp, a counter and
// the extension, stays within the 255 bytes a file name may have.
inline constexpr size_t maxStoredNameLength = 200;
// The name with every character outside letters, digits, space, ".", "_" and "-" replaced by "_". A name
// that is empty or only spaces becomes "_"; one longer than maxStoredNameLength keeps its beginning and
// ends in "_" and eight hex digits of a hash of the whole name. Raises 0x80040402 for a result of "." or
// "..", which would leave the folder it names.
std::string safeFolderName(std::string_view name, const char* source);
// Raises 0x80040402 when `folder`, resolved through its links, is not `root` or inside it.
void checkInside(const std::string& folder, const std::string& root, const char* source);
// Creates one folder level; 0 on success or when it exists, else the errno.
int createFolder(const std::string& folder);
// Raises the runtime's error for a failed file operation: 76 "Path not found", 70 "Permission denied",
// 58 "File already exists", 61 "Disk full", else 75 "Path/File access error"; the path follows the text.
[[noreturn]] void raiseFileError(int err, const std::string& path, const char* source);

} // namespace tapereel
