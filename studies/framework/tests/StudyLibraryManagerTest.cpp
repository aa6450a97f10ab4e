/*
 * Checks the registry that holds study libraries and passes requests for studies, definitions and
 * default parameters on to them. A fake library records how often it was asked, which handle it
 * was given and whether it was terminated, so the tests can see which library answered and which
 * was left alone. Registration gives a library its handle and the registry itself; the library's
 * errors later come back through that handle and go out as events. The last test covers the reset
 * that replaces the thread's registry and study table.
 */
#include "studies/framework/StudyLibraryManager.h"

#include "platform/ErrorNumbers.h"

#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyLibrary.h"
#include "studies/framework/StudyLibraryFactories.h"
#include "studies/framework/tests/StudyTestSupport.h"

#include <gtest/gtest.h>

namespace indicore {
namespace {

using testing::expectError;
using testing::RecordingStudy;

// Offers a fixed list of names, matched exactly and with case, and answers null or false for
// others. That empty answer is what sends the registry on to the next library.
class FakeLibrary : public StudyLibrary {
public:
    FakeLibrary(std::string name, std::vector<std::string> studies)
        : name_(std::move(name)), studies_(std::move(studies)) {}

    std::string name() override { return name_; }
    void name(const std::string& value) override { name_ = value; }
    std::shared_ptr<Study> createStudy(const std::string& name) override {
        // Counted before the name is checked, so a refused request shows as well. Requests for a
        // definition are not counted.
        ++asked;
        if (!offers(name)) return nullptr;
        auto study = std::make_shared<RecordingStudy>();
        made.push_back(study);
        return study;
    }
    std::vector<std::string> getImplementedStudyNames() override { return studies_; }
    std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string&) override { return nullptr; }
    std::shared_ptr<StudyDefinition> getStudyDefinition(const std::string& name) override {
        if (!offers(name)) return nullptr;
        auto d = createStudyDefinition();
        // The library's name goes in front, so a test can read from the definition which library
        // made it.
        d->name(name_ + ":" + name);
        return d;
    }
    void initialise(const std::shared_ptr<StudyLibraryManager>& owner, int32_t h) override {
        handle = h;
        manager = owner;
    }
    bool setStudyDefaultParameters(const std::string& name, const std::shared_ptr<knobbox::Parameters>&) override {
        ++asked;
        return offers(name);
    }
    void terminate() override { ++terminated; }

    // Registration gives handles from 0 up, and -1 in an error report means no library, so -99
    // shows that initialise was never called.
    int32_t handle = -99;
    int asked = 0;
    int terminated = 0;
    // A strong reference: the library keeps its registry alive even after the thread has moved on
    // to a new one.
    std::shared_ptr<StudyLibraryManager> manager;
    std::vector<std::shared_ptr<Study>> made;

private:
    bool offers(const std::string& name) const {
        return std::find(studies_.begin(), studies_.end(), name) != studies_.end();
    }
    std::string name_;
    std::vector<std::string> studies_;
};

const char* const kAdd = "Indicore25.StudyLibraryManager::Add";

class StudyLibraryManagerTest : public testing::FrameworkTest {
protected:
    // Both offer EMA, so order or name must decide between them; SMA and RSI belong to one library
    // each.
    std::shared_ptr<FakeLibrary> first = std::make_shared<FakeLibrary>("First", std::vector<std::string>{"EMA", "SMA"});
    std::shared_ptr<FakeLibrary> second =
        std::make_shared<FakeLibrary>("Second", std::vector<std::string>{"EMA", "RSI"});
};

TEST_F(StudyLibraryManagerTest, TheEmptyLibraryNameMeansTheFirstLibraryThatAnswers) {
    AddStudyLibrary(first);
    AddStudyLibrary(second);
    auto registry = StudyLibraryManager::current();
    auto ema = registry->createStudy("EMA", "");
    ASSERT_EQ(first->made.size(), 1u);
    EXPECT_EQ(ema, first->made[0]);
    EXPECT_EQ(second->asked, 0);
    registry->createStudy("EMA", "Second");
    EXPECT_EQ(second->made.size(), 1u);
    // An unknown library name gives null and no error, and the search does not fall back on the
    // others.
    EXPECT_EQ(registry->createStudy("EMA", "Third"), nullptr);
    // The first answers nothing for RSI, so the second is asked.
    EXPECT_NE(registry->createStudy("RSI", ""), nullptr);
    EXPECT_EQ(second->made.size(), 2u);
    // With a name, only that library is asked, whatever it answers.
    first->asked = second->asked = 0;
    EXPECT_EQ(registry->createStudy("RSI", "First"), nullptr);
    EXPECT_EQ(second->asked, 0);
    EXPECT_EQ(getStudyDefinition("EMA")->name(), "First:EMA");
    EXPECT_EQ(getStudyDefinition("EMA", "Second")->name(), "Second:EMA");
    EXPECT_EQ(getStudyDefinition("MACD"), nullptr);
    // The empty name works here as it does for creating: the first library answers false for RSI,
    // so the second is asked and accepts. Naming the first leaves its false as the result.
    EXPECT_TRUE(setStudyDefaultParameters("RSI", "", nullptr));
    EXPECT_FALSE(setStudyDefaultParameters("RSI", "First", nullptr));
}

TEST_F(StudyLibraryManagerTest, HandlesAreNeverReused) {
    AddStudyLibrary(first);
    EXPECT_EQ(first->handle, 0);
    EXPECT_EQ(first->manager, StudyLibraryManager::current());
    RemoveStudyLibrary(first);
    EXPECT_EQ(first->terminated, 1);
    EXPECT_EQ(StudyLibraryManager::current()->createStudy("EMA", ""), nullptr);
    // The same object comes back after removal and gets 1, not its old 0. A late report under the
    // old handle therefore cannot be taken for one from the new registration.
    AddStudyLibrary(first);
    EXPECT_EQ(first->handle, 1);
    RemoveStudyLibrary(nullptr);
    RemoveStudyLibrary(second); // not registered: nothing happens
    EXPECT_EQ(second->terminated, 0);
}

TEST_F(StudyLibraryManagerTest, DuplicatesAreRefused) {
    AddStudyLibrary(first);
    // The object itself is compared here; the next check compares names, so a different library
    // under a name already in use is refused too.
    expectError([&] { AddStudyLibrary(first); }, platform::errors::InvalidArgument, kAdd,
                "This StudyLibrary object has already been added");
    expectError([&] { AddStudyLibrary(second, "First"); }, platform::errors::InvalidArgument, kAdd,
                "A StudyLibrary with this name has already been added");
    EXPECT_EQ(second->name(), "First"); // the name was set before the check
    EXPECT_EQ(second->handle, -99);
    RemoveStudyLibrary(first);
    EXPECT_NO_THROW(AddStudyLibrary(second));
    // The second library still carries the name First from the refused attempt, which is free
    // again once the first is removed. Its handle is 1, so the two refused attempts used up no
    // handles.
    EXPECT_EQ(second->handle, 1);
}

TEST_F(StudyLibraryManagerTest, AvailableStudiesInRegistrationOrder) {
    // Added in reverse so that the list can show its order: by registration, and within a library
    // by the order it gives its own names, not alphabetical across the whole.
    AddStudyLibrary(second);
    AddStudyLibrary(first, "Renamed");
    EXPECT_EQ(first->name(), "Renamed");
    auto list = availableStudies();
    std::vector<std::string> seen;
    for (const auto& e : list)
        seen.push_back(e.StudyLibrary + "/" + e.name);
    EXPECT_EQ(seen, (std::vector<std::string>{"Second/EMA", "Second/RSI", "Renamed/EMA", "Renamed/SMA"}));
    // The registry lists and finds a library by the name it was registered under.
    first->name("Later");
    EXPECT_EQ(availableStudies().back().StudyLibrary, "Renamed");
    EXPECT_NE(StudyLibraryManager::current()->createStudy("SMA", "Renamed"), nullptr);
    RemoveAllStudyLibraries();
    EXPECT_EQ(first->terminated, 1);
    EXPECT_EQ(second->terminated, 1);
    EXPECT_TRUE(availableStudies().empty());
}

TEST_F(StudyLibraryManagerTest, LibraryErrorsAreRaisedAsEvents) {
    AddStudyLibrary(first);
    auto registry = StudyLibraryManager::current();
    std::vector<velmora::ErrorEvent> errors, fatals;
    auto c1 = registry->StudyLibraryError.connect([&](velmora::ErrorEvent& ev) { errors.push_back(ev); });
    auto c2 = registry->FatalStudyLibraryError.connect([&](velmora::ErrorEvent& ev) { fatals.push_back(ev); });
    // Handle 0 belongs to the first library, which becomes the event's source. Handle -1 is
    // allowed and gives an event without a source.
    registry->errorInLibrary(7, "bad input", 0);
    registry->errorInLibrary(8, "no library", -1);
    // A fatal report also names where it happened, and the event's message joins the two, with the
    // place in brackets after the text.
    registry->fatalErrorInLibrary(9, "First.EMA:notify", "broken", 0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].source, first);
    EXPECT_EQ(errors[0].errorCode, 7);
    EXPECT_EQ(errors[0].errorMessage, "bad input");
    EXPECT_EQ(errors[1].source, nullptr);
    ASSERT_EQ(fatals.size(), 1u);
    EXPECT_EQ(fatals[0].errorMessage, "broken (First.EMA:notify)");
    // Only handle 0 has been given out, so 5 and 1 are both out of range. The error is raised
    // before any event, which is why the count of errors stays at 2.
    expectError([&] { registry->errorInLibrary(1, "x", 5); }, platform::vberr::SubscriptOutOfRange,
                "Indicore25.StudyLibraryManager::errorInLibrary");
    expectError([&] { registry->fatalErrorInLibrary(1, "s", "x", 1); }, platform::vberr::SubscriptOutOfRange,
                "Indicore25.StudyLibraryManager::fatalErrorInLibrary");
    EXPECT_EQ(errors.size(), 2u);
}

// A library whose answers fail, to show that a failure ends the search.
class FailingLibrary : public FakeLibrary {
public:
    FailingLibrary() : FakeLibrary("Failing", {"EMA"}) {}
    std::shared_ptr<Study> createStudy(const std::string&) override {
        throw platform::Error(platform::errors::InvalidArgument, "Failing::createStudy", "cannot create");
    }
};

// An exception differs from a null answer: null moves the search on, while an exception ends it
// and reaches the caller unchanged. The second library offers EMA too, so a search that carried on
// would have hidden the failure.
TEST_F(StudyLibraryManagerTest, AFailingAnswerReachesTheCallerAndLaterLibrariesAreNotAsked) {
    AddStudyLibrary(std::make_shared<FailingLibrary>());
    AddStudyLibrary(second);
    expectError([&] { StudyLibraryManager::current()->createStudy("EMA", ""); }, platform::errors::InvalidArgument,
                "Failing::createStudy", "cannot create");
    EXPECT_EQ(second->asked, 0);
}

TEST_F(StudyLibraryManagerTest, ALibraryThatOutlivesItsRegistryStillReportsSafely) {
    AddStudyLibrary(first);
    AddStudyLibrary(second);
    StudyLibraryManager::reset(); // the libraries keep the old registry
    auto old = second->manager;
    ASSERT_NE(old, StudyLibraryManager::current());
    std::vector<velmora::ErrorEvent> errors;
    auto c = old->StudyLibraryError.connect([&](velmora::ErrorEvent& ev) { errors.push_back(ev); });
    // The handle is still within the old registry's range, so the report raises an event and not a
    // range error, but there is no longer a library to name as its source.
    old->errorInLibrary(3, "late", second->handle);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].source, nullptr); // its row is empty now
    EXPECT_EQ(old->createStudy("EMA", ""), nullptr);
    EXPECT_EQ(second->asked, 0);
    // Drops the libraries' own references, so that they no longer keep the old registry alive.
    first->manager.reset();
    second->manager.reset();
}

TEST_F(StudyLibraryManagerTest, GlobalNamesAndFactories) {
    EXPECT_EQ(DefaultStudyValueName(), "$DEFAULT");
    EXPECT_EQ(MovingAverageStudyValueName(), "MA");
    StudyLibraryFactories::registerFactory(
        "Test.StudyLibrary", [] { return std::make_shared<FakeLibrary>("Made", std::vector<std::string>{"X"}); });
    EXPECT_EQ(StudyLibraryFactories::create("unknown.id"), nullptr);
    // Factory identifiers are found whatever their case, and an unknown one gives null. Creating a
    // library does not register it, so AddStudyLibrary is still needed before its studies are
    // listed.
    auto made = StudyLibraryFactories::create("test.studylibrary");
    ASSERT_NE(made, nullptr);
    AddStudyLibrary(made);
    EXPECT_EQ(availableStudies().at(0).StudyLibrary, "Made");
    StudyLibraryFactories::unregisterFactory("Test.StudyLibrary");
    EXPECT_EQ(StudyLibraryFactories::create("Test.StudyLibrary"), nullptr);
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// The study table and the library registry are per-thread services: the one reset of the thread's
// services gives the thread fresh ones.
TEST(StudyRegistriesTest, TheThreadsServiceResetGivesFreshTableAndRegistry) {
    // There is no fixture here, so the test clears the thread's services itself, at the start and
    // again at the end.
    testsupport::resetThreadState();
    StudyTableEntry row;
    row.studyID = "x";
    StudyTable::current()->add(row);
    // Weak pointers watch the old objects without keeping them alive. With shared pointers the two
    // would live on through the reset and the expiry checks could not succeed.
    std::weak_ptr<StudyLibraryManager> registry = StudyLibraryManager::current();
    std::weak_ptr<StudyTable> table = StudyTable::current();
    testsupport::resetThreadState();
    EXPECT_TRUE(registry.expired());
    EXPECT_TRUE(table.expired());
    // Asking for the current table after the reset makes a new one, and the row added earlier must
    // not be in it.
    EXPECT_EQ(StudyTable::current()->count(), 0);
    testsupport::resetThreadState();
}

} // namespace
} // namespace indicore
