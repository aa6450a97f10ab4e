// Random trees of studies and listeners, built twice from one seed: once of the moving sum on StudyBase,
// whose values take the routes the lists and the publisher set up, and once of the same sum on the
// foundation alone, whose values go the general way, name by name. Listeners add studies and listeners
// and take listeners off while a value is being delivered. Every listener of the two trees must hear
// the same records, bit for bit, in the same order.
#include "studies/framework/StudyManager.h"

#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyValueListener.h"
#include "studies/framework/tests/FoundationStudyLibrary.h"
#include "studies/framework/tests/StudyTestSupport.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace indicore {
namespace {

using testing::periods;

// What a listener hears of one value; the source as its place among its tree's studies.
struct Heard {
    int listener;
    int source;
    std::string valueName;
    int kind;
    uint64_t value;
    uint64_t timestamp;
    int32_t barNumber;
    uint64_t barStartTime;
    bool operator==(const Heard&) const = default;
};

// One change of a tree, made by the n-th call of a changing listener.
struct Change {
    enum Kind { AddListener, RemoveListener, AddStudy, Nothing } kind = Nothing;
    int target = 0; // a study, or (RemoveListener) a listener, as an index taken modulo the count
    int valueName = 0;
    int periods = 1;
};

const char* const kNames[] = {"Sum", "Count", "$DEFAULT"};

class Tree;

class Listener : public StudyValueListener {
public:
    Listener(Tree& tree, int id, bool changes) : tree_(tree), id_(id), changes_(changes) {}
    void notify(StudyValueEvent& ev) override;

private:
    Tree& tree_;
    int id_;
    bool changes_;
};

class Tree {
public:
    Tree(const std::string& studyName, uint32_t seed, const std::vector<Change>& changes)
        : studyName_(studyName), changes_(changes) {
        auto source = manager_->addSource("ES");
        trade_ = manager_->addInput(source, "Trade", "", InputTypeReal, true, 0.25);
        std::mt19937 random(seed);
        const int studies = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < studies; ++i) {
            const int parent = static_cast<int>(random() % static_cast<uint32_t>(i + 1)) - 1;
            const int name = static_cast<int>(random() % 2);
            auto study = parent < 0 ? manager_->addStudy(studyName_, source, {"Trade"}, periods(1 + i % 4), "", 8)
                                    : manager_->addStudy(studyName_, studies_[static_cast<size_t>(parent)],
                                                         {kNames[name]}, periods(1 + i % 4), "", 8);
            manager_->startStudy(study, 0);
            studies_.push_back(study);
        }
        const int listeners = static_cast<int>(random() % 6);
        for (int i = 0; i < listeners; ++i)
            listen(static_cast<int>(random() % static_cast<uint32_t>(studies)), static_cast<int>(random() % 3),
                   random() % 3 == 0);
    }

    void feed(double value, platform::Date t) { manager_->notifyInput(trade_, platform::Variant(value), t); }
    const std::vector<Heard>& heard() const { return heard_; }

    void hear(int listener, const StudyValueEvent& ev) {
        int source = -1;
        for (size_t i = 0; i < studies_.size(); ++i)
            if (ev.source.get() == static_cast<platform::Object*>(studies_[i].get())) source = static_cast<int>(i);
        const double number = ev.value.isEmpty() ? 0.0 : platform::CDbl(ev.value);
        heard_.push_back(Heard{listener, source, ev.valueName, static_cast<int>(ev.value.VarType()),
                               std::bit_cast<uint64_t>(number), std::bit_cast<uint64_t>(ev.timestamp), ev.barNumber,
                               std::bit_cast<uint64_t>(ev.barStartTime)});
    }
    void change() {
        const Change& c = changes_[calls_++ % changes_.size()];
        switch (c.kind) {
        case Change::AddListener:
            listen(c.target % static_cast<int>(studies_.size()), c.valueName, false);
            break;
        case Change::RemoveListener:
            if (!listeners_.empty()) {
                const auto& [study, listener] = listeners_[static_cast<size_t>(c.target) % listeners_.size()];
                studies_[static_cast<size_t>(study)]->removeStudyValueListener(listener);
            }
            break;
        case Change::AddStudy: {
            auto& parent = studies_[static_cast<size_t>(c.target) % studies_.size()];
            auto study = manager_->addStudy(studyName_, parent, {kNames[c.valueName % 2]}, periods(c.periods), "", 8);
            parent->addStudy(study, {kNames[c.valueName % 2]}, 0);
            studies_.push_back(study);
            break;
        }
        case Change::Nothing:
            break;
        }
    }

private:
    void listen(int study, int name, bool changes) {
        auto listener = std::make_shared<Listener>(*this, static_cast<int>(listeners_.size()), changes);
        studies_[static_cast<size_t>(study)]->addStudyValueListener(listener, kNames[name], 0);
        listeners_.emplace_back(study, listener);
    }

    std::string studyName_;
    std::vector<Change> changes_;
    std::shared_ptr<StudyManager> manager_ = createStudyManager();
    int32_t trade_ = -1;
    std::vector<std::shared_ptr<Study>> studies_;
    std::vector<std::tuple<int, std::shared_ptr<StudyValueListener>>> listeners_;
    std::vector<Heard> heard_;
    size_t calls_ = 0;
};

void Listener::notify(StudyValueEvent& ev) {
    tree_.hear(id_, ev);
    if (changes_) tree_.change();
}

class StudyTreeReferenceTest : public testing::FrameworkTest {
protected:
    StudyTreeReferenceTest() {
        AddStudyLibrary(std::make_shared<testing::TestStudyLibrary>());
        AddStudyLibrary(std::make_shared<testing::FoundationStudyLibrary>());
    }
};

TEST_F(StudyTreeReferenceTest, RoutedTreesHearWhatTheGeneralWayDelivers) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed * 7919u);
        std::vector<Change> changes(16);
        for (auto& c : changes) {
            // Most calls change nothing, so that routes get used between changes.
            const auto pick = random() % 12;
            c.kind = pick < 2   ? Change::AddListener
                     : pick < 4 ? Change::RemoveListener
                     : pick < 5 ? Change::AddStudy
                                : Change::Nothing;
            c.target = static_cast<int>(random() % 64);
            c.valueName = static_cast<int>(random() % 3);
            c.periods = 1 + static_cast<int>(random() % 4);
        }
        Tree routed("Moving Sum", seed, changes);
        Tree general("Foundation Sum", seed, changes);
        platform::Date t = 46024.4;
        for (int i = 0; i < 60; ++i) {
            // Quarters, with a few values that are no exact sum of them.
            const double value = 100 + (static_cast<int>(random() % 40) - 20) * 0.25 + (i % 7 == 0 ? 0.1 : 0.0);
            t += 1.0 / 86400;
            routed.feed(value, t);
            general.feed(value, t);
        }
        ASSERT_EQ(routed.heard().size(), general.heard().size()) << "seed " << seed;
        for (size_t i = 0; i < routed.heard().size(); ++i)
            ASSERT_EQ(routed.heard()[i], general.heard()[i]) << "seed " << seed << ", record " << i;
    }
}

} // namespace
} // namespace indicore
