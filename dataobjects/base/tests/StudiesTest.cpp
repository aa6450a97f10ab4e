/*
 * Runs cStudies with fake studies that log their calls, so that both the receivers and their order
 * can be compared. Joining a study already causes calls to it, which is why tests about later
 * fan-outs clear the log after the adds. The fakes are steered through plain fields: their base
 * study, the value types they take, the bars they require and whether they fail.
 */
#include "dataobjects/base/cStudies.h"

#include "testing/ErrorAssertions.h"
#include "testing/fakes/CallLog.h"
#include "testing/fakes/FakeStudy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::FakeStudy;

class Studies : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::CallLog> log = testsupport::makeCallLog();
    std::shared_ptr<fundara::cStudies> studies = fundara::createStudies();

    std::shared_ptr<FakeStudy> study(const std::string& name) { return std::make_shared<FakeStudy>(name, log); }
};

TEST_F(Studies, AddJoinsTheBaseStudyUnlessNotBase) {
    auto underlying = study("underlying");
    auto base = study("base");
    auto derived = study("derived");
    derived->base = base;
    auto own = study("own");
    // Given a base so that add has something to pass over: with notBase set, "unused" must not
    // appear in the log.
    own->base = study("unused");
    studies->underlyingStudy(underlying);
    auto info = fundara::createInstrumentInfo();
    info->name("ES");

    studies->add(derived);
    studies->instrumentInfo(info);
    studies->add(own, true);
    // The doubled space in these lines is where the empty key stands. The base study joined before
    // a description was set, so it first logs "none" and then "ES" from the fan-out; the other
    // study joined later and gets "ES" straight from add.
    EXPECT_THAT(*log,
                ElementsAre("base underlyingStudy underlying", "base instrumentInfo  none", "base instrumentInfo  ES",
                            "own underlyingStudy underlying", "own instrumentInfo  ES"));

    log->clear();
    studies->startSession(1);
    studies->endSession(2);
    EXPECT_THAT(*log, ElementsAre("base startSession ", "own startSession ", "base endSession ", "own endSession "));
}

TEST_F(Studies, ValuesGoToTheStudiesOfTheirTypeAndDefaultValuesPerhapsTwice) {
    auto both = study("both");
    both->valueTypes = {"$default", "close"};
    auto defaultOnly = study("defaultOnly");
    defaultOnly->valueTypes = {"$default"};
    auto closeOnly = study("closeOnly");
    closeOnly->valueTypes = {"close"};
    // Takes no value type at all, so it must stay out of the log although it is in the list.
    auto neither = study("neither");
    for (const auto& s : {both, defaultOnly, closeOnly, neither})
        studies->add(s, true);
    studies->defaultValueType("close");
    log->clear();

    studies->notify(platform::Variant(10.5), "close", 3, 0);
    // The value goes study by study, not type by type: "both" gets its two calls in a row, once
    // for "$default" and once for "close", before "defaultOnly" gets its single one.
    EXPECT_THAT(*log, ElementsAre("both notify  10.5 close 3", "both notify  10.5 close 3",
                                  "defaultOnly notify  10.5 close 3", "closeOnly notify  10.5 close 3"));

    // The default type compares exactly; another type reaches only the studies that take it.
    log->clear();
    studies->notify(platform::Variant(11), "Close", 4, 0);
    EXPECT_THAT(*log, IsEmpty());
}

TEST_F(Studies, NumberOfBarsRequiredIsTheLargest) {
    EXPECT_EQ(studies->numberOfBarsRequired(), 0);
    // The largest number is in the middle, so a result taken from the first or the last study
    // would fail.
    for (int16_t bars : {int16_t{5}, int16_t{20}, int16_t{12}}) {
        auto s = study("s" + std::to_string(bars));
        s->barsRequired = bars;
        studies->add(s, true);
    }
    EXPECT_EQ(studies->numberOfBarsRequired(), 20);
}

TEST_F(Studies, AStudysErrorEndsTheFanOutAndReachesTheCaller) {
    auto failing = study("failing");
    failing->valueTypes = {"close"};
    failing->failOnNotify = true;
    auto after = study("after");
    after->valueTypes = {"close"};
    studies->add(failing, true);
    studies->add(after, true);
    log->clear();
    testsupport::expectError([&] { studies->notify(platform::Variant(1), "close", 1, 0); }, 4321);
    // The failing study logs its call before it raises, and "after", which takes the same type, is
    // missing because the error ended the loop.
    EXPECT_THAT(*log, ElementsAre("failing notify  1 close 1"));
}

// A study the list could not call back is refused before it joins, so it cannot break later fan-outs.
TEST_F(Studies, AStudyThatCannotBeCalledIsRefused) {
    struct NotAListener : fundara::IStudy {
        std::shared_ptr<knobbox::Parameters> parameters() const override { return nullptr; }
        void parameters(const std::shared_ptr<knobbox::Parameters>&) override {}
        bool isValuetype(const std::string&) const override { return true; }
        // A number no empty list could give: had the study joined despite the errors, the last
        // check would read 99 instead of 0.
        int16_t numberOfBarsRequired() const override { return 99; }
        void underlyingStudy(const std::shared_ptr<fundara::IStudy>&) override {}
        std::shared_ptr<fundara::IStudy> baseStudy() const override { return nullptr; }
        void addStudy(const std::shared_ptr<fundara::IStudy>&, bool) override {}
        void addListener(const std::shared_ptr<fundara::IListener>&, const std::string&) override {}
    };
    auto plain = std::make_shared<NotAListener>();
    // The two calls fail at different checks: with notBase the study itself is tried and is no
    // IListener, without it the null from baseStudy is caught first.
    testsupport::expectError([&] { studies->add(plain, true); }, platform::vberr::TypeMismatch);
    testsupport::expectError([&] { studies->add(plain); }, platform::vberr::ObjectNotSet);
    EXPECT_EQ(studies->numberOfBarsRequired(), 0);
}

} // namespace
