/*
 * Pins down how info listeners are kept, told and removed, first on the collection itself and then
 * through the root. Listeners are added for one value type or for all, and the key handed back by
 * add is what these tests use to remove them. Each listener writes its name, the type and the data
 * into a shared list, so a test compares both who was told and in what order.
 */
#include "api/core/InfoListeners.h"
#include "api/core/KorvaneAPI.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;

class Named : public InfoListener {
public:
    Named(std::string listenerName, std::shared_ptr<std::vector<std::string>> callList)
        : name(std::move(listenerName)), calls(std::move(callList)) {}
    void notify(const InfoEvent& ev) override {
        // The type is written as its number, so telling L1 of "x" as VTOrder gives "L1:11:x".
        calls->push_back(name + ":" + std::to_string(ev.valueType) + ":" + platform::CStr(ev.data));
    }
    std::string name;
    std::shared_ptr<std::vector<std::string>> calls;
};

TEST(InfoListeners, AllTypeListenersAreToldFirst) {
    auto calls = std::make_shared<std::vector<std::string>>();
    auto l1 = std::make_shared<Named>("L1", calls);
    auto l2 = std::make_shared<Named>("L2", calls);
    auto listeners = createInfoListeners();
    listeners->add(l2, VTOrder); // typed first, still told after the all-types one
    listeners->add(l1);
    EXPECT_EQ(listeners->Count(), 2);

    listeners->notify(platform::Variant("x"), VTOrder, nullptr);
    listeners->notify(platform::Variant("y"), VTLog, nullptr);
    // Type 11 reaches both, the all-types list first; type 1 reaches L1 alone, as L2 was added for
    // 11 only.
    EXPECT_EQ(*calls, (std::vector<std::string>{"L1:11:x", "L2:11:x", "L1:1:y"}));

    // Added twice, told twice; VTAll and the default are the same list.
    calls->clear();
    listeners->add(l1, VTAll);
    listeners->notify(platform::Variant("z"), VTDebug, nullptr);
    EXPECT_EQ(*calls, (std::vector<std::string>{"L1:3:z", "L1:3:z"}));
}

// What lets a caller skip building a text: it must answer yes whenever notify would call someone.
TEST(InfoListeners, TellWhetherATypeWouldReachAnyone) {
    auto calls = std::make_shared<std::vector<std::string>>();
    auto listeners = createInfoListeners();
    EXPECT_FALSE(listeners->hasListenersFor(VTOrder));
    const std::string typed = listeners->add(std::make_shared<Named>("T", calls), VTOrder);
    EXPECT_TRUE(listeners->hasListenersFor(VTOrder));
    EXPECT_FALSE(listeners->hasListenersFor(VTLog));
    const std::string all = listeners->add(std::make_shared<Named>("A", calls));
    EXPECT_TRUE(listeners->hasListenersFor(VTLog));
    listeners->remove(all);
    listeners->remove(typed);
    EXPECT_FALSE(listeners->hasListenersFor(VTOrder)) << "an emptied list reaches no one";
}

TEST(InfoListeners, KeysTellTypedListenersApart) {
    auto calls = std::make_shared<std::vector<std::string>>();
    auto l = std::make_shared<Named>("L", calls);
    auto listeners = createInfoListeners();
    const std::string typed = listeners->add(l, 11);
    EXPECT_EQ(listeners->mLastKeyAdded(), typed);
    // A typed key is the type in digits, a zero character, then the rest; the length is asserted
    // first because the next checks index into it. A key for all types has no zero character,
    // which tells the two apart.
    ASSERT_GE(typed.size(), 3u);
    EXPECT_EQ(typed.substr(0, 2), "11");
    EXPECT_EQ(typed[2], '\0');
    const std::string all = listeners->add(l);
    EXPECT_EQ(all.find('\0'), std::string::npos);
    EXPECT_EQ(listeners->mLastKeyAdded(), all);

    EXPECT_EQ(listeners->item(typed), l);
    listeners->remove(typed);
    EXPECT_EQ(listeners->Count(), 1);
    // The emptied typed list stays: a new listener of the type joins it.
    listeners->add(l, 11);
    EXPECT_EQ(listeners->Count(), 2);

    // The same listener has joined the same type again, yet the old key stays dead: the new
    // registration does not bring it back.
    expectError([&] { listeners->remove(typed); }, platform::vberr::InvalidProcedureCall);
    expectError([&] { listeners->item("nothing"); }, platform::vberr::InvalidProcedureCall);
    // The length 4 is given because a plain literal would end at the zero character. The key has
    // the typed form, but no listener was added for type 99.
    expectError([&] { listeners->item(std::string("99\0x", 4)); }, platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(listeners->Count(), 2);

    // Value types outside the enumeration are accepted.
    listeners->add(l, -5);
    listeners->notify(platform::Variant("odd"), -5, nullptr);
    EXPECT_EQ(calls->back(), "L:-5:odd");
}

TEST(InfoListeners, TheRootHandsOutRemovableKeys) {
    auto calls = std::make_shared<std::vector<std::string>>();
    auto root = createKorvaneAPI();
    const std::string key = root->addInfoListener(std::make_shared<Named>("L", calls), VTLog);
    root->notifyListeners(platform::libraryKey, platform::Variant("hello"), VTLog, root);
    root->RemoveListener(key);
    root->notifyListeners(platform::libraryKey, platform::Variant("again"), VTLog, root);
    EXPECT_EQ(*calls, std::vector<std::string>{"L:1:hello"});
    // A key works once: removing it again raises, just as "again" above reached no one.
    expectError([&] { root->RemoveListener(key); }, platform::vberr::InvalidProcedureCall);
}

} // namespace
