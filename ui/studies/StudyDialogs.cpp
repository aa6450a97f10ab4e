/*
 * Holds the logic of the colour picker and the study configurer dialog, together with the
 * process-wide store of default configurations and custom colours they draw on. A click in the
 * picker ends in choose() with one colour. A click in the dialog builds a configuration from the
 * configurer and raises an event with it; storing it as a default is a separate call.
 * Configurations are cloned on the way into the store and on the way out.
 */
#include "ui/studies/StudyDialogs.h"

#include "platform/Error.h"
#include "platform/Text.h"

#include <utility>
#include <vector>

namespace indicataui {

namespace {

// Red sits in the lowest byte: rgb(255, 192, 192) gives 0xC0C0FF. Each part must stay within 0 to
// 255 or it spills into the next.
constexpr OleColor rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

// A list searched from the front, with keys compared without regard to case. Setting a default
// removes the old entry first, so a key occurs at most once.
struct DefaultStore {
    std::vector<std::pair<std::string, std::shared_ptr<plotkit::StudyConfiguration>>> entries;
    std::array<OleColor, 16> custom{};
};

DefaultStore& store() {
    static DefaultStore instance;
    return instance;
}

} // namespace

// Changes the key code in place. Anything but a digit becomes 0, including the minus sign, the
// decimal point and control codes such as backspace.
void filterDigitKey(int32_t& keyAscii) {
    if (keyAscii < '0' || keyAscii > '9') keyAscii = 0;
}

std::string defaultConfigurationKey(const std::string& studyName, const std::string& studyLibraryName) {
    // The separator keeps the two names apart: "AB" with "C" gives $$AB$$C$$, while "A" with "BC"
    // gives $$A$$BC$$.
    return "$$" + studyName + "$$" + studyLibraryName + "$$";
}

std::shared_ptr<plotkit::StudyConfiguration> getDefaultStudyConfiguration(const std::string& studyName,
                                                                          const std::string& studyLibraryName) {
    const std::string key = defaultConfigurationKey(studyName, studyLibraryName);
    for (const auto& [k, config] : store().entries)
        if (platform::iequals(k, key)) return config->clone();
    return nullptr;
}

void setDefaultStudyConfiguration(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    const std::string key = defaultConfigurationKey(studyConfig->name(), studyConfig->StudyLibraryName());
    auto clone = studyConfig->clone();
    // Cleared on the clone only, so the stored default does not refer to a study while the
    // caller's configuration keeps its own.
    clone->underlyingStudy(nullptr);
    auto& entries = store().entries;
    std::erase_if(entries, [&](const auto& entry) { return platform::iequals(entry.first, key); });
    entries.emplace_back(key, std::move(clone));
}

void resetStudyDialogState() {
    store().entries.clear();
    store().custom.fill(0);
}

std::array<OleColor, 16>& customColors() {
    return store().custom;
}

const std::array<fSimpleColorPicker::Swatch, 20>& fSimpleColorPicker::swatches() {
    static const std::array<Swatch, 20> table{{
        {0, 360, rgb(0, 0, 0)},         {1, 480, rgb(255, 0, 0)},       {10, 600, rgb(0, 255, 0)},
        {2, 720, rgb(0, 0, 255)},       {11, 840, rgb(0, 255, 255)},    {12, 960, rgb(255, 0, 255)},
        {13, 1080, rgb(255, 255, 0)},   {14, 1200, rgb(255, 255, 255)}, {15, 1320, rgb(255, 192, 192)},
        {16, 1440, rgb(192, 255, 192)}, {17, 1560, rgb(192, 192, 255)}, {18, 1680, rgb(255, 128, 128)},
        {4, 1800, rgb(128, 255, 128)},  {5, 1920, rgb(128, 128, 255)},  {6, 2040, rgb(192, 64, 64)},
        {3, 2160, rgb(64, 192, 64)},    {7, 2280, rgb(64, 64, 192)},    {8, 2400, rgb(64, 192, 192)},
        {9, 2520, rgb(192, 64, 192)},   {19, 2640, rgb(192, 192, 64)},
    }};
    return table;
}

void fSimpleColorPicker::swatchClick(int32_t index) {
    // The index is an identifier, not a position: index 3 is the green at 2160, whereas the fourth
    // entry is the blue with index 2. An unknown index does nothing.
    for (const auto& swatch : swatches())
        if (swatch.index == index) {
            choose(swatch.color);
            return;
        }
}

void fSimpleColorPicker::moreColorsClick() {
    // Without a chooser the present initial colour is taken as the choice, so choose() is called
    // either way.
    const OleColor chosen = fullChooser_ ? fullChooser_(initialLabelColor_, customColors()) : initialLabelColor_;
    initialLabelColor_ = chosen;
    choose(chosen);
}

// The first member copies the pointer and the second moves it. Members initialise in declaration
// order, so services_ must stay declared before configurer_ or it would be left null.
fStudyConfigurer::fStudyConfigurer(std::shared_ptr<ConfigurerServices> services)
    : services_(services), configurer_(std::move(services)) {}

void fStudyConfigurer::initialise(const std::shared_ptr<vistrel::ChartController>& controller,
                                  const std::shared_ptr<indicore::StudyDefinition>& studyDef,
                                  const std::string& StudyLibraryName, std::vector<std::string>& regionNames,
                                  const std::shared_ptr<plotkit::StudyConfigurations>& configuredStudies,
                                  const std::shared_ptr<plotkit::StudyConfiguration>& defaultConfiguration,
                                  const std::shared_ptr<knobbox::Parameters>& defaultParameters) {
    caption_ = studyDef->name();
    configurer_.initialise(controller, studyDef, StudyLibraryName, regionNames, configuredStudies, defaultConfiguration,
                           defaultParameters);
}

std::shared_ptr<plotkit::StudyConfiguration> fStudyConfigurer::built() {
    try {
        return configurer_.studyConfiguration();
    } catch (const platform::Error& e) {
        // A platform error becomes a message under the study's name and a null result; other
        // exceptions pass through to the caller.
        if (services_) services_->showMessage(e.description(), caption_);
        return nullptr;
    }
}

void fStudyConfigurer::addClick() {
    const auto config = built();
    // After a failed build the dialog stays open, so the user can correct the input and try again.
    if (!config) return;
    // Raised before hiding, so handlers run while the dialog has not yet been hidden.
    AddStudyConfiguration.raise(config);
    hide();
}

void fStudyConfigurer::cancelClick() {
    Cancelled.raise();
    hide();
}

void fStudyConfigurer::setDefaultClick() {
    // Does not hide the dialog: the user can still add the study or cancel.
    if (const auto config = built()) SetDefault.raise(config);
}

} // namespace indicataui
