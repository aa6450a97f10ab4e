// The harness's study environment: the libraries it registers and in which order, the study manager's
// source and inputs, the bar study's configuration and the chart's layout, as recorded on the chart.
#include "FormFixture.h"

#include "charting/StudyValueConfiguration.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/InputStudy.h"
#include "vistrel/ModelRegion.h"

#include <algorithm>

using namespace probetest;

namespace {

// Looks at the environment the form builds through the chart model, the calls that the test
// libraries record and the shared library registry. The form's building methods, called directly,
// throw platform::Error when they fail, whereas a load turns the error into a message.
class StudyEnvironmentTest : public FormTest {
protected:
    // A missing region gives a text of its own, so that it cannot pass for the empty title
    // expected before a load.
    std::string priceTitle() {
        for (const auto& r : model().regions())
            if (r->name() == "$price") return r->title();
        return "<no region>";
    }
};

// The order decides which library supplies a study: where two have a study of the same name, the
// one registered first is used, so the common library wins over the one under test.
TEST_F(StudyEnvironmentTest, LibrariesAreRegisteredCommonThenOthersThenTheOneUnderTest) {
    setLibrary(TestLibProgId);
    form->LibToAddText.Text(OtherLibProgId);
    form->AddLibButton_Click();
    // Emptied so that the calls checked below come from addStudyLibraries alone.
    libraryCalls().clear();
    form->addStudyLibraries();
    // Handles count on in the registry: the common library took the one before these.
    ASSERT_EQ(libraryCalls().size(), 2u);
    // The handle is the text after the last space: a call ending in "initialise 7" gives 7, and
    // the library registered next must then have 8.
    const auto handle = std::stoi(libraryCalls()[0].substr(libraryCalls()[0].rfind(' ') + 1));
    EXPECT_EQ(libraryCalls(), (std::vector<std::string>{"Other studies initialise " + std::to_string(handle),
                                                        "Probe studies initialise " + std::to_string(handle + 1)}));
    const auto studies = indicore::availableStudies();
    ASSERT_FALSE(studies.empty());
    // The studies are listed in the order in which their libraries were registered, so the two
    // ends of the list show which library came first and which last.
    EXPECT_EQ(studies.front().StudyLibrary, indicata::createStudyLib()->name());
    EXPECT_EQ(studies.back().StudyLibrary, "Probe studies");
}

TEST_F(StudyEnvironmentTest, AStudyNamedInBothComesFromTheCommonLibrary) {
    setLibrary(TestLibProgId);
    choose("MACD");
    const auto common = indicata::createStudyLib();
    const auto definition = indicore::getStudyDefinition("MACD");
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->description(), common->getStudyDefinition("MACD")->description());
    // "none" is the fallback passed in; getting it back shows that the defaults hold no parameter
    // named Ours.
    EXPECT_EQ(indicore::getStudyDefaultParameters("MACD")->getParameterValue("Ours", "none"), "none");
    EXPECT_EQ(form->StudyConfigurer1.studyConfiguration()->name(), "MACD");
    libraryCalls().clear();
    load("volumes.kvd");
    form->TestButton_Click();
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(form->testedStudy());
    EXPECT_EQ(form->testedStudy()->StudyDefinition()->description(), common->getStudyDefinition("MACD")->description());
    // The library under test is still registered, so its log need not be empty; what it must not
    // hold is a request to create a study.
    for (const auto& call : libraryCalls())
        EXPECT_EQ(call.find("createStudy"), std::string::npos) << call;
}

TEST_F(StudyEnvironmentTest, TheCommonLibraryUnderTestIsNotRegisteredTwice) {
    setLibrary(indicata::StudyLibProgId);
    EXPECT_TRUE(messages.empty());
    form->addStudyLibraries();
    const auto studies = indicore::availableStudies();
    // Seventeen is the count of the common library alone. A second registration would not double
    // it but be refused, because the name is taken.
    EXPECT_EQ(studies.size(), 17u);
    // Only the new common library object is registered, not the one made from the identifier.
    EXPECT_THROW(indicore::AddStudyLibrary(form->studyLibrary()), platform::Error);
    // With the registry emptied the same object is accepted, which shows that it was refused for
    // its name and not for anything about the object.
    indicore::RemoveAllStudyLibraries();
    EXPECT_NO_THROW(indicore::AddStudyLibrary(form->studyLibrary()));
}

// The identifier is not tried when it is added to the list, only when the libraries are
// registered. The exception then leaves addStudyLibraries midway and does not undo what was
// registered before.
TEST_F(StudyEnvironmentTest, AnEntryThatGivesNoLibraryStopsTheRegistration) {
    form->LibToAddText.Text("x.y");
    form->AddLibButton_Click();
    try {
        form->addStudyLibraries();
        // FAIL returns from the test, so it is reached only if nothing was thrown. The catch is
        // written out because the number and the description are checked, not just the type.
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 429);
        EXPECT_EQ(e.description(), "Can't create the study library x.y");
    }
    // The common library, registered before it, stays.
    EXPECT_EQ(indicore::availableStudies().size(), 17u);
}

TEST_F(StudyEnvironmentTest, ALibraryNameRegisteredTwiceIsRefusedAndTheEarlierOnesStay) {
    // The list takes the same identifier twice; the clash comes up only at registration, where
    // library names have to be unique.
    for (const char* id : {TestLibProgId, TestLibProgId}) {
        form->LibToAddText.Text(id);
        form->AddLibButton_Click();
    }
    EXPECT_EQ(form->SpList.ListCount(), 2);
    try {
        form->addStudyLibraries();
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::errors::InvalidArgument);
        // The number is -2147220478 as a signed value; adding 2 to the power of 32 gives
        // 2147746818, which is 0x80040402.
        EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80040402u);
        EXPECT_EQ(e.description(), "A StudyLibrary with this name has already been added");
    }
    // 17 studies come from the common library and 4 from the first copy of the test library; the
    // second copy adds none.
    EXPECT_EQ(indicore::availableStudies().size(), 17u + 4u);
    // Through a load, the failure is the load's message.
    load("volumes.kvd");
    ASSERT_EQ(messages.size(), 1u);
    // A load reports the number and the description without the error's source, unlike the
    // messages of a failed choice or run, which end with it.
    EXPECT_EQ(messages[0], "Can't load data file: " + data +
                               "/volumes.kvd\r\nError -2147220478: A StudyLibrary with "
                               "this name has already been added");
    EXPECT_FALSE(form->dataLoaded());
}

TEST_F(StudyEnvironmentTest, TheSourceIsNamedAfterTheFileAndTheInputsAreZeroAndOne) {
    // Until a file is loaded, the environment has a general source name, no price title and no bar
    // period.
    EXPECT_EQ(form->sourceStudy()->instanceName(), "Test data");
    EXPECT_EQ(priceTitle(), "");
    EXPECT_EQ(model().barLength(), 0);
    EXPECT_EQ(model().barTimeUnits(), 0);
    load("volumes.kvd");
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(form->sourceStudy()->instanceName(), data + "/volumes.kvd");
    EXPECT_EQ(priceTitle(), data + "/volumes.kvd");
    EXPECT_EQ(model().barLength(), 1);
    EXPECT_EQ(model().barTimeUnits(), 2);
    // The first pass sees the environment from the load, the second the one built at the end of
    // the first. The handles are 0 and 1 both times, so a rebuild numbers its inputs afresh
    // instead of adding to the earlier ones.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(form->priceInputHandle(), 0);
        EXPECT_EQ(form->volumeInputHandle(), 1);
        const auto price = form->studyManager()->getInputDescriptor(0);
        EXPECT_EQ(price.inputName, "Price");
        EXPECT_EQ(price.description, "Price");
        EXPECT_EQ(price.inputType, indicore::InputTypeReal);
        EXPECT_TRUE(price.isDefault);
        const auto volume = form->studyManager()->getInputDescriptor(1);
        EXPECT_EQ(volume.inputName, "Total volume");
        EXPECT_EQ(volume.description, "Volume");
        EXPECT_EQ(volume.inputType, indicore::InputTypeInteger);
        EXPECT_FALSE(volume.isDefault);
        form->initialiseStudies();
    }
    // The configured studies offered as base studies: the source's and the bar study's.
    ASSERT_EQ(form->configuredStudies()->count(), 2);
    // The collection counts from 1, and the source comes before the bar study that is built on it.
    EXPECT_EQ(form->configuredStudies()->item(1)->study(), form->sourceStudy());
    EXPECT_EQ(form->configuredStudies()->item(2)->study(), form->barStudy());
}

TEST_F(StudyEnvironmentTest, TheChartIsClearedAndLaidOutUnderOneSuspension) {
    load("volumes.kvd");
    // Discards the calls recorded during the load, so that the next take returns only those of
    // initialiseStudies.
    take();
    form->initialiseStudies();
    const auto calls = take();
    const auto first = std::find(calls.begin(), calls.end(), "suspendDrawing True");
    // The search starts at first. If no suspension was opened, last is the end as well, and the
    // assertion below stops the test before last + 1 is formed.
    const auto last = std::find(first, calls.end(), "suspendDrawing False");
    ASSERT_NE(last, calls.end());
    const std::string path = data + "/volumes.kvd";
    // The order matters: the chart is cleared before the regions are added, and a region is added
    // before its properties are set. The price title still has the path, so a rebuild without a
    // load keeps the name of the loaded file.
    EXPECT_EQ(
        std::vector<std::string>(first, last + 1),
        (std::vector<std::string>{
            "suspendDrawing True", "clearChart", "chartBackColor 16777215", "showHorizontalScrollBar True",
            "setBarPeriod 1 2", "addChartRegion 100 25 none $price", "$price.gridlineSpacingY 2",
            "$price.hasGridText True", "$price.setTitle " + path + " 16711680 none", "addChartRegion 20 0 none $volume",
            "$volume.gridlineSpacingY 0.8", "$volume.minimumHeight 10", "$volume.integerYScale True",
            "$volume.hasGridText True", "$volume.setTitle Volume 16711680 none", "suspendDrawing False"}));
    // No chart call comes before the suspension, so the clearing and the layout both happen with
    // drawing held back.
    EXPECT_EQ(first, calls.begin());
    EXPECT_FALSE(model().suspendDrawing());
    ASSERT_EQ(model().regions().size(), 2u);
    EXPECT_EQ(model().regions()[0]->name(), "$price");
}

// The study takes both inputs and gives two values, one for each region. The region names have to
// match those that initialiseStudies lays out, or the values would have no region to be drawn in.
TEST_F(StudyEnvironmentTest, TheBarStudyBuildsOneMinuteCandlesAndAVolumeHistogram) {
    const auto config = form->createBarStudyConfiguration();
    EXPECT_EQ(config->name(), "Constant time bars");
    EXPECT_EQ(config->chartRegionName(), "$price");
    EXPECT_EQ(config->inputValueNames(), (std::vector<std::string>{"Price", "Total volume"}));
    EXPECT_EQ(config->StudyLibraryName(), "");
    // Parameter values are held as text, so the length is "1" and not a number.
    EXPECT_EQ(config->parameters()->getParameterValue("Bar length"), "1");
    EXPECT_EQ(config->parameters()->getParameterValue("Time units"), "Minutes");
    ASSERT_EQ(config->StudyValueConfigurations()->count(), 2);

    const auto bar = config->StudyValueConfigurations()->item(1);
    EXPECT_EQ(bar->valueName(), "Bar");
    EXPECT_EQ(bar->chartRegionName(), "$price");
    EXPECT_TRUE(bar->includeInChart());
    EXPECT_EQ(bar->layer(), 200);
    const auto& bs = *bar->barStyle();
    EXPECT_EQ(bs.barThickness(), 2);
    // 0.6 has no exact binary form, so the widths are compared within a few units of float
    // precision.
    EXPECT_FLOAT_EQ(bs.barWidth(), 0.6F);
    EXPECT_EQ(bs.displayMode(), vistrel::BarDisplayModeCandlestick);
    EXPECT_EQ(bs.downColor(), 0x043FC2);
    EXPECT_TRUE(bs.solidUpBody());
    EXPECT_EQ(bs.tailThickness(), 1);
    EXPECT_EQ(bs.upColor(), 0x1D9311);
    EXPECT_EQ(bs.outlineThickness(), 1);

    const auto volume = config->StudyValueConfigurations()->item(2);
    EXPECT_EQ(volume->valueName(), "Volume");
    EXPECT_EQ(volume->chartRegionName(), "$volume");
    EXPECT_TRUE(volume->includeInChart());
    EXPECT_EQ(volume->layer(), 245);
    const auto& vs = *volume->dataPointStyle();
    EXPECT_EQ(vs.displayMode(), vistrel::DataPointDisplayModeHistogram);
    EXPECT_EQ(vs.downColor(), 0x0000FF);
    EXPECT_EQ(vs.upColor(), 0x00FF00);
    EXPECT_FLOAT_EQ(vs.histogramBarWidth(), 0.7F);
    EXPECT_TRUE(vs.includeInAutoscale());
    EXPECT_EQ(vs.lineThickness(), 1);
    // Each configuration gets styles of its own from the chart's defaults.
    EXPECT_NE(form->createBarStudyConfiguration()->StudyValueConfigurations()->item(1)->barStyle(), bar->barStyle());
}

TEST_F(StudyEnvironmentTest, ATickBoxThatIsNoNumberStopsAtTheInputs) {
    // The text is put into the model directly, so the key filter does not see it; the error comes
    // when initialiseStudies reads the box as a number.
    form->MinimumPriceTickText.Text("abc");
    try {
        form->initialiseStudies();
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_EQ(e.description(), "Type mismatch");
    }
    // The managers and the source are made before the tick box is read, so they exist after the
    // failure. A finished environment holds two configurations, the source's and the bar study's,
    // against none here.
    ASSERT_TRUE(form->studyManager());
    ASSERT_TRUE(form->chartManager());
    ASSERT_TRUE(form->sourceStudy());
    // No input was added, so no input region either.
    EXPECT_EQ(form->chartManager()->StudyConfigurations()->count(), 0);
}

} // namespace
