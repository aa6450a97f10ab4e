// The settings store on files in a temporary folder: hand-made settings files as they exist, the
// store's rules in one table, and saves that never lose a file.
#include "dataobjects/framework/ConfigStore.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The store is reached through the global scaffa::config(), so each test points it at a new folder
// of its own and no settings pass from one test to the next. The destructor moves the store off
// that folder before deleting it.
class ConfigStoreTest : public ::testing::Test {
protected:
    ConfigStoreTest() {
        std::string pattern = (fs::temp_directory_path() / "tkcfg-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
        // string and not a constant.
        folder = mkdtemp(pattern.data());
        scaffa::setConfigFolder(folder);
    }
    ~ConfigStoreTest() override {
        scaffa::setConfigFolder("");
        fs::remove_all(folder);
    }
    // copy_file without options throws when the target exists, so a test that already has a
    // config.ini must remove it before it brings in another fixture.
    void useFixture(const char* name) {
        fs::copy_file(fs::path(SCAFFA_TEST_DATA) / name, fs::path(folder) / "config.ini");
    }
    // A file that cannot be opened gives empty text, not an error.
    std::string read(const char* name) const {
        std::ifstream in(fs::path(folder) / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool has(const char* name) const { return fs::exists(fs::path(folder) / name); }

    std::string folder;
};

TEST_F(ConfigStoreTest, HandMadeFilesAreReadAsTheyAre) {
    useFixture("canonical.ini");
    EXPECT_EQ(scaffa::config().setting("connectionstring"), "sqlite:/data/infobase.sqlite");
    EXPECT_EQ(scaffa::config().setting("theme"), "O'Brien & Zürich");
    // The folder was set without a final slash and comes back with one.
    EXPECT_EQ(scaffa::config().folder(), folder + "/");

    scaffa::setConfigFolder(folder); // made again at the next use
    fs::remove(fs::path(folder) / "config.ini");
    useFixture("insertgroup.ini");
    EXPECT_EQ(scaffa::config().setting("connectionstring"), "host=db dbname=infobase");
    EXPECT_EQ(scaffa::config().setting("added"), "1");
    EXPECT_EQ(scaffa::config().setting("later"), "2");
}

TEST_F(ConfigStoreTest, ACorruptFileFailsTheLoadClearlyAndAMissingOneReadsEmpty) {
    // This first use makes the store while there is no file. The corrupt file arrives afterwards,
    // so it is met only when undoSettingsChanges reads from disk again.
    EXPECT_EQ(scaffa::config().setting("connectionstring"), "");
    useFixture("corrupt.ini");
    try {
        scaffa::config().undoSettingsChanges();
        FAIL() << "a corrupt file was read";
    } catch (const platform::Error& e) {
        // The literal is too large for a positive int32_t, so it is cast to the signed type before
        // the comparison.
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040407u));
        EXPECT_NE(e.description().find("config.ini\" is not a settings table"), std::string::npos) << e.description();
    }
    // Setting the folder again drops the store made above, so the next config() has to load the
    // corrupt file itself. That it throws twice shows that a failed load leaves no half-made store
    // for later callers.
    scaffa::setConfigFolder(folder);
    EXPECT_THROW(scaffa::config(), platform::Error) << "the first use fails, and so does the next";
    EXPECT_THROW(scaffa::config(), platform::Error);
}

TEST_F(ConfigStoreTest, TheStoresRules) {
    struct Step {
        const char* action; // get, set, save, undo
        const char* name;
        const char* value; // set: the value; get: the expected value
    };
    // The steps share one store and depend on their order. The save puts sqlite:/b on disk;
    // sqlite:/c and the name added then exist only in memory, so the undo brings back sqlite:/b
    // and leaves added empty.
    const Step steps[] = {
        {"get", "connectionstring", ""},          // no file: empty
        {"set", "connectionstring", "sqlite:/a"}, // a new name
        {"get", "connection", ""},                // whole names only
        {"get", "connectionstring2", ""},
        {"get", "ConnectionString", ""},          // names match exactly
        {"set", "connectionstring", "sqlite:/b"}, // the same name twice: one row, the last value
        {"get", "connectionstring", "sqlite:/b"},
        {"save", "", ""},
        {"set", "connectionstring", "sqlite:/c"},
        {"set", "added", "x"},
        {"undo", "", ""}, // back to the file: the change and the new name go
        {"get", "connectionstring", "sqlite:/b"},
        {"get", "added", ""},
    };
    for (const Step& s : steps) {
        const std::string action = s.action;
        if (action == "get") {
            EXPECT_EQ(scaffa::config().setting(s.name), s.value) << s.name;
        }
        if (action == "set") scaffa::config().setting(s.name, s.value);
        if (action == "save") scaffa::config().saveSettings();
        if (action == "undo") scaffa::config().undoSettingsChanges();
    }
    // One row per name in the file.
    const std::string text = read("config.ini");
    // Equal first and last positions mean there is no second occurrence. A set that appended a row
    // instead of replacing the value would make them differ.
    EXPECT_EQ(text.find("connectionstring"), text.rfind("connectionstring"));
    // Over 255 characters: refused, nothing changed.
    EXPECT_THROW(scaffa::config().setting(std::string(256, 'n'), "v"), platform::Error);
    EXPECT_THROW(scaffa::config().setting("connectionstring", std::string(256, 'v')), platform::Error);
    EXPECT_EQ(scaffa::config().setting("connectionstring"), "sqlite:/b");
    // The limit is inclusive: 255 characters are accepted for both the name and the value, and 256
    // are refused for either.
    scaffa::config().setting(std::string(255, 'n'), std::string(255, 'v'));
    EXPECT_EQ(scaffa::config().setting(std::string(255, 'n')), std::string(255, 'v'));
}

TEST_F(ConfigStoreTest, SavingKeepsOneBackupAndWritesFilesForTheUserAlone) {
    scaffa::config().setting("connectionstring", "first");
    scaffa::config().saveSettings();
    EXPECT_TRUE(has("config.ini"));
    EXPECT_FALSE(has("config.bak")) << "no file to keep on the first save";
    struct stat info {};
    ASSERT_EQ(::stat((folder + "/config.ini").c_str(), &info), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    scaffa::config().setting("connectionstring", "second & <more>");
    scaffa::config().saveSettings();
    // With this third save the backup moves on by one: config.bak now holds the second value and
    // the first is gone. The second value has markup characters so that the backup also shows how
    // they are escaped.
    scaffa::config().setting("connectionstring", "third");
    scaffa::config().saveSettings();
    EXPECT_NE(read("config.bak").find("value='second &amp; &lt;more&gt;'"), std::string::npos);
    EXPECT_NE(read("config.ini").find("value='third'"), std::string::npos);
    // The .new names are used only during a save, so none may remain after one that succeeds.
    EXPECT_FALSE(has("config.ini.new"));
    EXPECT_FALSE(has("config.bak.new"));

    // What the store writes, it reads back.
    scaffa::config().setting("quote", "a'b\"c");
    scaffa::config().saveSettings();
    scaffa::setConfigFolder(folder);
    EXPECT_EQ(scaffa::config().setting("quote"), "a'b\"c");
}

TEST_F(ConfigStoreTest, AFailingSaveLeavesBothFilesAsTheyWere) {
    // Two saves are needed before the failing one, because the first leaves no backup and the test
    // compares both files.
    scaffa::config().setting("connectionstring", "one");
    scaffa::config().saveSettings();
    scaffa::config().setting("connectionstring", "two");
    scaffa::config().saveSettings();
    const std::string ini = read("config.ini");
    const std::string bak = read("config.bak");
    // The new file cannot be made: a folder stands in its place.
    fs::create_directory(fs::path(folder) / "config.ini.new");
    scaffa::config().setting("connectionstring", "three");
    try {
        scaffa::config().saveSettings();
        FAIL() << "the save did not fail";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 75);
        EXPECT_NE(e.description().find("config.ini.new"), std::string::npos);
    }
    // Both files are compared in full: a save that replaced the backup before finding that the new
    // file cannot be made would show up here.
    EXPECT_EQ(read("config.ini"), ini);
    EXPECT_EQ(read("config.bak"), bak);
    EXPECT_EQ(scaffa::config().setting("connectionstring"), "three") << "the change is still in memory";
}

} // namespace
