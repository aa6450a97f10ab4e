// The settings store of the data objects: names and values (at most 255 characters each) kept in
// "config.ini" in the toolkit's configuration folder, $XDG_CONFIG_HOME/tradingkit/ (~/.config/tradingkit/
// when the variable is unset), in the XML form of a persisted recordset that existing settings files
// have. The data objects read "connectionstring" from it each time they open a connection.
//
// One store serves the process: config() makes it at first use and reads the file then; changes made
// on disk later are seen after undoSettingsChanges(). saveSettings() writes a new file beside the old
// one and only then puts it in place, keeping the previous file as "config.bak": a save that fails
// leaves both files as they were. Files are the user's alone (0600). Names match exactly (case too).
// Any thread: the store takes a lock, so that accessors' worker threads may read it.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scaffa {

class CConfig {
public:
    // "" when the name is absent.
    std::string setting(std::string_view name) const;
    // Changes the setting in memory, adding it when absent; a name or value over 255 characters raises
    // 0x80040402 and changes nothing.
    void setting(std::string_view name, std::string_view value);
    void saveSettings();
    void undoSettingsChanges();

    // library-only: made by config() with its folder (ending in "/").
    explicit CConfig(std::string folder);
    const std::string& folder() const { return folder_; }

private:
    void load();

    std::string folder_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> rows_;
};

// The process's store; the first use reads the file, and its failure reaches the caller (the next use
// tries again).
CConfig& config();

// For tests and tools: the folder that config() uses from now on (a "/" is appended when missing);
// the store is made again, from that folder, at its next use. Empty restores the default folder.
void setConfigFolder(std::string folder);
// The default folder: $XDG_CONFIG_HOME/tradingkit/ or ~/.config/tradingkit/.
std::string defaultConfigFolder();

} // namespace scaffa
