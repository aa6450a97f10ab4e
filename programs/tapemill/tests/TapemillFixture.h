// The tests' Tapemill: the real window logic on the virtual-clock loop with the real tick-file providers,
// a contract lookup of the test's own (a fake contract-information provider that finds one contract per
// local symbol it is given), a fixed clock, and a sink that keeps every message box.
#pragma once
#include "programs/tapemill/MainForm.h"

#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tapemilltest {

struct Box {
    std::string text;
    std::string title;
    tapemill::BoxIcon icon = tapemill::BoxIcon::None;
    bool operator==(const Box&) const = default;
};

class CapturingSink : public tapemill::MessageSink {
public:
    void message(const std::string& text, const std::string& title, tapemill::BoxIcon icon) override {
        boxes.push_back({text, title, icon});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes)
            out.push_back(b.text);
        return out;
    }
    std::vector<Box> boxes;
};

// A folder of the test's own, removed at its end.
struct TemporaryFolder {
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tapemilltest-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string path;
};

class TapemillTest : public testsupport::ThreadStateTest {
protected:
    // Monday 3 March 2008, 14:30:15.
    static platform::Date monday() { return platform::makeDate(2008, 3, 3, 14, 30, 15); }

    explicit TapemillTest(std::vector<std::string> localSymbols = {"KXM8"}) {
        // Nothing the providers keep may reach the user's own settings or database.
        setenv("XDG_CONFIG_HOME", (folder.path + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder.path + "/data").c_str(), 1);
        contracts = std::make_shared<testsupport::FakeContractInfoProvider>("contracts", std::move(localSymbols));
        env.messages = sink;
        env.now = [this] { return clock; };
        env.workingFolder = folder.path;
        env.providers = tapemill::realProviders();
        env.providers.contractInfo = [this]() -> std::shared_ptr<korvanesp::ICommonServiceProvider> {
            return contracts;
        };
    }
    ~TapemillTest() override { form.reset(); }

    // A form started with the command line; false when the program ended.
    bool start(const std::string& commandLine) {
        form = std::make_unique<tapemill::MainForm>(env);
        const bool shown = form->start(commandLine);
        loop.advance(0);
        return shown;
    }

    TemporaryFolder folder;
    platform::Date clock = monday();
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
    std::shared_ptr<testsupport::FakeContractInfoProvider> contracts;
    tapemill::Environment env;
    std::unique_ptr<tapemill::MainForm> form;
};

// The log's lines without their times.
inline std::vector<std::string> logMessages(const tapemill::MainForm& form) {
    std::vector<std::string> out;
    const std::string& text = form.StatusText.Text();
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        out.push_back(line.size() > 10 ? line.substr(10) : line);
        from = end + 2;
    }
    return out;
}

} // namespace tapemilltest
