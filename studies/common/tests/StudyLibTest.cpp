/*
 * Checks the studies library from the outside: looking studies up by name, creating them, reading
 * and storing their default parameters, and the exact shape of their definitions. The names come
 * from one table of expected rows, which the first tests compare with what the library serves.
 * Default parameters live in definition modules shared by every library object, so a test that
 * stores some would affect the next one unless the modules are reset around it. The last two tests
 * leave the library object's own methods: one covers the factory for moving averages, the other
 * the route through the framework's list of registered libraries.
 */
#include "studies/common/StudyLib.h"

#include "parameters/Parameters.h"
#include "platform/ErrorNumbers.h"
#include "studies/common/DefinitionModule.h"
#include "studies/common/EMA.h"
#include "studies/common/Globals.h"
#include "studies/common/SMA.h"
#include "studies/common/StandardDeviation.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyInputDefinition.h"
#include "studies/framework/StudyInputDefinitions.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyParameterDefinition.h"
#include "studies/framework/StudyParameterDefinitions.h"
#include "studies/framework/StudyValueDefinition.h"
#include "studies/framework/StudyValueDefinitions.h"

#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace indicata;

// Builds a parameter collection from literal pairs, setting them in the order given, so that a
// test can pass one inline.
std::shared_ptr<knobbox::Parameters> params(std::initializer_list<std::pair<const char*, std::string>> values) {
    auto p = knobbox::createParameters();
    for (const auto& [name, value] : values)
        p->setParameterValue(name, value);
    return p;
}

// The parameters as (name, value) pairs in the collection's order.
std::vector<std::pair<std::string, std::string>> entries(const std::shared_ptr<knobbox::Parameters>& p) {
    std::vector<std::pair<std::string, std::string>> out;
    // The walk takes no position argument, so the collection itself remembers where it is. Two
    // walks over the same object cannot be interleaved; getFirstParameter starts again from the
    // beginning.
    for (auto x = p->getFirstParameter(); x; x = p->getNextParameter())
        out.emplace_back(x->name(), x->value());
    return out;
}

// Gives each test a library object of its own on top of definition modules that are back to their
// built-in defaults. Without the resets the outcome would depend on test order: one test stores
// "Short EMA periods" 4 for FI, while another expects the built-in 2.
class StudyLibTest : public ::testing::Test {
protected:
    // The lib member is initialised when the fixture is constructed, which is before SetUp runs.
    // The modules are therefore reset behind a library object that already exists, and that object
    // has to serve the fresh state.
    void SetUp() override { resetDefinitionModules(platform::libraryKey); }
    // Resetting afterwards as well keeps stored defaults from reaching tests in the same program
    // that do not use this fixture.
    void TearDown() override { resetDefinitionModules(platform::libraryKey); }
    std::shared_ptr<StudyLib> lib = createStudyLib();
};

// The two names under which one study can be looked up. They may be equal, as for MACD and Swing.
struct Row {
    const char* longName;
    const char* shortName;
};

// The order is part of the expectation, because the list of implemented names is compared with
// this table index by index. It is not strictly alphabetical: Slow Stochastic comes before Simple
// Moving Average, and the registration test checks those two positions as well. A study added to
// the library needs a row here and new counts where 17 is written out.
const Row kRows[] = {
    {"Accumulation/Distribution", "AccDist"},
    {"Average True Range", "ATR"},
    {"Bollinger Bands", "BB"},
    {"Constant momentum bars", "CM Bars"},
    {"Constant time bars", "Bars"},
    {"Constant volume bars", "CV Bars"},
    {"Donchian Channels", "Donc"},
    {"Exponential Moving Average", "EMA"},
    {"Force Index", "FI"},
    {"MACD", "MACD"},
    {"Parabolic Stop", "PS"},
    {"Relative Strength Index", "RSI"},
    {"Slow Stochastic", "SStoch"},
    {"Simple Moving Average", "SMA"},
    {"Standard Deviation", "SD"},
    {"Stochastic", "Stoch"},
    {"Swing", "Swing"},
};

std::string upper(std::string s) {
    // The character goes through unsigned char because toupper is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// The name can be replaced and is then read back through the base interface, which is how the
// framework sees a library. The list of names is altered by the caller and fetched again to show
// that the library's own list did not move.
TEST_F(StudyLibTest, NamesItselfAndListsSeventeenStudiesAsACopy) {
    EXPECT_EQ(lib->name(), "Velmora Common Studies Library");
    lib->name("Mine");
    EXPECT_EQ(std::static_pointer_cast<indicore::StudyLibrary>(lib)->name(), "Mine");

    auto names = lib->getImplementedStudyNames();
    // A fatal check, since the loop below uses the same index into kRows and a longer list would
    // read past its end.
    ASSERT_EQ(names.size(), 17u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], kRows[i].longName);
    names[0] = "changed";
    EXPECT_EQ(lib->getImplementedStudyNames()[0], "Accumulation/Distribution");
}

// Tries four spellings per row, for example "Relative Strength Index", "RSI", "RELATIVE STRENGTH
// INDEX" and "rsi". Whichever one is used, the definition reports the names in their original
// case.
TEST_F(StudyLibTest, EveryRowResolvesByEitherNameInAnyCase) {
    for (const Row& row : kRows) {
        for (const std::string& name :
             {std::string(row.longName), std::string(row.shortName), upper(row.longName), lower(row.shortName)}) {
            auto definition = lib->getStudyDefinition(name);
            // Fatal, because the definition is dereferenced on the next lines.
            ASSERT_TRUE(definition) << name;
            EXPECT_EQ(definition->name(), row.longName) << name;
            EXPECT_EQ(definition->shortName(), row.shortName) << name;
            EXPECT_TRUE(lib->getStudyDefaultParameters(name)) << name;
        }
    }
}

// A name must match in full apart from its case: blanks are not trimmed, and neither a leading
// part nor a trailing part of a name is enough. An unknown name is reported by an empty or false
// result and not by an error.
TEST_F(StudyLibTest, UnknownNamesGiveNothingAndChangeNothing) {
    auto p = knobbox::createParameters();
    p->setParameterValue("Periods", "99");
    for (const char* name : {"Force Index ", "Force", "", " SMA", "Moving Average"}) {
        EXPECT_FALSE(lib->createStudy(name)) << name;
        EXPECT_FALSE(lib->getStudyDefinition(name)) << name;
        EXPECT_FALSE(lib->getStudyDefaultParameters(name)) << name;
        EXPECT_FALSE(lib->setStudyDefaultParameters(name, p)) << name;
    }
    // If " SMA" or "Moving Average" had been matched loosely, the 99 offered in the loop would now
    // stand here in place of the built-in 21.
    EXPECT_EQ(lib->getStudyDefaultParameters("SMA")->getParameterValue("Periods"), "21");
}

// Two requests for the same study, in different case, must give two separate objects. The concrete
// class is checked by casting for the averages and the standard deviation; the three kinds of bars
// are told apart by the name in their definition.
TEST_F(StudyLibTest, CreatesANewUninitialisedStudyOfTheRowsClass) {
    auto a = lib->createStudy("bars");
    auto b = lib->createStudy("BARS");
    auto c = lib->createStudy("Constant time bars");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->StudyDefinition()->name(), "Constant time bars");
    // The id is empty until a study is initialised, so this shows that createStudy leaves that
    // step to its caller. Compare createMA below, whose result already has an id.
    EXPECT_EQ(a->id(), "");
    EXPECT_TRUE(std::dynamic_pointer_cast<SMA>(lib->createStudy("sma")));
    EXPECT_TRUE(std::dynamic_pointer_cast<EMA>(lib->createStudy("Exponential Moving Average")));
    EXPECT_TRUE(std::dynamic_pointer_cast<StandardDeviation>(lib->createStudy("SD")));
    EXPECT_EQ(lib->createStudy("CV Bars")->StudyDefinition()->name(), "Constant volume bars");
    EXPECT_EQ(lib->createStudy("cm bars")->StudyDefinition()->name(), "Constant momentum bars");
}

// Follows one value through both directions of copying. 4 is stored, then the caller's object is
// set to 5 and the object handed out is set to 6; later reads must still give 4.
TEST_F(StudyLibTest, DefaultsAreStoredAndHandedOutAsCopies) {
    auto p = knobbox::createParameters();
    p->setParameterValue("Short EMA periods", "4");
    EXPECT_TRUE(lib->setStudyDefaultParameters("FI", p));
    p->setParameterValue("Short EMA periods", "5");
    auto got = lib->getStudyDefaultParameters("Force Index");
    // Storing replaces the whole set. The built-in "Long EMA periods" of 13 is not merged back in,
    // so a caller that stores defaults has to supply every parameter it wants kept.
    EXPECT_EQ(entries(got), (std::vector<std::pair<std::string, std::string>>{{"Short EMA periods", "4"}}));
    got->setParameterValue("Short EMA periods", "6");
    EXPECT_EQ(lib->getStudyDefaultParameters("fi")->getParameterValue("Short EMA periods"), "4");
    // Another library object shares the same modules.
    EXPECT_EQ(createStudyLib()->getStudyDefaultParameters("FI")->getParameterValue("Short EMA periods"), "4");

    // A null collection raises an error, unlike an unknown name, which returns false. The check
    // after it shows that the failed call left the RSI defaults as they were.
    EXPECT_EQ(testsupport::errorNumber([&] { lib->setStudyDefaultParameters("RSI", nullptr); }),
              platform::vberr::ObjectNotSet);
    EXPECT_EQ(lib->getStudyDefaultParameters("RSI")->getParameterValue("Periods"), "14");
}

// Changes one definition's text and adds a value to it, then asks for another: the second still
// has the single value RSI is built with. The same holds for a study object, where two calls in a
// row return different definition objects.
TEST_F(StudyLibTest, DefinitionsAreNewCopiesOnEveryCall) {
    auto first = lib->getStudyDefinition("RSI");
    first->description("changed");
    first->StudyValueDefinitions()->add("Extra");
    auto second = lib->getStudyDefinition("RSI");
    EXPECT_NE(second->description(), "changed");
    EXPECT_EQ(second->StudyValueDefinitions()->count(), 1);
    auto study = lib->createStudy("SMA");
    EXPECT_NE(study->StudyDefinition(), study->StudyDefinition());
}

TEST_F(StudyLibTest, BuiltInDefaultsOfEveryStudy) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Pairs are compared in order and as text, so "0.0" and "0" would differ, and so would the
    // same parameters set in another sequence. RSI's average type is the long name "Simple Moving
    // Average", where the other studies with that parameter use "EMA" or "SMA".
    const std::pair<const char*, Entries> cases[] = {
        {"AccDist", {}},
        {"ATR", {{"Periods", "27"}, {"Mov avg type", "EMA"}}},
        {"BB",
         {{"Periods", "20"},
          {"Standard deviations", "2"},
          {"Mov avg type", "SMA"},
          {"Centre band width", "0.0"},
          {"Edge band width", "0.0"},
          {"Slope threshold", "0.0"}}},
        {"CM Bars", {{"Ticks move per bar", "10"}}},
        {"Bars", {{"Bar length", "5"}, {"Time units", "Minutes"}}},
        {"CV Bars", {{"Volume per bar", "1000"}}},
        {"Donc", {{"Periods", "13"}}},
        {"EMA", {{"Periods", "21"}, {"Slope threshold", "0.0"}}},
        {"FI", {{"Short EMA periods", "2"}, {"Long EMA periods", "13"}}},
        {"MACD",
         {{"Short periods", "12"}, {"Long periods", "26"}, {"Smoothing periods", "9"}, {"Mov avg type", "EMA"}}},
        {"PS", {{"Start factor", "0.02"}, {"Increment", "0.02"}, {"Max factor", "0.2"}}},
        {"rsi", {{"Periods", "14"}, {"Mov avg type", "Simple Moving Average"}}},
        {"SStoch", {{"%K periods", "5"}, {"%KD periods", "3"}, {"%D periods", "3"}}},
        {"SMA", {{"Periods", "21"}, {"Slope threshold", "0.0"}}},
        {"SD", {{"Periods", "20"}}},
        {"Stoch", {{"%K periods", "5"}, {"%D periods", "3"}}},
        {"Swing", {{"Minimum swing (ticks)", "10"}, {"Include implicit swing points", "Yes"}}},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(entries(lib->getStudyDefaultParameters(name)), expected) << name;
}

TEST_F(StudyLibTest, DefinitionShapesOfEveryStudy) {
    // Inputs, values (the default marked *) and parameters, each in definition order.
    struct Shape {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<std::string> values;
        std::vector<std::string> parameters;
        indicore::StudyDefaultRegions region;
    };
    // Shared by the three kinds of bars, which differ only in their parameters. Case matters in
    // these comparisons: the value is "Tick Volume" while the input below is "Tick volume".
    const std::vector<std::string> barValues = {"Bar",     "Open",      "High",         "Low",
                                                "Close*",  "Volume",    "Total volume", "Tick Volume",
                                                "(H+L)/2", "(H+L+C)/3", "(O+H+L+C)/4"};
    const std::vector<std::string> barInputs = {"Price", "Total volume", "Tick volume"};
    // The stars do not follow a rule of one default per study: Donchian Channels marks both of its
    // values, and ATR marks none although it has only one.
    const Shape shapes[] = {
        {"AccDist", {"Price", "Volume"}, {"AccDist*"}, {}, indicore::DefaultRegionCustom},
        {"ATR", {"Price"}, {"ATR"}, {"Periods", "Mov avg type"}, indicore::DefaultRegionCustom},
        {"BB",
         {"Price"},
         {"Top", "Bottom", "Centre*", "Spread"},
         {"Periods", "Standard deviations", "Mov avg type", "Centre band width", "Edge band width", "Slope threshold"},
         indicore::DefaultRegionNone},
        {"CM Bars", barInputs, barValues, {"Ticks move per bar"}, indicore::DefaultRegionCustom},
        {"Bars", barInputs, barValues, {"Bar length", "Time units"}, indicore::DefaultRegionCustom},
        {"CV Bars", barInputs, barValues, {"Volume per bar"}, indicore::DefaultRegionCustom},
        {"Donc", {"Price"}, {"Lower*", "Upper*"}, {"Periods"}, indicore::DefaultRegionNone},
        {"EMA", {"Input"}, {"MA*"}, {"Periods", "Slope threshold"}, indicore::DefaultRegionNone},
        {"FI",
         {"Price", "Volume"},
         {"FI*", "FI (short)", "FI (long)"},
         {"Short EMA periods", "Long EMA periods"},
         indicore::DefaultRegionCustom},
        {"MACD",
         {"Input"},
         {"MACD*", "MACD signal", "MACD hist", "Strength count", "Strength", "MACD upper balance",
          "MACD lower balance"},
         {"Short periods", "Long periods", "Smoothing periods", "Mov avg type"},
         indicore::DefaultRegionCustom},
        {"PS", {"Price"}, {"PS*"}, {"Start factor", "Increment", "Max factor"}, indicore::DefaultRegionNone},
        {"RSI", {"Input"}, {"Rsi*"}, {"Periods", "Mov avg type"}, indicore::DefaultRegionCustom},
        {"SStoch",
         {"Input"},
         {"%K*", "%D"},
         {"%K periods", "%KD periods", "%D periods"},
         indicore::DefaultRegionCustom},
        {"SMA", {"Input"}, {"MA*"}, {"Periods", "Slope threshold"}, indicore::DefaultRegionNone},
        {"SD", {"Input"}, {"Standard Deviation*"}, {"Periods"}, indicore::DefaultRegionCustom},
        {"Stoch", {"Input"}, {"%K*", "%D"}, {"%K periods", "%D periods"}, indicore::DefaultRegionCustom},
        {"Swing",
         {"Input"},
         {"Swing point*", "Swing high point", "Swing low point", "Swing line", "Swing high line", "Swing low line"},
         {"Minimum swing (ticks)", "Include implicit swing points"},
         indicore::DefaultRegionNone},
    };
    for (const Shape& shape : shapes) {
        auto d = lib->getStudyDefinition(shape.name);
        std::vector<std::string> inputs, values, parameters;
        for (const auto& i : *d->StudyInputDefinitions())
            inputs.push_back(i->name());
        // Appending the star folds the default flag into the name, so a single list comparison
        // checks names, order and flags together.
        for (const auto& v : *d->StudyValueDefinitions())
            values.push_back(v->name() + (v->isDefault() ? "*" : ""));
        for (const auto& p : *d->StudyParameterDefinitions())
            parameters.push_back(p->name());
        EXPECT_EQ(inputs, shape.inputs) << shape.name;
        EXPECT_EQ(values, shape.values) << shape.name;
        EXPECT_EQ(parameters, shape.parameters) << shape.name;
        EXPECT_EQ(d->defaultRegion(), shape.region) << shape.name;
    }
}

// Samples properties that the shape test leaves out: permitted values, input and parameter types,
// value modes, limits and descriptions. Descriptions are compared character for character, so a
// change to the library's wording or spacing has to be repeated here.
TEST_F(StudyLibTest, DefinitionDetailsThatHostsRelyOn) {
    auto bars = lib->getStudyDefinition("Bars");
    EXPECT_FALSE(bars->needsBars());
    auto units = bars->StudyParameterDefinitions()->Item("Time units")->permittedValues();
    std::vector<std::string> unitTexts;
    for (const auto& u : units)
        unitTexts.push_back(u.stringValue());
    EXPECT_EQ(unitTexts, (std::vector<std::string>{"Seconds", "Minutes", "Hours", "Days", "Weeks", "Months", "Years"}));
    EXPECT_EQ(bars->StudyInputDefinitions()->Item("Total volume")->inputType(), indicore::InputTypeInteger);
    EXPECT_EQ(bars->StudyValueDefinitions()->Item("Bar")->valueMode(), indicore::ValueModeBar);
    EXPECT_EQ(bars->StudyValueDefinitions()->Item("Bar")->description(), "The constant time bars");
    EXPECT_EQ(bars->StudyValueDefinitions()->Item("Volume")->defaultRegion(), indicore::DefaultRegionCustom);
    // Item takes a position as well as a name, and positions count from 1: this is the only
    // parameter of the study. Item(2) on Swing further down is likewise its second parameter.
    EXPECT_EQ(lib->getStudyDefinition("CM Bars")->StudyParameterDefinitions()->Item(1)->description(),
              "The number of ticks ovement in each constant momentum bar");

    auto rsi = lib->getStudyDefinition("RSI")->StudyValueDefinitions()->Item("Rsi");
    // The variant's type is checked separately because CLng converts, and would accept a Double of
    // 105 just as well. RSI holds its limits as Long, whereas %K of the Stochastic holds them as
    // Double.
    EXPECT_EQ(rsi->maximumValue().VarType(), platform::vbLong);
    EXPECT_EQ(platform::CLng(rsi->maximumValue()), 105);
    EXPECT_EQ(platform::CLng(rsi->minimumValue()), -5);
    auto k = lib->getStudyDefinition("Stoch")->StudyValueDefinitions()->Item("%K");
    EXPECT_EQ(k->minimumValue().VarType(), platform::vbDouble);
    EXPECT_EQ(platform::CDbl(k->maximumValue()), 105.0);

    auto maTypes =
        lib->getStudyDefinition("MACD")->StudyParameterDefinitions()->Item("Mov avg type")->permittedValues();
    ASSERT_EQ(maTypes.size(), 2u);
    EXPECT_EQ(maTypes[0].stringValue(), "EMA");
    EXPECT_EQ(maTypes[1].stringValue(), "SMA");
    // RSI offers no list of choices, unlike MACD and ATR. Its default, the long name, would not be
    // among "EMA" and "SMA".
    EXPECT_TRUE(
        lib->getStudyDefinition("RSI")->StudyParameterDefinitions()->Item("Mov avg type")->permittedValues().empty());
    EXPECT_EQ(
        lib->getStudyDefinition("ATR")->StudyParameterDefinitions()->Item("Mov avg type")->permittedValues().size(),
        2u);
    EXPECT_EQ(lib->getStudyDefinition("PS")->StudyParameterDefinitions()->Item("Max factor")->description(),
              "The maximum value of the acceleration factor that governs  how fast the parabolic stop rises or falls");
    EXPECT_EQ(lib->getStudyDefinition("Swing")->StudyParameterDefinitions()->Item(2)->parameterType(),
              indicore::ParameterTypeBoolean);
}

// Only "EMA", in any case, selects the exponential average; every other text tried here falls back
// to the simple one. That includes "Exponential Moving Average", which createStudy does resolve to
// EMA, so long names must not be passed to createMA in the belief that both look names up alike.
TEST(CreateMA, MakesTheAverageItsTypeNamesReadyInitialised) {
    const std::pair<const char*, bool> cases[] = {{"EMA", true},
                                                  {"ema", true},
                                                  {"eMa", true},
                                                  {"SMA", false},
                                                  {"Simple Moving Average", false},
                                                  {"", false},
                                                  {"Exponential Moving Average", false}};
    for (const auto& [type, exponential] : cases) {
        auto ma = createMA(type, 7, 1);
        EXPECT_EQ(std::dynamic_pointer_cast<EMA>(ma) != nullptr, exponential) << type;
        EXPECT_EQ(std::dynamic_pointer_cast<SMA>(ma) != nullptr, !exponential) << type;
        EXPECT_EQ(ma->parameters()->getParameterValue("Periods"), "7");
        EXPECT_EQ(ma->parameters()->getParameterValue("Slope threshold"), "0.0");
        // For "ema" and 7 periods this is "EMA(in,7,0.0)": the short name, then the input and the
        // parameter values in their order. The case of the type passed in does not show.
        EXPECT_EQ(ma->instanceName(), std::string(exponential ? "EMA" : "SMA") + "(in,7,0.0)");
        EXPECT_FALSE(ma->id().empty());
    }
    // Two averages made with identical arguments still get different ids.
    EXPECT_NE(createMA("SMA", 3, 1)->id(), createMA("SMA", 3, 1)->id());
    // A period count the average cannot use fails its initialisation.
    EXPECT_EQ(testsupport::errorNumber([] { createMA("EMA", 0, 1); }), platform::errors::InvalidArgument);
    auto types = movingAverageTypes();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].stringValue(), "EMA");
    EXPECT_EQ(types[1].stringValue(), "SMA");
}

// Uses no fixture, so it clears both the framework's library list and the modules itself. A
// library left registered by another test would upset the count of 17 and the positions checked.
TEST(StudyLibRegistered, ServesTheFrameworksListAndLookUps) {
    indicore::StudyLibraryManager::reset();
    resetDefinitionModules(platform::libraryKey);
    auto lib = createStudyLib();
    indicore::AddStudyLibrary(lib, "Common");
    // Registering under a name also renames the library object, and the studies listed carry that
    // name as their library.
    EXPECT_EQ(lib->name(), "Common");
    const auto studies = indicore::availableStudies();
    ASSERT_EQ(studies.size(), 17u);
    EXPECT_EQ(studies.front().name, "Accumulation/Distribution");
    EXPECT_EQ(studies[12].name, "Slow Stochastic");
    EXPECT_EQ(studies[13].name, "Simple Moving Average");
    EXPECT_EQ(studies.back().StudyLibrary, "Common");
    EXPECT_EQ(indicore::getStudyDefinition("macd")->name(), "MACD");
    EXPECT_EQ(indicore::getStudyDefaultParameters("Donc", "Common")->getParameterValue("Periods"), "13");
    // Stored under the short name and read back under the long one: both lead to the same
    // defaults.
    EXPECT_TRUE(indicore::setStudyDefaultParameters("SD", "", params({{"Periods", "5"}})));
    EXPECT_EQ(indicore::getStudyDefaultParameters("Standard Deviation")->getParameterValue("Periods"), "5");
    // Undoes everything that outlives the test. Without the last reset, the 5 periods just stored
    // for Standard Deviation would remain in the shared modules in place of the built-in 20.
    indicore::RemoveStudyLibrary(lib);
    indicore::StudyLibraryManager::reset();
    resetDefinitionModules(platform::libraryKey);
}
