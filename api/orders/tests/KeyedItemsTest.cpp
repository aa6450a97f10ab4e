#include "api/orders/CompactForms.h"
#include "api/orders/ExecutionId.h"
#include "platform/Error.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::KeyedItems;
using korvane::SharedText;
using testsupport::errorNumber;
using Items = KeyedItems<std::shared_ptr<int>>;

// The store against a plain list walked from the front: every item by position and by key in any
// letter case, and every removed key gone.
template <class Key>
void expectSameAs(const KeyedItems<std::shared_ptr<int>, Key>& items,
                  const std::vector<std::pair<std::string, int>>& model, const std::vector<std::string>& removed) {
    ASSERT_EQ(items.Count(), static_cast<int32_t>(model.size()));
    int32_t position = 0;
    for (const auto& [key, value] : model) {
        ++position;
        ASSERT_EQ(*items.Item(position), value) << position;
        if (key.empty()) continue;
        std::string upper = key;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
        ASSERT_EQ(*items.Item(upper), value) << key;
        ASSERT_EQ(items.find(key), &items.Item(position)) << key;
    }
    for (const std::string& key : removed)
        ASSERT_EQ(items.find(key), nullptr) << key;
    std::vector<int> walked;
    for (const auto& item : items)
        walked.push_back(*item);
    std::vector<int> expected;
    for (const auto& entry : model)
        expected.push_back(entry.second);
    EXPECT_EQ(walked, expected);
}

// Many keys, removed from the front, the back and the middle while others are added, through several
// growths of the index: the probing runs that removals cut must still lead to every key behind them.
template <class Key> void answersAsAPlainListThroughGrowthAndRemovals() {
    KeyedItems<std::shared_ptr<int>, Key> items;
    std::vector<std::pair<std::string, int>> model;
    std::vector<std::string> removed;
    auto add = [&](const std::string& key, int value) {
        items.Add(std::make_shared<int>(value), Key(key));
        model.emplace_back(key, value);
    };
    auto remove = [&](size_t at) {
        const std::string key = model[at].first;
        items.Remove(key);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        removed.push_back(key);
    };
    int next = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 90; ++i, ++next)
            add(next % 17 == 5 ? std::string() : "k" + std::to_string(next), next);
        // The front, a third and half way along, and the back; keyless items stay by position only.
        for (int part : {0, 3, 2, 1}) {
            size_t at = part == 0 ? 0 : part == 1 ? model.size() - 1 : model.size() / static_cast<size_t>(part);
            while (model[at].first.empty())
                at = (at + 1) % model.size();
            remove(at);
        }
        for (size_t at = 1; at < model.size(); at += 7)
            if (!model[at].first.empty()) remove(at);
        SCOPED_TRACE(round);
        expectSameAs(items, model, removed);
    }
    // A removed key may be given again, and lands at the end.
    add(removed.front(), -1);
    expectSameAs(items, model, {});
}

TEST(KeyedItems, AnswersAsAPlainListThroughGrowthAndRemovals) {
    answersAsAPlainListThroughGrowthAndRemovals<SharedText>();
}

// Keys held as characters in their block answer the same.
TEST(KeyedItems, KeysHeldAsCharactersAnswerTheSame) {
    answersAsAPlainListThroughGrowthAndRemovals<korvane::SharedChars>();
}

// So do executions' ids, whether held as text or as the two numbers of the simulated exchange's form.
TEST(KeyedItems, ExecutionIdsAnswerTheSame) {
    answersAsAPlainListThroughGrowthAndRemovals<korvane::ExecutionId>();
    KeyedItems<std::shared_ptr<int>, korvane::ExecutionId> items;
    std::vector<std::pair<std::string, int>> model;
    for (int i = 0; i < 300; ++i) {
        char text[24];
        std::snprintf(text, sizeof text, "%08X.%08X.01.01", static_cast<unsigned>(i % 7),
                      static_cast<unsigned>(i) * 2654435761u);
        const std::string key = i % 4 == 1 ? std::string(text) + "x" : std::string(text);
        items.Add(std::make_shared<int>(i), korvane::ExecutionId(key));
        model.emplace_back(key, i);
    }
    std::vector<std::string> removed;
    for (size_t at : {size_t(0), size_t(150), size_t(297), size_t(40)}) {
        items.Remove(model[at].first);
        removed.push_back(model[at].first);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    expectSameAs(items, model, removed);
}

TEST(KeyedItems, RefusesAsTheRuntimesCollectionDoesAndChangesNothing) {
    Items items;
    items.Add(std::make_shared<int>(1), SharedText("Abc"));
    items.Add(std::make_shared<int>(2), SharedText());
    EXPECT_EQ(errorNumber([&] { items.Add(std::make_shared<int>(3), SharedText("aBC")); }), 457);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(errorNumber([&] { items.Item("abd"); }), 5);
    EXPECT_EQ(errorNumber([&] { items.Item(""); }), 5); // a keyless item is not found under the empty key
    EXPECT_EQ(errorNumber([&] { items.Remove("x"); }), 5);
    EXPECT_EQ(errorNumber([&] { items.Remove(""); }), 5);
    for (int32_t position : {0, 3, -1})
        EXPECT_EQ(errorNumber([&] { items.Item(position); }), 9) << position;
    EXPECT_EQ(items.find(""), nullptr);
    EXPECT_EQ(*items.Item(2), 2);
    items.Remove("ABC");
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(*items.Item(1), 2);
}

// The removed item's destructor may look at its store: by then the store is whole again.
struct Probe {
    const KeyedItems<std::shared_ptr<Probe>>* store;
    int32_t* countSeen;
    ~Probe() {
        if (!store) return; // one that goes with the store itself
        *countSeen = store->Count();
        if (store->Count() > 0) *countSeen += 10 * static_cast<int32_t>(store->find("q") != nullptr);
    }
};

TEST(KeyedItems, ARemovedItemGoesOnlyOnceTheStoreIsConsistent) {
    KeyedItems<std::shared_ptr<Probe>> probes;
    int32_t seen = -1;
    probes.Add(std::make_shared<Probe>(Probe{&probes, &seen}), SharedText("p"));
    int32_t other = -1;
    probes.Add(std::make_shared<Probe>(Probe{nullptr, &other}), SharedText("q"));
    probes.Remove("p");
    EXPECT_EQ(seen, 11); // one item left, found under its key
    EXPECT_EQ(probes.Count(), 1);
}

// An item that keeps its key for the stores holding it, as orders, executions and plexes do: renamed
// while held, it keeps the name it was added under for them.
struct Named {
    int value;
    SharedText name;
    SharedText heldName; // once renamed while held
    bool held = false;
    void rename(const std::string& to) {
        if (held && heldName.empty()) heldName = name;
        name = SharedText(to);
    }
};
struct NamedKeys {
    static const SharedText& key(const std::shared_ptr<Named>& item) noexcept {
        return item->heldName.empty() ? item->name : item->heldName;
    }
    static bool holds(const std::shared_ptr<Named>& item, const SharedText& key) noexcept {
        return NamedKeys::key(item).sameAs(key);
    }
    static void keep(const std::shared_ptr<Named>& item) noexcept { item->held = true; }
};
using NamedItems = KeyedItems<std::shared_ptr<Named>, SharedText, NamedKeys>;

// Items reached through their own keys and items the store keeps a key for (an equal text in another
// block, or an item added again after it was renamed) side by side, through growth and removals: each is
// found under the key it was added with and only under that one, in every store that holds it.
TEST(KeyedItems, ItemsKeepingTheirKeysAnswerAsIfTheStoreKeptACopy) {
    NamedItems first;
    NamedItems second;
    std::vector<std::shared_ptr<Named>> items;
    std::vector<std::string> firstKeys; // by position in first
    for (int i = 0; i < 300; ++i) {
        const std::string name = i % 13 == 4 ? std::string() : "n" + std::to_string(i);
        auto item = std::make_shared<Named>(Named{i, SharedText(name), {}});
        // Every third under a copy of its name: the store cannot read that one through the item.
        first.Add(item, i % 3 == 1 ? SharedText(name) : item->name);
        items.push_back(item);
        firstKeys.push_back(name);
    }
    for (int i = 0; i < 300; i += 2)
        items[static_cast<size_t>(i)]->rename("renamed" + std::to_string(i));
    for (int i = 0; i < 300; i += 4) // added anew after the rename: under the new name there
        second.Add(items[static_cast<size_t>(i)], items[static_cast<size_t>(i)]->name);
    for (int at : {299, 150, 0, 77}) {
        first.Remove(firstKeys[static_cast<size_t>(at)]);
        firstKeys.erase(firstKeys.begin() + at);
    }

    ASSERT_EQ(first.Count(), 296);
    for (int32_t position = 1; position <= first.Count(); ++position) {
        const auto& item = first.Item(position);
        const std::string& key = firstKeys[static_cast<size_t>(position) - 1];
        if (key.empty()) continue;
        ASSERT_EQ(first.find(key), &first.Item(position)) << key;
        if (item->value % 2 == 0 && !item->name.empty()) {
            ASSERT_EQ(first.find("RENAMED" + std::to_string(item->value)), nullptr) << key;
        }
    }
    for (const char* removed : {"n299", "n150", "n0", "n78"})
        EXPECT_EQ(first.find(removed), nullptr) << removed;
    ASSERT_EQ(second.Count(), 75);
    for (int32_t position = 1; position <= second.Count(); ++position) {
        const auto& item = second.Item(position);
        EXPECT_EQ(second.find(item->name.str()), &second.Item(position)) << item->value;
        EXPECT_EQ(second.find("n" + std::to_string(item->value)), nullptr) << item->value;
    }
    // A key taken by an item that keeps it is a duplicate still, in any letter case.
    EXPECT_EQ(errorNumber([&] {
                  first.Add(std::make_shared<Named>(Named{-1, SharedText("N3"), {}}), SharedText("N3"));
              }),
              457);
}

} // namespace
