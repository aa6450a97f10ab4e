// Loading a bar-data file into the grid and the chart, and running a study over the grid's bars: the grid's
// layout and growth, what reaches the inputs, the value cells of each mode, the failure messages and what a
// failure leaves.
#include "FormFixture.h"

#include "platform/Format.h"
#include "vistrel/ModelRegion.h"

using namespace probetest;

namespace {

// Adds to the shared form fixture the set-up that the runs need: a study of the test library,
// chosen and with its values included. Loads and runs report a failure by adding to messages
// instead of throwing, so the tests look at messages after a step that has to succeed.
class LoadAndTestTest : public FormTest {
protected:
    // The study chosen from the test library, every value included.
    void chooseMarks() {
        // The library is set first because setting it drops the study chosen before; a choice made
        // earlier would be lost.
        setLibrary(TestLibProgId);
        choose("Marks");
        includeEveryValue();
    }
};

TEST_F(LoadAndTestTest, TheGridHasSixColumnsFiftyRowsAndStripes) {
    const auto& grid = form->TestDataGrid;
    EXPECT_EQ(grid.Cols(), 6);
    // The heading row counts among the fifty, so 49 bars fit before the grid has to grow.
    EXPECT_EQ(grid.Rows(), 50);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedCols(), 0);
    EXPECT_EQ(row(0), (std::vector<std::string>{"Timestamp", "Open", "High", "Low", "Close", "Volume"}));
    // 19 and 9 digit widths of 95 twips.
    EXPECT_EQ(grid.ColWidth(0), 1805);
    EXPECT_EQ(grid.ColAlignment(0), uicommon::GridAlignLeftCenter);
    for (int32_t c = 1; c < 6; ++c) {
        EXPECT_EQ(grid.ColWidth(c), 855);
        EXPECT_EQ(grid.ColAlignment(c), uicommon::GridAlignRightCenter);
    }
    // Both ends of the bar rows are sampled, an odd and an even row at each. Row 0 is left out,
    // being the heading: row 2 is even and takes 0xEEEEEE, row 49 is odd and takes 0xF8F8F8.
    for (const int32_t r : {1, 2, 48, 49})
        for (int32_t c = 0; c < 6; ++c)
            EXPECT_EQ(grid.cell(r, c).backColor, r % 2 == 0 ? 0xEEEEEEu : 0xF8F8F8u) << r << "," << c;
    EXPECT_EQ(grid.AllowUserResizing(), 3);
    EXPECT_EQ(grid.FillStyle(), uicommon::GridFillRepeat);
    EXPECT_EQ(grid.FocusRect(), 0);
    EXPECT_EQ(grid.HighLight(), 0);
}

TEST_F(LoadAndTestTest, FortyNineLinesFillTheGridAndAFiftiethGrowsIt) {
    chooseMarks();
    load("fortynine.kvd");
    // The assertion ends the test here if the load failed, and shows its message. messages.front()
    // is evaluated only on failure, so it is not called on an empty list.
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(form->TestDataGrid.Rows(), 50);
    EXPECT_EQ(row(1), (std::vector<std::string>{"2007-04-13 09:30:00", "1450", "1451", "1449.5", "1450.25", "10"}));
    // The bars are a minute apart from 09:30, so row 49 holds 09:30 plus 48 minutes.
    EXPECT_EQ(cell(49, 0), "2007-04-13 10:18:00");
    // A completed load fills the tick box; a failed one leaves its text as it was, as the failed
    // load further down shows.
    EXPECT_EQ(form->MinimumPriceTickText.Text(), "0.25000");
    EXPECT_TRUE(form->dataLoaded());
    EXPECT_TRUE(form->TestButton.Enabled());
    EXPECT_EQ(pointer, (std::vector<bool>{true, false}));
    form->TestButton_Click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(cell(49, 6), "1451.75");
    EXPECT_EQ(form->TestDataGrid.Rows(), 50);

    load("fifty.kvd");
    EXPECT_EQ(form->TestDataGrid.Rows(), 75);
    EXPECT_EQ(cell(50, 0), "2007-04-13 10:19:00");
    // The 24 rows added beyond the data stay blank. A run ends at the first empty time cell, so
    // text left over here would be taken for a bar.
    EXPECT_EQ(cell(51, 0), "");
    // Rows 50 and 74 are the first and the last of those added; growing the grid has to give them
    // the stripes too.
    for (const int32_t r : {50, 74})
        EXPECT_EQ(form->TestDataGrid.cell(r, 3).backColor, r % 2 == 0 ? 0xEEEEEEu : 0xF8F8F8u) << r;
}

TEST_F(LoadAndTestTest, ALoadNotifiesFourPricesPerLineAndTheRunningTotalWhereThereIsAVolume) {
    const auto prices = listenToInput("Price");
    load("volumes.kvd");
    ASSERT_TRUE(messages.empty()) << messages.front();
    // Four lines at four prices each give 16 values, so index 4 is the open of the second bar.
    EXPECT_EQ(prices->values.size(), 16u);
    EXPECT_EQ(prices->values[4], 1450.5);
    const auto volumes = listenToInput("Total volume");
    // The load before ended at a total of 13. This one starts at 10, not 23, so the running total
    // begins again from zero with a load.
    load("volumes.kvd");
    // 10, 3, then 0 (once, unchanged); the empty field none.
    EXPECT_EQ(volumes->values, (std::vector<double>{10, 13, 13}));
    // A zero volume and a missing one stay distinct in the grid, as "0" and as an empty cell.
    EXPECT_EQ(cell(3, 5), "0");
    EXPECT_EQ(cell(4, 5), "");
}

// The first three prices of a bar each get a quarter of its volume, rounded down, and the last
// price gets the rest, so that the shares add up to the bar's volume. For 10 that is 10 / 4 = 2
// three times, then 10 - 6 = 4; for 3 it is 0 three times, then 3.
TEST_F(LoadAndTestTest, ATestRunSplitsEachBarsVolumeOverItsFourPrices) {
    chooseMarks();
    load("volumes.kvd");
    // Attached only after the load, so the totals that the load itself notifies are not in the
    // list.
    const auto volumes = listenToInput("Total volume");
    form->TestButton_Click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    // 10 rises 2, 2, 2, 4; 3 rises 0, 0, 0, 3; 0 and an empty volume give none.
    EXPECT_EQ(volumes->values, (std::vector<double>{2, 4, 6, 10, 10, 10, 10, 13}));
}

TEST_F(LoadAndTestTest, TheValueCellsFollowEachValuesMode) {
    chooseMarks();
    load("volumes.kvd");
    form->TestButton_Click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    // The study's five values follow the six bar columns, starting at column 6.
    EXPECT_EQ(form->TestDataGrid.Cols(), 11);
    EXPECT_EQ(row(0), (std::vector<std::string>{"Timestamp", "Open", "High", "Low", "Close", "Volume", "Level", "Note",
                                                "Span", "Label", "Gap"}));
    // Strings in letter widths, left; the others in digit widths, right.
    EXPECT_EQ(form->TestDataGrid.ColWidth(7), 2340);
    EXPECT_EQ(form->TestDataGrid.ColAlignment(7), uicommon::GridAlignLeftCenter);
    // Twenty digit widths of 95 twips make 1900.
    EXPECT_EQ(form->TestDataGrid.ColWidth(6), 1900);
    EXPECT_EQ(form->TestDataGrid.ColAlignment(8), uicommon::GridAlignRightCenter);
    // Level is the bar's close, 1450.75. Span shows its two points, each as time and price, and
    // Label its one point followed by the text in quotes. A value with nothing to show leaves its
    // cell empty.
    EXPECT_EQ(row(2),
              (std::vector<std::string>{"2007-04-13 09:31:00", "1450.5", "1451", "1450", "1450.75", "3", "1450.75", "",
                                        "(2007-04-13 09:30:00,1450)-(2007-04-13 09:31:00,1450.75)",
                                        "(2007-04-13 09:31:00,1450.75),\"at 1450.75\"", ""}));
    EXPECT_EQ(form->TestDataGrid.cell(2, 9).backColor, 0xEEEEEEu);
    // The file has four bars, so row 5 gets no value.
    EXPECT_EQ(cell(5, 6), "");

    // A second run over the same grid gives the same values; a load drops the value columns and the study.
    const auto first = row(4);
    form->TestButton_Click();
    EXPECT_EQ(row(4), first);
    EXPECT_TRUE(form->testedStudy());
    load("volumes.kvd");
    EXPECT_EQ(form->TestDataGrid.Cols(), 6);
    EXPECT_FALSE(form->testedStudy());
    // What remains is the source's configuration and the bar study's; the third, that of the
    // tested study, is gone.
    EXPECT_EQ(form->chartManager()->StudyConfigurations()->count(), 2);
}

TEST_F(LoadAndTestTest, AStudyOnTheSourceChosenBeforeALoadIsTestedOnTheLoadsData) {
    chooseMarks();
    // The configurer offers the source of the environment the choice built; the load builds another.
    const auto chosenSource = form->sourceStudy();
    load("volumes.kvd");
    // If the load had kept the old source, the checks below would prove nothing, so the test stops
    // here in that case.
    ASSERT_NE(form->sourceStudy(), chosenSource);
    form->TestButton_Click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    const auto configurations = form->chartManager()->StudyConfigurations();
    ASSERT_EQ(configurations->count(), 3);
    EXPECT_EQ(configurations->item(3)->study(), form->testedStudy());
    // The choice was made against the earlier source, so the run has to put the current one in its
    // place. A study left on the old source would not see the bars fed to the new one.
    EXPECT_EQ(configurations->item(3)->underlyingStudy(), form->sourceStudy());
    EXPECT_EQ(cell(1, 6), "1450.5");
    EXPECT_EQ(cell(4, 6), "1451.25");
}

TEST_F(LoadAndTestTest, TheRunStopsAtTheFirstEmptyTimeCell) {
    chooseMarks();
    load("volumes.kvd");
    // Only the time is cleared; the rest of row 3 and the whole of row 4 stay. The run ends at row
    // 3 without a message and does not skip ahead to row 4.
    form->TestDataGrid.TextMatrix(3, 0, "");
    form->TestButton_Click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(cell(2, 6), "1450.75");
    EXPECT_EQ(cell(3, 6), "");
    EXPECT_EQ(cell(4, 6), "");
}

TEST_F(LoadAndTestTest, AFailedLoadKeepsTheRowsSoFarAndLeavesTestDisabled) {
    chooseMarks();
    form->MinimumPriceTickText.Text("0.5");
    load("badprice.kvd");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can't load data file: " + data + "/badprice.kvd\r\nError 13: Type mismatch");
    // The lines before the bad one stay in the grid. The bad line, the third, leaves not even its
    // time, so no half-filled row can be taken for a bar.
    EXPECT_EQ(cell(2, 4), "1450.75");
    EXPECT_EQ(cell(3, 0), "");
    EXPECT_FALSE(form->dataLoaded());
    EXPECT_FALSE(form->TestButton.Enabled());
    EXPECT_EQ(form->MinimumPriceTickText.Text(), "0.5");
    // The failure has to leave drawing and redrawing on and the pointer off; a suspension left
    // open would keep the chart from being drawn again.
    EXPECT_FALSE(model().suspendDrawing());
    EXPECT_TRUE(form->TestDataGrid.Redraw());
    EXPECT_EQ(pointer, (std::vector<bool>{true, false}));

    struct Case {
        const char* file;
        const char* error;
    };
    // A missing file and an overflow give a message of the same form as the bad price: the path, a
    // line break, then the error's number and text.
    const Case cases[] = {{"none.kvd", "Error 53: File not found"}, {"volumetotal.kvd", "Error 6: Overflow"}};
    for (const auto& c : cases) {
        messages.clear();
        load(c.file);
        ASSERT_EQ(messages.size(), 1u) << c.file;
        EXPECT_EQ(messages[0], "Can't load data file: " + data + "/" + c.file + "\r\n" + c.error);
        EXPECT_FALSE(model().suspendDrawing()) << c.file;
    }
    messages.clear();
    // The study chosen at the top outlasts the three failed loads, so one good load is enough to
    // enable Test again.
    load("volumes.kvd");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form->TestButton.Enabled());
}

TEST_F(LoadAndTestTest, AFailedRunNamesItsStepAndLeavesNoSuspensionOpen) {
    setLibrary(TestLibProgId);
    choose("Silent");
    includeEveryValue();
    load("volumes.kvd");
    form->TestButton_Click();
    ASSERT_EQ(messages.size(), 1u);
    // The number is 0x80040402 read as a signed 32-bit integer. The message names the step by
    // value and bar, and ends with the source of the error.
    EXPECT_EQ(messages[0], "Error -2147220478 when getting value for Never for bar 1: 0 out of bounds: "
                           "Indicore25.StudyValueCache::refToIndex");
    EXPECT_FALSE(model().suspendDrawing());
    // The load before the run switched the pointer as well, so only the last entry is looked at.
    EXPECT_EQ(pointer.back(), false);
    // The window stays usable: another study, and the run succeeds.
    choose("Marks");
    messages.clear();
    form->TestButton_Click();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(LoadAndTestTest, AFailedHandlerNamesItsStepAndTheWindowStaysUsable) {
    // Data are loaded first, so that below Test is disabled for want of a study alone.
    load("volumes.kvd");
    setLibrary(TestLibProgId);
    struct Case {
        const char* study;
        const char* otherLibrary;
        std::string message;
    };
    const Case cases[] = {
        {"Marks", "x.y",
         "Error 429 when adding study libraries: Can't create the study library x.y: "
         "Probebench.StudyTestForm::addStudyLibraries"},
        {"Bare", nullptr,
         "Error -2147220478 when initialising the study configurer: DefaultConfiguration and DefaultParameters "
         "cannot both be Nothing: KorvaneUI.StudyConfigurer::initialise"},
    };
    for (const auto& c : cases) {
        messages.clear();
        // Adding the entry does not create its library. That happens when the choice registers the
        // libraries, so the one message comes from choose.
        if (c.otherLibrary) {
            form->LibToAddText.Text(c.otherLibrary);
            form->AddLibButton_Click();
        }
        choose(c.study);
        ASSERT_EQ(messages.size(), 1u) << c.study;
        EXPECT_EQ(messages[0], c.message);
        EXPECT_FALSE(form->studyChosen());
        EXPECT_FALSE(form->TestButton.Enabled());
        // Adding an entry selects it, so this removes the bad one. Left in the list, it would make
        // the next choice fail as well.
        if (c.otherLibrary) form->RemoveLibButton_Click();
    }
    messages.clear();
    choose("Marks");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form->TestButton.Enabled());

    // The window's own start: a second load of the form finds the common library registered already.
    form->Form_Load();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error -2147220478 when adding study libraries: A StudyLibrary with this name has already "
                           "been added: Indicore25.StudyLibraryManager::Add");
}

TEST_F(LoadAndTestTest, TestIsEnabledOnceAStudyIsChosenAndDataLoadedInEitherOrder) {
    setLibrary(TestLibProgId);
    choose("Marks");
    EXPECT_TRUE(form->studyChosen());
    EXPECT_FALSE(form->TestButton.Enabled());
    load("volumes.kvd");
    EXPECT_TRUE(form->TestButton.Enabled());
    // Setting a library again, even the same one, drops the choice but keeps the data, so this
    // time the study comes second.
    setLibrary(TestLibProgId);
    EXPECT_FALSE(form->TestButton.Enabled());
    EXPECT_TRUE(form->dataLoaded());
    choose("Marks");
    EXPECT_TRUE(form->TestButton.Enabled());
}

} // namespace
