// What the studies UI shares: the digit key filter, the process-wide store of default configurations
// (one per study and library, kept as clones without an underlying study), the custom colours of the
// colour chooser, the "not yet implemented" box, and the two dialogs' models: the simple colour picker
// and the "Configure a Study" dialog. UI thread only.
#pragma once
#include "platform/Event.h"
#include "ui/common/ModalRunner.h"
#include "ui/studies/StudyConfigurer.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace indicataui {

// Digits stay; any other key code, Backspace included, becomes 0 and so is discarded.
void filterDigitKey(int32_t& keyAscii);

// "$$" name "$$" library "$$"; keys compare without regard to letter case.
std::string defaultConfigurationKey(const std::string& studyName, const std::string& studyLibraryName);
// A new clone of the stored default, or none.
std::shared_ptr<plotkit::StudyConfiguration> getDefaultStudyConfiguration(const std::string& studyName,
                                                                          const std::string& studyLibraryName);
// Stores a clone without underlying study in place of any earlier default of that study and library.
void setDefaultStudyConfiguration(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig);
// For tests: forgets every stored default and sets the custom colours back to black.
void resetStudyDialogState();

// The sixteen custom colours of the full colour chooser, kept for the process.
std::array<OleColor, 16>& customColors();

// The simple colour picker: a bar showing the starting colour, twenty swatches, "More colors..." and "No
// color" (disabled until the caller enables it).
class fSimpleColorPicker : public uicommon::ModalForm {
public:
    struct Swatch {
        int32_t index;
        int32_t top;
        OleColor color;
    };
    // The swatches from the top.
    static const std::array<Swatch, 20>& swatches();

    // The full chooser: given the start and the custom colours, the colour it ends on (the start on cancel).
    using FullChooser = std::function<OleColor(OleColor start, std::array<OleColor, 16>& custom)>;
    explicit fSimpleColorPicker(FullChooser fullChooser = {}) : fullChooser_(std::move(fullChooser)) {}

    void initialColor(OleColor value) {
        initialLabelColor_ = value;
        selected_ = value;
    }
    OleColor initialLabelColor() const { return initialLabelColor_; }
    OleColor selectedColor() const { return selected_; }
    bool noColorEnabled() const { return noColorEnabled_; }
    void noColorEnabled(bool value) { noColorEnabled_ = value; }

    void swatchClick(int32_t index);
    void initialColorClick() { choose(initialLabelColor_); }
    void noColorClick() {
        if (noColorEnabled_) choose(NoColorMarker);
    }
    void moreColorsClick();
    void escape() { hide(); }

    void Activate() override { visible_ = true; }
    bool Visible() const override { return visible_; }
    void closedByFrame() override { hide(); }

private:
    void choose(OleColor color) {
        selected_ = color;
        hide();
    }
    void hide() {
        if (!visible_) return;
        visible_ = false;
        Hidden.raise();
    }
    FullChooser fullChooser_;
    OleColor initialLabelColor_ = 0;
    OleColor selected_ = 0;
    bool noColorEnabled_ = false;
    bool visible_ = false;
};

// The "Configure a Study" dialog: one configurer and "&Add to chart", "Cancel", "Set as &default".
class fStudyConfigurer : public uicommon::ModalForm {
public:
    explicit fStudyConfigurer(std::shared_ptr<ConfigurerServices> services);

    void initialise(const std::shared_ptr<vistrel::ChartController>& controller,
                    const std::shared_ptr<indicore::StudyDefinition>& studyDef, const std::string& StudyLibraryName,
                    std::vector<std::string>& regionNames,
                    const std::shared_ptr<plotkit::StudyConfigurations>& configuredStudies,
                    const std::shared_ptr<plotkit::StudyConfiguration>& defaultConfiguration,
                    const std::shared_ptr<knobbox::Parameters>& defaultParameters);

    const std::string& caption() const { return caption_; }
    StudyConfigurer& configurer() { return configurer_; }

    // A configuration the editor cannot build (a box that is not a number) is shown; no event is raised and
    // the dialog stays open with the edits.
    void addClick();
    void cancelClick();
    void setDefaultClick();

    void Activate() override { visible_ = true; }
    bool Visible() const override { return visible_; }
    // The close box: the dialog goes without an event.
    void closedByFrame() override { hide(); }

    platform::Event<> Cancelled;
    platform::Event<const std::shared_ptr<plotkit::StudyConfiguration>&> SetDefault;
    platform::Event<const std::shared_ptr<plotkit::StudyConfiguration>&> AddStudyConfiguration;

private:
    std::shared_ptr<plotkit::StudyConfiguration> built();
    void hide() {
        if (!visible_) return;
        visible_ = false;
        Hidden.raise();
    }
    std::shared_ptr<ConfigurerServices> services_;
    StudyConfigurer configurer_;
    std::string caption_ = "Configure a Study";
    bool visible_ = false;
};

} // namespace indicataui
