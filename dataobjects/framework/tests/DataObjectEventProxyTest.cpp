/*
 * Connects two subscribers to the five events of one proxy, calls each of its methods and compares
 * everything the subscribers saw, in order. They are called in the order they connected, so the
 * entry of a comes before that of b for each call.
 */
#include "dataobjects/framework/CDataObjectEventProxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The proxy remembers nothing: each call raises its event, to every subscriber, however often it comes.
TEST(DataObjectEventProxy, EveryCallRaisesItsEventToEverySubscriber) {
    auto proxy = scaffa::createDataObjectEventProxy();
    std::vector<std::string> seen;
    std::vector<platform::Connection> connections;
    for (const char* who : {"a", "b"}) {
        const std::string w = who;
        // The name is captured by value because w ends with each pass of the loop, while seen
        // outlives the calls and is captured by reference.
        connections.push_back(proxy->evDirty.connect([&seen, w] { seen.push_back(w + " dirty"); }));
        connections.push_back(proxy->evClean.connect([&seen, w] { seen.push_back(w + " clean"); }));
        connections.push_back(proxy->evDeleted.connect([&seen, w] { seen.push_back(w + " deleted"); }));
        connections.push_back(proxy->evInvalid.connect([&seen, w] { seen.push_back(w + " invalid"); }));
        connections.push_back(proxy->evValid.connect([&seen, w] { seen.push_back(w + " valid"); }));
    }
    proxy->dirty();
    // The repeated call must give a second pair of entries; a proxy that raised dirty only on a
    // change of state would lose it.
    proxy->dirty();
    proxy->valid();
    proxy->invalid();
    proxy->clean();
    proxy->deleted();
    EXPECT_THAT(seen, ::testing::ElementsAre("a dirty", "b dirty", "a dirty", "b dirty", "a valid", "b valid",
                                             "a invalid", "b invalid", "a clean", "b clean", "a deleted", "b deleted"));
}

} // namespace
