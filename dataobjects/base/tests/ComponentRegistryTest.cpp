// The component registry: only registered factories are made, prog ids match in any letter case, and a
// made object is reached through the interface it has or not at all.
#include "dataobjects/base/ComponentRegistry.h"

#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeComponents.h"

#include <gtest/gtest.h>

namespace {

TEST(ComponentRegistry, MakesOnlyRegisteredFactoriesInAnyCase) {
    testsupport::registerFakeComponents();
    EXPECT_TRUE(fundara::isComponentRegistered("fakecomp.MONEYMGR"));
    EXPECT_NE(fundara::createComponentAs<fundara::IMoneyManagement>("FAKECOMP.moneymgr"), nullptr);
    EXPECT_EQ(fundara::createComponentAs<fundara::IMoneyManagement>(testsupport::FakeStrategyProgId), nullptr)
        << "an object without the interface is none, not an error";
    EXPECT_NE(fundara::createComponentAs<fundara::IStrategyManagement>(testsupport::FakeStrategyProgId), nullptr);

    // A name that looks like a file or a library is just an unknown prog id.
    for (const char* name : {"Missing.Comp", "/usr/lib/libc.so.6", "../x.so"})
        testsupport::expectError([&] { (void)fundara::createComponent(name); }, 429,
                                 "Fundara.ComponentRegistry::createComponent",
                                 "Cannot create a component for prog id '" + std::string(name) + "'");

    fundara::registerComponent("Temp.Comp", [] { return std::shared_ptr<platform::Object>(); });
    // A factory that makes nothing.
    testsupport::expectError([] { (void)fundara::createComponent("temp.comp"); }, 429);
    fundara::unregisterComponent("TEMP.COMP");
    EXPECT_FALSE(fundara::isComponentRegistered("Temp.Comp"));
    fundara::unregisterComponent("Temp.Comp"); // nothing registered: nothing happens

    testsupport::expectError([] { fundara::registerComponent("", [] { return nullptr; }); }, 5);
    testsupport::expectError([] { fundara::registerComponent("A.B", {}); }, 5);
}

TEST(ComponentRegistry, AFactoryErrorReachesTheCaller) {
    fundara::registerComponent("Failing.Comp", []() -> std::shared_ptr<platform::Object> {
        throw platform::Error(77, "Failing.Comp", "cannot start");
    });
    testsupport::expectError([] { (void)fundara::createComponent("Failing.Comp"); }, 77, "Failing.Comp");
    fundara::unregisterComponent("Failing.Comp");
}

} // namespace
