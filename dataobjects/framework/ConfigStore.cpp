/*
 * Keeps name and value pairs in memory and moves them between that table and an XML file. Loading
 * parses the whole file into a local table and puts it in place at the end, so a failed load
 * leaves the rows in memory as they were. Saving turns the rows into text under the lock, then
 * works on files in steps that end in renames. Two locks divide the state: instanceMutex guards
 * the process's store and its chosen folder, mutex_ guards the rows of one store.
 */
#include "dataobjects/framework/ConfigStore.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace scaffa {

namespace {

// Must agree with dt:maxLength in Header. It is compared with size(), which counts bytes.
constexpr size_t MaxLength = 255;
constexpr const char* IniName = "config.ini";
constexpr const char* BakName = "config.bak";

// The persisted-recordset form: a schema of the two string fields, then one row element per setting.
constexpr const char* Header =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
    "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
    "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
    "\txmlns:z='#RowsetSchema'>\n"
    "<s:Schema id='RowsetSchema'>\n"
    "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n"
    "\t\t<s:AttributeType name='name' rs:number='1' rs:write='true'>\n"
    "\t\t\t<s:datatype dt:type='string' dt:maxLength='255' rs:precision='0' rs:maybenull='false'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:AttributeType name='value' rs:number='2' rs:write='true'>\n"
    "\t\t\t<s:datatype dt:type='string' dt:maxLength='255' rs:precision='0' rs:maybenull='false'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:extends type='rs:rowbase'/>\n"
    "\t</s:ElementType>\n"
    "</s:Schema>\n"
    "<rs:data>\n";
constexpr const char* Footer = "</rs:data>\n</xml>\n";

std::mutex instanceMutex;
std::unique_ptr<CConfig> instance;
std::string chosenFolder;

// "/tmp/a" becomes "/tmp/a/". An empty folder stays empty, because config() reads that as a
// request for the default.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Drops the namespace prefix, "rs:data" giving "data", so that load does not depend on which
// prefixes a file uses.
std::string_view localName(const char* qualified) {
    std::string_view name(qualified);
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

[[noreturn]] void fileError(const char* procedure, const std::string& what, const std::string& path, int error) {
    throw platform::Error(platform::vberr::PathFileAccessError, std::string("Scaffa.CConfig::") + procedure,
                          what + " \"" + path + "\": " + std::strerror(error));
}

// lstat does not follow links, so a dangling link counts as existing and load reports it instead
// of starting with no settings.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Attribute text: the five characters XML reserves, and control characters as references.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // A raw line feed in an attribute would be read back as a space, whereas "&#10;"
            // survives. The cast matters where char is signed: bytes from 0x80 up, as in UTF-8
            // text, would be negative and pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            else
                out += c;
        }
    }
    return out;
}

// write may take just part of the text, so the loop continues from what is done. An interrupted
// call is repeated, and a result of 0 is reported as a full disk.
void writeAll(int fd, const std::string& text, const std::string& path) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fileError("saveSettings", "Cannot write", path, n < 0 ? errno : ENOSPC);
        done += size_t(n);
    }
}

} // namespace

// A relative or empty XDG_CONFIG_HOME is ignored. Without HOME the folder is
// "./.config/tradingkit/".
std::string defaultConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return withSlash(std::string(xdg) + "/tradingkit");
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/tradingkit/";
}

CConfig& config() {
    // Held while the file is read, so that two threads at first use cannot make two stores.
    std::lock_guard lock(instanceMutex);
    if (!instance) {
        auto made = std::make_unique<CConfig>(chosenFolder.empty() ? defaultConfigFolder() : chosenFolder);
        instance = std::move(made);
    }
    return *instance;
}

void setConfigFolder(std::string folder) {
    std::lock_guard lock(instanceMutex);
    chosenFolder = withSlash(std::move(folder));
    // Destroys the present store, so a reference obtained from config() before this call must not
    // be used after it.
    instance.reset();
}

CConfig::CConfig(std::string folder) : folder_(withSlash(std::move(folder))) {
    load();
}

// A file that does not exist gives an empty table and no error.
void CConfig::load() {
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string path = folder_ + IniName;
    if (exists(path)) {
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
        // A file that cannot be read is reported with the system's error; one that reads but does
        // not parse is handled below.
        if (parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error)
            fileError("undoSettingsChanges", "Cannot read", path, errno ? errno : EIO);
        pugi::xml_node data;
        if (parsed) {
            for (pugi::xml_node child : doc.document_element().children())
                if (localName(child.name()) == "data") data = child;
        }
        if (!parsed || localName(doc.document_element().name()) != "xml" || !data)
            throw platform::Error(platform::errors::CreateFailed, "Scaffa.CConfig::load",
                                  "The settings file \"" + path + "\" is not a settings table: " +
                                      (parsed ? std::string("it has no data section") : parsed.description()));
        // Rows stand in the data section itself, or in its insert and update groups (rows added or
        // changed and saved before the table was brought up to date); deleted rows and the original
        // values of changed ones are no settings.
        auto take = [&rows](pugi::xml_node row) {
            // An update group also holds an "original" element around the old values; its name is
            // not "row", so it is passed over here.
            if (localName(row.name()) != "row") return;
            std::string name = row.attribute("name").value();
            std::string value = row.attribute("value").value();
            for (auto& existing : rows)
                if (existing.first == name) {
                    // For a repeated name the later value wins, in the place of the first row.
                    existing.second = std::move(value);
                    return;
                }
            rows.emplace_back(std::move(name), std::move(value));
        };
        for (pugi::xml_node child : data.children()) {
            const std::string_view kind = localName(child.name());
            if (kind == "row")
                take(child);
            else if (kind == "insert" || kind == "update")
                for (pugi::xml_node row : child.children())
                    take(row);
        }
    }
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

// Returns a copy made under the lock, so later changes do not touch what the caller holds.
std::string CConfig::setting(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& [n, v] : rows_)
        if (n == name) return v;
    return {};
}

void CConfig::setting(std::string_view name, std::string_view value) {
    if (name.size() > MaxLength || value.size() > MaxLength)
        throw platform::Error(platform::errors::InvalidArgument, "Scaffa.CConfig::setting",
                              "A setting's name and value may each have at most 255 characters");
    std::lock_guard lock(mutex_);
    for (auto& [n, v] : rows_)
        if (n == name) {
            v = std::string(value);
            return;
        }
    rows_.emplace_back(std::string(name), std::string(value));
}

void CConfig::undoSettingsChanges() {
    load();
}

// The new file is written and synced beside the old one; the old file is linked to the backup's new
// name; the new file then replaces the old in one rename, and the backup in another. Until that rename
// nothing of the two files has changed, so any failure before it leaves them as they were.
void CConfig::saveSettings() {
    std::string text = Header;
    {
        // Covers just the turning of rows into text, so threads reading settings do not wait for
        // the disk.
        std::lock_guard lock(mutex_);
        for (const auto& [n, v] : rows_)
            text += "\t<z:row name='" + escaped(n) + "' value='" + escaped(v) + "'/>\n";
    }
    text += Footer;

    ::mkdir(folder_.c_str(), 0700); // an existing folder stays as it is
    const std::string ini = folder_ + IniName;
    const std::string bak = folder_ + BakName;
    // In the same folder as its target, since rename cannot cross file systems.
    const std::string fresh = ini + ".new";
    const std::string freshBak = bak + ".new";

    // O_TRUNC empties what an interrupted save may have left; O_NOFOLLOW makes the open fail if
    // the name is a symbolic link.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fileError("saveSettings", "Cannot write", fresh, errno);
    try {
        writeAll(fd, text, fresh);
        // Synced before the rename; otherwise a crash could leave config.ini naming a file whose
        // contents had not reached the disk.
        if (::fsync(fd) != 0) fileError("saveSettings", "Cannot write", fresh, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(fresh.c_str());
        throw;
    }
    ::close(fd);

    const bool hadIni = exists(ini);
    if (hadIni) {
        ::unlink(freshBak.c_str());
        // A second link, not a rename, so config.ini exists throughout. link fails if its new name
        // is taken, hence the unlink before it.
        if (::link(ini.c_str(), freshBak.c_str()) != 0) {
            // Kept because the unlink below may overwrite errno.
            const int error = errno;
            ::unlink(fresh.c_str());
            fileError("saveSettings", "Cannot keep the previous settings as", bak, error);
        }
    }
    // rename replaces the name in one step: whoever opens config.ini gets the old file or the new
    // one, whole.
    if (::rename(fresh.c_str(), ini.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        if (hadIni) ::unlink(freshBak.c_str());
        fileError("saveSettings", "Cannot replace", ini, error);
    }
    // Until this rename the previous settings are held by the link config.bak.new. A first save
    // has no previous file and skips it.
    if (hadIni && ::rename(freshBak.c_str(), bak.c_str()) != 0) fileError("saveSettings", "Cannot replace", bak, errno);
    // Syncing the folder makes the renames themselves last through a crash; if it cannot be
    // opened, the save still counts as done.
    if (const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace scaffa
