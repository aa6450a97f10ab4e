/*
 * Checks that a study point returns the coordinates it was given, and that the line and text
 * builders keep changing the one object they have handed out. The tests hold on to the object from
 * the first call and read later changes through it.
 */
#include "studies/framework/StudyLineBuilder.h"
#include "studies/framework/StudyPoint.h"
#include "studies/framework/StudyTextBuilder.h"

#include <gtest/gtest.h>

namespace indicore {
namespace {

TEST(StudyValuesTest, PointKeepsItsCoordinatesExactly) {
    auto p = CreateStudyPoint(45000.5, 1.5);
    // Both numbers are exact in binary, so plain equality needs no tolerance.
    EXPECT_EQ(p->x(), 45000.5);
    EXPECT_EQ(p->y(), 1.5);
}

TEST(StudyValuesTest, LineBuilderChangesItsOneLineInPlace) {
    StudyLineBuilder builder;
    auto line = builder.StudyLine();
    EXPECT_EQ(builder.StudyLine(), line);
    EXPECT_EQ(line->point1(), nullptr);
    EXPECT_EQ(line->point2(), nullptr);
    auto a = CreateStudyPoint(1, 10);
    auto b = CreateStudyPoint(2, 20);
    auto c = CreateStudyPoint(3, 30);
    builder.point1(a);
    // The second call replaces a, so the line must show b.
    builder.point1(b);
    EXPECT_EQ(line->point1(), b);
    builder.point2(c); // after the line was handed out
    EXPECT_EQ(line->point2(), c);
}

TEST(StudyValuesTest, TextBuilderKeepsTheCallersPoint) {
    StudyTextBuilder builder;
    auto text = builder.StudyText();
    EXPECT_EQ(builder.StudyText(), text);
    EXPECT_EQ(text->position(), nullptr);
    EXPECT_EQ(text->text(), "");
    auto p = CreateStudyPoint(5, 6);
    builder.position(p);
    builder.text("swing high");
    EXPECT_EQ(text->position(), p);
    EXPECT_EQ(text->text(), "swing high");
}

} // namespace
} // namespace indicore
