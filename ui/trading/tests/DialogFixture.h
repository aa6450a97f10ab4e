// What the dialogs' tests share: one QApplication for the executable (offscreen), the Qt event loop of the
// library and a fresh thread state for each test, the user locale fixed to English (United States), a root
// object, and a contract provider that answers with the contracts a test lists.
#pragma once
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "platform/Date.h"
#include "platform/QtLoop.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "ui/trading/FileOpenDialog.h"

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dialogtest {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "korvaneui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct ContractRow {
    std::string localSymbol;
    platform::Date expiry = 0;
    int32_t daysBeforeSwitch = 0;
    platform::Date sessionStart = 0;
    platform::Date sessionEnd = 0;
};

// Answers every look-up at once with its rows, each a contract of the asked symbol and type; or refuses
// the contract specifier with a reason.
class ListedContracts : public testsupport::FakeContractInfoProvider {
public:
    ListedContracts() : FakeContractInfoProvider("contracts") {}
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        ++requests;
        if (!rejection.empty()) sendEvent(korvanesp::ContractInfoEventSpecifierInvalid, rejection, list);
        const auto asked = list->ContractSpecifier();
        for (const auto& row : rows) {
            auto contract = consumer()->NewContract();
            auto spec = consumer()->NewContractSpecifier();
            spec->LocalSymbol(row.localSymbol);
            spec->Symbol(asked->Symbol());
            spec->SecType(asked->SecType());
            contract->Specifier(spec);
            contract->MinimumTick(0.25);
            contract->ExpiryDate(row.expiry);
            contract->DaysBeforeExpiryToSwitch(row.daysBeforeSwitch);
            contract->SessionStartTime(row.sessionStart);
            contract->SessionEndTime(row.sessionEnd);
            list->AddContract(contract);
        }
        contractConsumer->LoadComplete(handle, list);
    }
    std::vector<ContractRow> rows;
    std::string rejection;
    int requests = 0;
};

// A file-open dialog that gives the answers a test lines up (none: cancelled) and keeps the requests.
class ScriptedFileOpen : public korvaneui::FileOpenDialog {
public:
    std::optional<std::string> show(QWidget*, const korvaneui::FileOpenRequest& request) override {
        requests.push_back(request);
        if (fail) throw std::runtime_error("no dialog");
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    std::vector<std::optional<std::string>> answers;
    std::vector<korvaneui::FileOpenRequest> requests;
    bool fail = false;
};

// Made before the loop, which needs the application.
struct ApplicationFirst {
    ApplicationFirst() { application(); }
};

class DialogTest : public ::testing::Test {
protected:
    ApplicationFirst app;
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState;

    DialogTest() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        root = korvane::createKorvaneAPI();
    }
    ~DialogTest() override { QLocale::setDefault(QLocale::c()); }

    void addContracts() { root->ServiceProviders()->add(contracts); }

    // Runs `user` once the next modal window is up (from inside its modal loop).
    static void whenShown(std::function<void()> user) { QTimer::singleShot(0, std::move(user)); }

    template <class W = QPushButton> static W* child(QWidget& w, const char* name) {
        auto* c = w.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void click(QWidget& w, const char* name) { QTest::mouseClick(child(w, name), Qt::LeftButton); }

    std::shared_ptr<korvane::KorvaneAPI> root;
    std::shared_ptr<ListedContracts> contracts = std::make_shared<ListedContracts>();
};

inline korvanesp::TickfileFormatSpecifier fileFormat(const char* name, const char* extension) {
    korvanesp::TickfileFormatSpecifier f;
    f.FormatType = korvanesp::FileBased;
    f.capabilities = 36;
    f.FormalID = std::string("urn:test:names.tickfileformats.") + name;
    f.name = name;
    f.FileExtension = extension;
    return f;
}

inline korvanesp::TickfileFormatSpecifier streamFormat(const char* name) {
    korvanesp::TickfileFormatSpecifier f;
    f.FormatType = korvanesp::StreamBased;
    f.capabilities = 36;
    f.FormalID = std::string("urn:test:names.tickfileformats.") + name;
    f.name = name;
    return f;
}

} // namespace dialogtest
