#include "testing/fakes/FakeEntityFormAdaptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The editing controllers' tests read the form's calls from this log and steer it through instructions.
TEST(FakeEntityFormAdaptor, RecordsCallsInOrderAndAnswersTheInstructionsGiven) {
    auto form = std::make_shared<testsupport::FakeEntityFormAdaptor>();
    const std::shared_ptr<scaffa::IEntityFormAdaptor> asForm = form;
    asForm->disableSave();
    asForm->objectSelected(nullptr);
    form->instructions = 7;
    EXPECT_EQ(asForm->changedObjectInstructions(), 7);
    asForm->selectObject(nullptr);
    EXPECT_THAT(*form->log, ::testing::ElementsAre("disableSave", "objectSelected none", "changedObjectInstructions",
                                                   "selectObject 0"));
}

} // namespace
