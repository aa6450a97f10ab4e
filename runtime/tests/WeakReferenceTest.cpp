/*
 * Checks that a weak reference hands out its object while an owner is left, adds nothing to the
 * owner count by itself, and gives null once the object has gone or when there was none.
 */
#include "runtime/WeakReference.h"

#include <gtest/gtest.h>

using faintlink::createWeakReference;

namespace {

struct Owner : platform::Object {};

TEST(WeakReferenceTest, NoObjectGivesNoTarget) {
    EXPECT_EQ(createWeakReference(nullptr)->target(), nullptr);
}

TEST(WeakReferenceTest, DoesNotCountAndEachReadCountsOnce) {
    auto owner = std::make_shared<Owner>();
    auto first = createWeakReference(owner);
    auto second = createWeakReference(owner);
    EXPECT_EQ(owner.use_count(), 1);
    {
        // Each result of target() is an owner while it is held: the count goes from 1 to 2 to 3,
        // and back to 1 when a and b leave the block.
        auto a = first->target();
        EXPECT_EQ(owner.use_count(), 2);
        auto b = second->target();
        EXPECT_EQ(owner.use_count(), 3);
        EXPECT_EQ(a, owner);
        EXPECT_EQ(b, owner);
    }
    EXPECT_EQ(owner.use_count(), 1);
}

TEST(WeakReferenceTest, TargetGoneGivesNothing) {
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> watch = owner;
    auto reference = createWeakReference(owner);
    owner.reset();
    EXPECT_TRUE(watch.expired()); // freed although a weak reference remains
    EXPECT_EQ(reference->target(), nullptr);
}

} // namespace
