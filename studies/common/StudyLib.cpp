#include "studies/common/StudyLib.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/Text.h"
#include "studies/common/ATR.h"
#include "studies/common/AccDist.h"
#include "studies/common/BollingerBands.h"
#include "studies/common/ConstMomentumBars.h"
#include "studies/common/ConstTimeBars.h"
#include "studies/common/ConstVolumeBars.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/DonchianChannels.h"
#include "studies/common/EMA.h"
#include "studies/common/ForceIndex.h"
#include "studies/common/MACD.h"
#include "studies/common/ParabolicStop.h"
#include "studies/common/RSI.h"
#include "studies/common/SMA.h"
#include "studies/common/SlowStochastic.h"
#include "studies/common/StandardDeviation.h"
#include "studies/common/Stochastic.h"
#include "studies/common/Swing.h"
#include "studies/framework/StudyDefinition.h"

#include <array>

namespace indicata {

namespace {

using Factory = std::shared_ptr<indicore::Study> (*)();

template <class T> std::shared_ptr<indicore::Study> make() {
    return std::make_shared<T>();
}

// One row per study, in the library's order.
//
// A study class joins the library in three steps, as SMA did: the class derives from indicore::StudyBase
// (or BarStudyBase for a bar study) and writes customInitialise, customNotify, customNumberOfBarsRequired
// and customStudyDefinition (which returns its module's studyDefinition()) and its own read accessors;
// its definition module G<Class>.cpp already holds the definition and the built-in defaults; and its row
// here gets make<Class>.
struct Row {
    const char* longName;
    const char* shortName;
    Factory create;
    DefinitionModule& (*module)();
};

const std::array<Row, 17> kRows{{
    {"Accumulation/Distribution", "AccDist", make<AccDist>, GAccDist},
    {"Average True Range", "ATR", make<ATR>, GATR},
    {"Bollinger Bands", "BB", make<BollingerBands>, GBollingerBands},
    {"Constant momentum bars", "CM Bars", make<ConstMomentumBars>, GConstMomentumBars},
    {"Constant time bars", "Bars", make<ConstTimeBars>, GConstTimeBars},
    {"Constant volume bars", "CV Bars", make<ConstVolumeBars>, GConstVolumeBars},
    {"Donchian Channels", "Donc", make<DonchianChannels>, GDonchianChannels},
    {"Exponential Moving Average", "EMA", make<EMA>, GEMA},
    {"Force Index", "FI", make<ForceIndex>, GForceIndex},
    {"MACD", "MACD", make<MACD>, GMACD},
    {"Parabolic Stop", "PS", make<ParabolicStop>, GParabolicStop},
    {"Relative Strength Index", "RSI", make<RSI>, GRSI},
    {"Slow Stochastic", "SStoch", make<SlowStochastic>, GSlowStochastic},
    {"Simple Moving Average", "SMA", make<SMA>, GSMA},
    {"Standard Deviation", "SD", make<StandardDeviation>, GStandardDeviation},
    {"Stochastic", "Stoch", make<Stochastic>, GStochastic},
    {"Swing", "Swing", make<Swing>, GSwing},
}};

// No name belongs to two rows, so the first match is the only one.
const Row* findRow(const std::string& name) {
    for (const Row& row : kRows)
        if (platform::iequals(name, row.longName) || platform::iequals(name, row.shortName)) return &row;
    return nullptr;
}

// The manager the last initialise gave, for the whole library; held weakly, as the manager holds the
// library.
std::weak_ptr<indicore::StudyLibraryManager>& libraryManager() {
    static std::weak_ptr<indicore::StudyLibraryManager> manager;
    return manager;
}

} // namespace

StudyLib::StudyLib() : name_("Velmora Common Studies Library") {
    studyNames_.reserve(kRows.size());
    for (const Row& row : kRows)
        studyNames_.emplace_back(row.longName);
}

std::shared_ptr<StudyLib> createStudyLib() {
    return std::make_shared<StudyLib>();
}

std::string StudyLib::name() {
    return name_;
}

void StudyLib::name(const std::string& value) {
    name_ = value;
}

std::shared_ptr<indicore::Study> StudyLib::createStudy(const std::string& name) {
    const Row* row = findRow(name);
    if (!row || !row->create) return nullptr;
    return row->create();
}

std::vector<std::string> StudyLib::getImplementedStudyNames() {
    return studyNames_;
}

std::shared_ptr<knobbox::Parameters> StudyLib::getStudyDefaultParameters(const std::string& name) {
    const Row* row = findRow(name);
    return row ? row->module().defaultParameters() : nullptr;
}

std::shared_ptr<indicore::StudyDefinition> StudyLib::getStudyDefinition(const std::string& name) {
    const Row* row = findRow(name);
    return row ? row->module().studyDefinition() : nullptr;
}

void StudyLib::initialise(const std::shared_ptr<indicore::StudyLibraryManager>& libManager, int32_t handle) {
    libraryManager() = libManager;
    handle_ = handle;
}

bool StudyLib::setStudyDefaultParameters(const std::string& name, const std::shared_ptr<knobbox::Parameters>& params) {
    const Row* row = findRow(name);
    if (!row) return false;
    row->module().setDefaultParameters(params);
    return true;
}

void StudyLib::terminate() {}

} // namespace indicata
