/*
 * Runs a window that tests a study library on a file of bars and shows the study's values in a
 * chart and a grid. Loading a file fills the grid, choosing a library and a study fills the
 * configurer, and the test then replays the bars from the grid, not from the file. Loading,
 * choosing a study and testing each rebuild the study environment through initialiseStudies, after
 * addStudyLibraries has registered the libraries it looks up. step_ holds the action in progress,
 * so that a failure message can name it.
 */
#include "programs/probebench/StudyTestForm.h"

#include "charting/StudyValueConfiguration.h"
#include "platform/Format.h"
#include "platform/Variant.h"
#include "programs/probebench/BarData.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bar.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyLibraryFactories.h"
#include "studies/framework/StudyLine.h"
#include "studies/framework/StudyPoint.h"
#include "studies/framework/StudyText.h"
#include "studies/framework/StudyValueDefinition.h"
#include "studies/framework/StudyValueDefinitions.h"

#include <cmath>
#include <limits>
#include <utility>

namespace probebench {

namespace {

constexpr const char* kSource = "Probebench.StudyTestForm";
constexpr int32_t CantCreateObject = 429;
// The average character width comes from measuring these samples. They hold 30 and 11 characters,
// the divisors in Form_Load, so a change here needs one there.
constexpr const char* Letters = "ABCDEFGH IJKLMNOP QRST UVWX YZ";
constexpr const char* Digits = ".0123456789";

// A running total of volume stays a whole number of 32 bits.
int32_t addVolume(int64_t& total, int64_t amount) {
    // The sum is made in 64 bits, so it can't wrap round before the range check; a total past
    // 2147483647 raises Overflow instead of turning negative.
    total += amount;
    if (total > std::numeric_limits<int32_t>::max() || total < std::numeric_limits<int32_t>::min())
        platform::raiseRuntimeError(platform::vberr::Overflow);
    return static_cast<int32_t>(total);
}

std::string numberText(double value) {
    return platform::CStr(value);
}

// A point that isn't set gives a lone comma, which keeps the two-part shape: a line with no second
// point ends in "-(,)".
std::string pointText(const std::shared_ptr<indicore::StudyPoint>& p) {
    if (!p) return ",";
    return platform::GeneralDate(p->x()) + "," + numberText(p->y());
}

} // namespace

// The source goes last and is left out when empty. A library that can't be created reads "Error
// 429 when adding study libraries: Can't create the study library ...", followed by the source.
std::string stepFailureText(const platform::Error& e, const std::string& step) {
    std::string text = "Error " + std::to_string(e.number()) + " when " + step + ": " + e.description();
    if (!e.source().empty()) text += ": " + e.source();
    return text;
}

// Sets the texts and the starting state and connects the events, but builds no study environment.
// That waits for Form_Load, where a failure is caught and shown to the user.
StudyTestForm::StudyTestForm(std::shared_ptr<vistrel::ChartController> chart, FormServices& services,
                             const uicommon::TextMeasurer& measurer,
                             std::shared_ptr<indicataui::ConfigurerServices> configurerServices)
    : TestDataGrid(InitialGridRows, DataColumns), StudyConfigurer1(std::move(configurerServices)),
      chart_(std::move(chart)), services_(services), measurer_(measurer) {
    TestButton.Text("Test");
    TestButton.ToolTipText("Test the study");
    TestButton.Enabled(false);
    SSTab1.AddTab("&Test data and results");
    SSTab1.AddTab("Study setup");
    SSTab1.AddTab("&Chart");
    Label4.Text("Test data file");
    TestDataFilenameText.ToolTipText("The file that contains the test data");
    FindFileButton.Text("...");
    FindFileButton.ToolTipText("Click to browse for the test data file");
    Label13.Text("Minimum price tick");
    MinimumPriceTickText.Text("0.0");
    Label3.Text("Program id for Study Library under test");
    StudyLibraryClassNameText.ToolTipText("Enter your service provider's program id in the form project.class");
    SetStudyLibraryButton.Text("Set");
    SetStudyLibraryButton.ToolTipText("Click to load your service provider");
    SetStudyLibraryButton.Enabled(false);
    Label2.Text("Study to test");
    StudiesCombo.ToolTipText("Select the study to test");
    StudiesCombo.Enabled(false);
    Label1.Text("Other study libraries to include");
    LibToAddText.ToolTipText("Enter the program id of any other studies service provider your service provider needs");
    AddLibButton.Text("Add");
    AddLibButton.ToolTipText("Add this service provider to the list");
    AddLibButton.Enabled(false);
    SpList.ToolTipText("Lists all studies service providers you need (except the built-in studies service provider)");
    RemoveLibButton.Text("Remove");
    RemoveLibButton.ToolTipText("Remove the selected service provider from the list");
    RemoveLibButton.Enabled(false);
    Label19.Text("Configure the study - selected output values will appear both on the chart and in the grid");

    // Changed passes a set of flags, so the handler is run only when the text flag is among them.
    const auto onText = [this](uicommon::TextFieldModel& field, void (StudyTestForm::*handler)()) {
        connections_.push_back(field.Changed.connect([this, handler](int32_t what) {
            if (what & uicommon::FieldChangeText) (this->*handler)();
        }));
    };
    onText(LibToAddText, &StudyTestForm::LibToAddText_Change);
    onText(StudyLibraryClassNameText, &StudyTestForm::StudyLibraryClassNameText_Change);
    connections_.push_back(StudiesCombo.Click.connect([this] { StudiesCombo_Click(); }));
    connections_.push_back(SpList.Click.connect([this] { SpList_Click(); }));
}

StudyTestForm::~StudyTestForm() {
    // The handlers hold a plain pointer to this form, so they are disconnected before the chart
    // manager is finished. No manager exists if Form_Load didn't get that far.
    connections_.clear();
    if (mChartManager) mChartManager->finish();
}

void StudyTestForm::reportStepFailure(const platform::Error& e) {
    services_.showMessage(stepFailureText(e, step_));
}

// ---- the window

void StudyTestForm::Form_Load() {
    caption_ = WindowCaption;
    // The widths have to be known before setupDataGrid, because setGridColumn multiplies by them.
    mLetterWidth = static_cast<float>(measurer_.textWidth(Letters)) / 30.0F;
    mDigitWidth = static_cast<float>(measurer_.textWidth(Digits)) / 11.0F;
    setupDataGrid();
    try {
        step_ = "adding study libraries";
        // A library must be registered before initialiseStudies, which looks up "Constant time
        // bars" and raises if no library offers it.
        indicore::AddStudyLibrary(indicata::createStudyLib());
        step_ = "creating the study environment";
        initialiseStudies();
    } catch (const platform::Error& e) {
        reportStepFailure(e);
    }
}

void StudyTestForm::LibToAddText_Change() {
    AddLibButton.Enabled(!LibToAddText.Text().empty());
}

void StudyTestForm::AddLibButton_Click() {
    // The program id isn't checked here. One that names no library goes into the list and raises
    // 429 later, in addStudyLibraries.
    SpList.AddItem(LibToAddText.Text());
    SpList.ListIndex(SpList.ListCount() - 1);
    SpList_Click();
    // Emptying the text runs LibToAddText_Change, which disables the Add button until something is
    // typed again.
    LibToAddText.Text("");
}

void StudyTestForm::SpList_Click() {
    RemoveLibButton.Enabled(SpList.ListIndex() >= 0);
}

void StudyTestForm::RemoveLibButton_Click() {
    if (SpList.ListIndex() >= 0) SpList.RemoveItem(SpList.ListIndex());
    RemoveLibButton.Enabled(false);
}

void StudyTestForm::StudyLibraryClassNameText_Change() {
    SetStudyLibraryButton.Enabled(!StudyLibraryClassNameText.Text().empty());
}

// What came from the previous library is cleared before the new one is looked up, so a wrong
// program id leaves no earlier study that could still be tested. The value columns of the last
// test go too.
void StudyTestForm::SetStudyLibraryButton_Click() {
    StudiesCombo.Clear();
    StudyConfigurer1.clear();
    mStudyDefinition = nullptr;
    mStudyChosen = false;
    TestButton.Enabled(false);
    TestDataGrid.Cols(DataColumns);
    testedStudy_ = nullptr;

    const std::string progId = StudyLibraryClassNameText.Text();
    if (progId.empty()) {
        StudiesCombo.Enabled(false);
        return;
    }
    // Only a factory compiled into the program and registered under the identifier: never a path.
    mStudyLibrary = indicore::StudyLibraryFactories::create(progId);
    if (!mStudyLibrary) {
        StudiesCombo.Enabled(false);
        services_.showMessage(progId + " is not a valid Study Library");
        return;
    }
    try {
        step_ = "adding study libraries";
        // For listing the names, the library under test is registered alone. The built-in one and
        // those in the list come back through addStudyLibraries when a study is chosen.
        indicore::RemoveAllStudyLibraries();
        indicore::AddStudyLibrary(mStudyLibrary);
        StudiesCombo.Enabled(true);
        for (const auto& name : mStudyLibrary->getImplementedStudyNames())
            StudiesCombo.AddItem(name);
    } catch (const platform::Error& e) {
        reportStepFailure(e);
    }
}

// The order matters: the definition and the default parameters are looked up by name, so the
// libraries must be registered first, and the configurer offers the studies of the environment, so
// that must be new as well. A failure at one of these steps leaves the study unchosen.
void StudyTestForm::StudiesCombo_Click() {
    const std::string studyName = StudiesCombo.Text();
    try {
        step_ = "adding study libraries";
        addStudyLibraries();
        step_ = "creating the study environment";
        initialiseStudies();
        testedStudy_ = nullptr;
        step_ = "initialising the study configurer";
        mDefaultParameters = indicore::getStudyDefaultParameters(studyName);
        mStudyDefinition = indicore::getStudyDefinition(studyName);
        initialiseConfigurer(nullptr);
        mStudyChosen = true;
    } catch (const platform::Error& e) {
        // A study half set up is not tested.
        mStudyChosen = false;
        reportStepFailure(e);
    }
    setTestEnabled();
}

// Call this after initialiseStudies, which replaces mConfiguredStudies. A null config means a
// fresh study that starts from its default parameters; TestButton_Click passes the tested config
// so that the user's settings stay.
void StudyTestForm::initialiseConfigurer(const std::shared_ptr<plotkit::StudyConfiguration>& config) {
    std::vector<std::string> regions{PriceRegionName, VolumeRegionName};
    StudyConfigurer1.initialise(chart_, mStudyDefinition, "", regions, mConfiguredStudies, config, mDefaultParameters);
}

void StudyTestForm::FindFileButton_Click() {
    const auto path = services_.chooseFile(FileDialogTitle, FileDialogFilter);
    // No path means the dialog was cancelled; the loaded data and the file name stay as they were.
    if (!path) return;
    TestDataFilenameText.Text(*path);
    loadData();
}

void StudyTestForm::MinimumPriceTickText_KeyPress(int32_t& keyAscii) const {
    // Enter (13) and Backspace (8) add no character, so they pass unchecked.
    if (keyAscii == 13 || keyAscii == 8) return;
    if (keyAscii <= 0 || keyAscii > 255) {
        keyAscii = 0;
        return;
    }
    // The key is tried at the end of the text, wherever the caret is. After "0.2" a "5" gives
    // "0.25" and is kept; an "x" gives no number, and setting keyAscii to 0 drops the key.
    const std::string text = MinimumPriceTickText.Text() + static_cast<char>(keyAscii);
    if (!platform::IsNumeric(platform::Variant(text))) keyAscii = 0;
}

// ---- the study environment

void StudyTestForm::addStudyLibraries() {
    // Starting from an empty set keeps repeated calls from registering a library twice. The order
    // is the built-in library, then those in the list, then the one under test.
    indicore::RemoveAllStudyLibraries();
    indicore::AddStudyLibrary(indicata::createStudyLib());
    for (const auto& entry : SpList.items()) {
        auto library = indicore::StudyLibraryFactories::create(entry.text);
        // The first unknown program id ends the call, with the libraries before it already
        // registered and the one under test not yet added.
        if (!library)
            throw platform::Error(CantCreateObject, std::string(kSource) + "::addStudyLibraries",
                                  "Can't create the study library " + entry.text);
        indicore::AddStudyLibrary(library);
    }
    // When the library under test is itself the built-in one, it was registered above and isn't
    // added again.
    if (mStudyLibrary && !std::dynamic_pointer_cast<indicata::StudyLib>(mStudyLibrary))
        indicore::AddStudyLibrary(mStudyLibrary);
}

// Builds a new environment from the bottom up: study manager, chart manager, chart regions,
// source, inputs, then the bar study. The regions come before the inputs and studies that refer to
// them by name. Both input handles are replaced, so a handle or study kept from before belongs to
// the old environment.
void StudyTestForm::initialiseStudies() {
    mConfiguredStudies = nullptr;
    mBarStudy = nullptr;
    mSourceStudy = nullptr;
    mStudyManager = indicore::createStudyManager();
    mChartManager = plotkit::createChartManager(mStudyManager, chart_);
    setupChart(*mChartManager);

    const std::string& file = TestDataFilenameText.Text();
    mSourceStudy = mStudyManager->addSource(file.empty() ? "Test data" : file);

    // Text that isn't a number raises here, and the callers catch it. loadData writes the tick it
    // finds after this has run, so that tick takes effect with the next environment, such as the
    // one the test builds.
    const double tick = platform::CDbl(platform::Variant(MinimumPriceTickText.Text()));
    mPriceInputHandle = mStudyManager->addInput(mSourceStudy, "Price", "Price", indicore::InputTypeReal, true, tick);
    mChartManager->setInputRegion(mPriceInputHandle, PriceRegionName);
    mVolumeInputHandle =
        mStudyManager->addInput(mSourceStudy, "Total volume", "Volume", indicore::InputTypeInteger, false, 1.0);
    mChartManager->setInputRegion(mVolumeInputHandle, VolumeRegionName);

    auto config = createBarStudyConfiguration();
    config->underlyingStudy(mSourceStudy);
    mBarStudy = mChartManager->addStudy(config, false);
    mChartManager->startStudy(mBarStudy);

    // The configurer gets its own collection, filled once the bar study has been added, so that
    // study is offered as a basis too.
    mConfiguredStudies = std::make_shared<plotkit::StudyConfigurations>();
    for (const auto& configured : mChartManager->StudyConfigurations()->NewEnum())
        mConfiguredStudies->add(configured);
}

std::shared_ptr<plotkit::StudyConfiguration> StudyTestForm::createBarStudyConfiguration() const {
    const auto definition = indicore::getStudyDefinition("Constant time bars");
    if (!definition)
        throw platform::Error(platform::vberr::ObjectNotSet, std::string(kSource) + "::createBarStudyConfiguration",
                              "No study library offers Constant time bars");
    auto config = std::make_shared<plotkit::StudyConfiguration>();
    config->chartRegionName(PriceRegionName);
    // These are the names that initialiseStudies gives to addInput; a change in one place needs
    // the same change in the other.
    config->inputValueNames({"Price", "Total volume"});
    config->name(definition->name());
    auto params = knobbox::createParameters();
    params->setParameterValue("Bar length", "1");
    params->setParameterValue("Time units", "Minutes");
    config->parameters(params);

    // The study's output is split between two regions: its bars go to the price region as
    // candlesticks, its volume to the volume region as a histogram.
    auto bar = config->StudyValueConfigurations()->add("Bar");
    bar->chartRegionName(PriceRegionName);
    bar->includeInChart(true);
    bar->layer(200);
    auto barStyle = chart_->defaultBarStyle();
    barStyle->barThickness(2);
    barStyle->barWidth(0.6F);
    barStyle->displayMode(vistrel::BarDisplayModeCandlestick);
    barStyle->downColor(0x043FC2);
    barStyle->solidUpBody(true);
    barStyle->tailThickness(1);
    barStyle->upColor(0x1D9311);
    // A candle's body drawn with a frame of one pixel.
    barStyle->outlineThickness(1);
    bar->barStyle(barStyle);

    auto volume = config->StudyValueConfigurations()->add("Volume");
    volume->chartRegionName(VolumeRegionName);
    volume->includeInChart(true);
    auto volumeStyle = chart_->defaultDataPointStyle();
    volumeStyle->displayMode(vistrel::DataPointDisplayModeHistogram);
    volumeStyle->downColor(0x0000FF);
    volumeStyle->upColor(0x00FF00);
    volumeStyle->histogramBarWidth(0.7F);
    volumeStyle->includeInAutoscale(true);
    volumeStyle->lineThickness(1);
    volume->dataPointStyle(volumeStyle);
    return config;
}

void StudyTestForm::setupChart(plotkit::ChartManager& chartManager) const {
    const auto controller = chartManager.chartController();
    // Drawing is held back while the chart is emptied and set up, so the half-built states aren't
    // drawn. A failure in between leaves it suspended, which TestButton_Click allows for.
    controller->suspendDrawing(true);
    chartManager.clearChart();
    controller->chartBackColor(0xFFFFFF);
    // The pointer over the regions is the crosshair (1), the chart's own default: nothing to set.
    controller->showHorizontalScrollBar(true);
    // The period comes from inferBarPeriod, which loadData calls before initialiseStudies for this
    // reason. A file with fewer than two bars keeps the previous period.
    controller->setBarPeriod(mBarLength, mBarUnits);

    auto price = controller->addChartRegion(100.0, 25.0, nullptr, PriceRegionName);
    price->gridlineSpacingY(2.0);
    // The grid's values written inside the region too.
    price->hasGridText(true);
    price->setTitle(TestDataFilenameText.Text(), 0xFF0000, nullptr);

    auto volume = controller->addChartRegion(20.0, 0.0, nullptr, VolumeRegionName);
    volume->gridlineSpacingY(0.8);
    volume->minimumHeight(10.0);
    // Volumes are whole numbers: the scale and its grid keep to them.
    volume->integerYScale(true);
    volume->hasGridText(true);
    volume->setTitle("Volume", 0xFF0000, nullptr);
    controller->suspendDrawing(false);
}

// ---- the grid

void StudyTestForm::setupDataGrid() {
    auto& grid = TestDataGrid;
    grid.AllowUserResizing(3);
    grid.FillStyle(uicommon::GridFillRepeat);
    grid.FocusRect(0);
    grid.HighLight(0);
    // Going back to DataColumns removes the value columns that an earlier test added on the right.
    grid.Cols(DataColumns);
    grid.Rows(InitialGridRows);
    // Row 0 holds the headings, so bar i stands in row i, counted from 1. The loading, testing and
    // value code rely on this.
    grid.FixedRows(1);
    grid.FixedCols(0);
    // loadData writes and TestButton_Click reads these columns by number, 0 to 5, so their order
    // can't change here alone.
    setGridColumn(0, 19, "Timestamp", false, uicommon::GridAlignLeftCenter);
    setGridColumn(1, 9, "Open", false, uicommon::GridAlignRightCenter);
    setGridColumn(2, 9, "High", false, uicommon::GridAlignRightCenter);
    setGridColumn(3, 9, "Low", false, uicommon::GridAlignRightCenter);
    setGridColumn(4, 9, "Close", false, uicommon::GridAlignRightCenter);
    setGridColumn(5, 9, "Volume", false, uicommon::GridAlignRightCenter);
    stripeGrid(1);
}

// The width is given in characters and scaled by the average letter or digit width: 19 characters
// at 7 units are 133. The grid is widened when the column doesn't exist yet, which is how the
// value columns come about.
void StudyTestForm::setGridColumn(int32_t column, float widthInCharacters, const std::string& header, bool letters,
                                  int32_t alignment) {
    auto& grid = TestDataGrid;
    if (grid.Cols() < column + 1) grid.Cols(column + 1);
    grid.ColWidth(column,
                  static_cast<int32_t>(std::lround(widthInCharacters * (letters ? mLetterWidth : mDigitWidth))));
    grid.ColAlignment(column, alignment);
    grid.TextMatrix(0, column, header);
}

void StudyTestForm::stripeGrid(int32_t firstRow) {
    auto& grid = TestDataGrid;
    // The earlier setting is put back at the end, so a caller that has switched redrawing off
    // doesn't find it on again.
    const bool redraw = grid.Redraw();
    grid.Redraw(false);
    for (int32_t r = firstRow; r < grid.Rows(); ++r)
        for (int32_t c = 0; c < grid.Cols(); ++c)
            grid.CellBackColor(r, c, r % 2 == 0 ? EvenRowColor : OddRowColor);
    grid.Redraw(redraw);
}

// Gives each value that is included in the chart a column after the data columns. n counts only
// those values: if the first and third of three are included, they get DataColumns and DataColumns
// + 1. showStudyValues must skip the same values, or they would land under the wrong headings.
void StudyTestForm::setupStudyValueGrid(const plotkit::StudyConfiguration& config) {
    TestDataGrid.Cols(DataColumns);
    const auto definition = config.study()->StudyDefinition();
    int32_t n = 0;
    for (int32_t i = 1; i <= config.StudyValueConfigurations()->count(); ++i) {
        const auto valueConfig = config.StudyValueConfigurations()->item(i);
        if (!valueConfig->includeInChart()) continue;
        const auto valueDef = definition->StudyValueDefinitions()->Item(platform::Variant(valueConfig->valueName()));
        const bool isText = valueDef->valueType() == indicore::ValueTypeString;
        setGridColumn(DataColumns + n, 20, valueDef->name(), isText,
                      isText ? uicommon::GridAlignLeftCenter : uicommon::GridAlignRightCenter);
        ++n;
    }
}

// Writes the study's current values into the row of the bar just replayed, so it has to run before
// the next bar's inputs are notified.
void StudyTestForm::showStudyValues(const indicore::Study& study, const plotkit::StudyConfiguration& config,
                                    int32_t row) {
    const auto definition = study.StudyDefinition();
    int32_t n = 0;
    for (int32_t i = 1; i <= config.StudyValueConfigurations()->count(); ++i) {
        const auto valueConfig = config.StudyValueConfigurations()->item(i);
        if (!valueConfig->includeInChart()) continue;
        const std::string& name = valueConfig->valueName();
        const auto valueDef = definition->StudyValueDefinitions()->Item(platform::Variant(name));
        step_ = "getting value for " + name + " for bar " + std::to_string(row);
        const auto sv = study.getStudyValue(name, 0);
        const int32_t column = DataColumns + n;
        // A plain value has no object, and casting the null pointer gives null again. A line, bar
        // or text that the study hasn't produced therefore leaves its cell untouched.
        const auto object = sv.value.isObject() ? sv.value.objectValue() : nullptr;
        switch (valueDef->valueMode()) {
        // The value itself is the text here; the other modes take theirs from the object behind
        // it.
        case indicore::ValueModeNone:
            TestDataGrid.TextMatrix(row, column, platform::CStr(sv.value));
            break;
        case indicore::ValueModeLine:
            if (const auto line = std::dynamic_pointer_cast<indicore::StudyLine>(object))
                TestDataGrid.TextMatrix(row, column,
                                        "(" + pointText(line->point1()) + ")-(" + pointText(line->point2()) + ")");
            break;
        case indicore::ValueModeBar:
            if (const auto bar = std::dynamic_pointer_cast<indicore::Bar>(object))
                TestDataGrid.TextMatrix(row, column,
                                        numberText(bar->openValue()) + "," + numberText(bar->highValue()) + "," +
                                            numberText(bar->lowValue()) + "," + numberText(bar->closeValue()));
            break;
        case indicore::ValueModeText:
            if (const auto text = std::dynamic_pointer_cast<indicore::StudyText>(object))
                TestDataGrid.TextMatrix(row, column, "(" + pointText(text->position()) + "),\"" + text->text() + "\"");
            break;
        }
        ++n;
    }
}

// ---- loading and testing

void StudyTestForm::loadData() {
    // Set back to true as the last step of a successful load, so a file that fails halfway doesn't
    // count as loaded.
    mDataLoaded = false;
    TestButton.Enabled(false);
    services_.busyPointer(true);
    auto& grid = TestDataGrid;
    grid.Clear();
    // Clear wipes the headings as well, so the columns are set up again before the rows are
    // filled.
    setupDataGrid();
    grid.Redraw(false);
    testedStudy_ = nullptr;
    const std::string path = TestDataFilenameText.Text();
    try {
        addStudyLibraries();
        // Opens the file by itself for the first two bars. The loop below then reads it from the
        // start with its own BarFile, so those bars aren't lost.
        inferBarPeriod(path, mBarLength, mBarUnits);
        initialiseStudies();

        BarFile file(path);
        chart_->suspendDrawing(true);
        DataAnalyzer analyzer;
        int64_t sum = 0;
        int32_t i = 0;
        std::string line;
        while (file.nextDataLine(line)) {
            ++i;
            const BarLine bar = readBarLine(line);
            // A bar becomes four price inputs with the same time, in the order open, high, low,
            // close. The same prices go to the analyzer, which looks for the smallest step between
            // them.
            for (const double price : {bar.open, bar.high, bar.low, bar.close}) {
                mStudyManager->notifyInput(mPriceInputHandle, price, bar.time);
                analyzer.addDataValue(price);
            }
            // The input takes the running total, not the bar's own volume: bars of 100 and 50 send
            // 100 and then 150. A bar without a volume sends nothing and leaves its cell empty.
            if (bar.hasVolume) mChartManager->notifyInput(mVolumeInputHandle, addVolume(sum, bar.volume), bar.time);
            // One row is the heading, so bar i needs i + 1 rows. Rows are added in blocks, which
            // leaves empty ones at the end.
            if (grid.Rows() - 1 < i) grid.Rows(grid.Rows() + GridRowIncrement);
            grid.TextMatrix(i, 0, platform::GeneralDate(bar.time));
            grid.TextMatrix(i, 1, numberText(bar.open));
            grid.TextMatrix(i, 2, numberText(bar.high));
            grid.TextMatrix(i, 3, numberText(bar.low));
            grid.TextMatrix(i, 4, numberText(bar.close));
            if (bar.hasVolume) grid.TextMatrix(i, 5, std::to_string(bar.volume));
        }
        grid.Redraw(true);
        // Done after the loop, so that the rows added on the way get their colours too.
        stripeGrid(1);
        chart_->suspendDrawing(false);
        analyzer.analyze();
        // With 0.25 as the smallest gap the field shows "0.25000". The text is read back as the
        // tick size when the environment is next built.
        MinimumPriceTickText.Text(platform::FormatNumber(analyzer.minimumDifference(), "0.00000"));
        services_.busyPointer(false);
        mDataLoaded = true;
        setTestEnabled();
    } catch (const platform::Error& e) {
        // Undoes what the normal path would have undone: redrawing, the chart and the pointer. The
        // rows read before the failure stay visible.
        grid.Redraw(true);
        stripeGrid(1);
        chart_->suspendDrawing(false);
        services_.busyPointer(false);
        services_.showMessage("Can't load data file: " + path + "\r\nError " + std::to_string(e.number()) + ": " +
                              e.description());
    }
}

// Records the step before notifying, so an error raised inside the study names the bar and the
// price or volume that set it off.
void StudyTestForm::notifyTestInput(int32_t handle, const platform::Variant& value, platform::Date t,
                                    const std::string& step) {
    step_ = step;
    mStudyManager->notifyInput(handle, value, t);
}

void StudyTestForm::TestButton_Click() {
    services_.busyPointer(true);
    auto& grid = TestDataGrid;
    try {
        step_ = "adding study libraries";
        addStudyLibraries();
        // Taken before the environment is rebuilt. Whether it rests on the source must also be
        // settled first, because initialiseStudies replaces mSourceStudy and the comparison would
        // no longer match.
        const auto config = StudyConfigurer1.studyConfiguration();
        // The configurer may still offer the studies of an earlier environment (a study chosen, then a file
        // loaded): a source of any environment means the new source.
        const bool basedOnSource = config->underlyingStudy() == mSourceStudy ||
                                   std::dynamic_pointer_cast<indicore::InputStudy>(config->underlyingStudy());
        step_ = "creating the study to be tested";
        testedStudy_ = nullptr;
        initialiseStudies();
        // The configuration still points into the old environment, so it is moved to the matching
        // study of the new one: the source if it rested on a source, otherwise the bar study.
        config->underlyingStudy(basedOnSource ? mSourceStudy : mBarStudy);
        auto study = mChartManager->addStudy(config, false);
        mChartManager->startStudy(study);
        // Set once the study has been added and started, so a failure in either leaves it null.
        testedStudy_ = study;
        // The configurer now offers the studies of the new environment, and passing the config
        // keeps the user's choices for the next test.
        initialiseConfigurer(config);
        step_ = "setting up the Study Value grid";
        setupStudyValueGrid(*config);

        chart_->suspendDrawing(true);
        int64_t total = 0;
        for (int32_t i = 1; i < grid.Rows(); ++i) {
            // The first row without a time ends the data; the rows after it are spare ones from
            // loading.
            if (grid.TextMatrix(i, 0).empty()) break;
            const std::string bar = " for bar " + std::to_string(i);
            const platform::Date t = platform::CDate(platform::Variant(grid.TextMatrix(i, 0)));
            const std::string& volumeText = grid.TextMatrix(i, 5);
            const int32_t v = volumeText.empty() ? 0 : platform::CLng(platform::Variant(volumeText));
            // The bar's volume is spread over its four prices. For 10, q is 2 and the rises are 2,
            // 2, 2 and 4, so the close takes what is left over and the sum is exactly the bar's
            // volume.
            const auto q = static_cast<int32_t>(std::floor(v / 4.0));
            const char* names[] = {"open", "high", "low", "close"};
            for (int32_t k = 0; k < 4; ++k) {
                const double price = platform::CDbl(platform::Variant(grid.TextMatrix(i, 1 + k)));
                notifyTestInput(mPriceInputHandle, price, t, std::string("notifying ") + names[k] + " value" + bar);
                // A volume of 0 and an empty cell are treated alike: the prices are sent and the
                // total isn't notified.
                if (v == 0) continue;
                const int64_t rise = k < 3 ? q : int64_t{v} - 3 * int64_t{q};
                // Set here as well as in notifyTestInput, because addVolume runs before that call
                // and may raise Overflow, which would otherwise be reported under the price step.
                step_ = std::string("notifying volume at ") + names[k] + bar;
                notifyTestInput(mVolumeInputHandle, addVolume(total, rise), t, step_);
            }
            // Read after the close and its volume have gone in, so the row shows the values for
            // the finished bar.
            showStudyValues(*study, *config, i);
        }
        chart_->suspendDrawing(false);
        stripeGrid(1);
        services_.busyPointer(false);
    } catch (const platform::Error& e) {
        stripeGrid(1);
        // More than one suspension may be open, for instance when setupChart failed halfway, so
        // this goes on until the chart reports that drawing is no longer suspended.
        while (chart_->suspendDrawing())
            chart_->suspendDrawing(false);
        reportStepFailure(e);
        services_.busyPointer(false);
    }
}

} // namespace probebench
