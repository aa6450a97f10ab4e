// Study definitions, configured studies and scripted modal services for the configurer's tests.
#pragma once
#include "charting/StudyValueConfiguration.h"
#include "charting/tests/PathStudy.h"
#include "studies/framework/StudyInputDefinitions.h"
#include "studies/framework/StudyParameterDefinitions.h"
#include "studies/framework/StudyValueDefinitions.h"
#include "ui/studies/StudyConfigurer.h"
#include "vistrel/ChartModel.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace indicatauitest {

// A study on the chart: an id, an instance name and a definition.
class DefinedStudy : public plotkittest::PathStudy {
public:
    DefinedStudy(std::string id, std::shared_ptr<indicore::StudyDefinition> definition)
        : PathStudy(std::move(id)), definition_(std::move(definition)) {}
    std::shared_ptr<indicore::StudyDefinition> StudyDefinition() const override { return definition_; }

private:
    std::shared_ptr<indicore::StudyDefinition> definition_;
};

// The defaults let a value be given by its name alone: {"Open"} is a real value without a mode
// that is not the study's default.
struct ValueSpec {
    std::string name;
    indicore::StudyValueModes mode = indicore::ValueModeNone;
    indicore::StudyValueTypes type = indicore::ValueTypeReal;
    bool isDefault = false;
};

// Descriptions are derived from the names, so a test can foretell them: input "Close" is described
// as "Close input", value "High" as "High value". The definition starts without parameters;
// addParameter adds them one at a time.
inline std::shared_ptr<indicore::StudyDefinition>
definition(const std::string& name, const std::vector<std::string>& inputs, const std::vector<ValueSpec>& values) {
    auto def = indicore::createStudyDefinition();
    def->name(name);
    def->description(name + " description");
    def->needsBars(false);
    for (const auto& input : inputs)
        def->StudyInputDefinitions()->add(input)->description(input + " input");
    for (const auto& v : values) {
        auto value = def->StudyValueDefinitions()->add(v.name);
        value->valueMode(v.mode);
        value->valueType(v.type);
        value->isDefault(v.isDefault);
        value->description(v.name + " value");
    }
    return def;
}

// Changes the definition in place. Without a list of permitted values an empty array is set.
inline void addParameter(indicore::StudyDefinition& def, const std::string& name, indicore::StudyParameterTypes type,
                         platform::VariantArray permitted = {}) {
    auto p = def.StudyParameterDefinitions()->add(name);
    p->parameterType(type);
    p->description(name + " parameter");
    p->permittedValues(permitted);
}

// Each showing of a picker takes the next scripted answer; with none left it behaves as Esc.
class ScriptedServices : public indicataui::ConfigurerServices {
public:
    indicataui::OleColor chooseColor(indicataui::OleColor start, bool allowNoColor) override {
        // Recorded before the answer is chosen, so calls that find no scripted colour are counted
        // too.
        colorCalls.push_back({start, allowNoColor});
        // Returning the start colour means no change. With one scripted colour, the first call
        // gets it and the second gets back its own start.
        if (colors.empty()) return start;
        const auto c = colors.front();
        colors.pop_front();
        return c;
    }
    void chooseFont(indicataui::FontChoice& choice) override {
        // Copied before the answer overwrites it, so the list holds what the dialog was opened
        // with.
        shownFonts.push_back(choice);
        // Unlike the colours, the font answer is not used up: it is given at each showing until
        // the test changes it, and null leaves the choice as it was.
        if (fontAnswer) choice = *fontAnswer;
    }
    void showMessage(const std::string& text, const std::string& title) override {
        // Title and text are joined into one string, so a test compares a message as "title:
        // text".
        messages.push_back(title + ": " + text);
    }

    struct ColorCall {
        indicataui::OleColor start;
        bool allowNoColor;
    };
    std::deque<indicataui::OleColor> colors;
    std::vector<ColorCall> colorCalls;
    std::vector<indicataui::FontChoice> shownFonts;
    std::unique_ptr<indicataui::FontChoice> fontAnswer;
    std::vector<std::string> messages;
};

// The configurer on a chart with a base study "Bars" offering Open, High, Low, Close.
struct ConfigurerSetup {
    ConfigurerSetup() {
        // Close is marked as the default value, the other three are not. The member initialisers
        // below have already run, so the configured studies exist when the base is added.
        base = definition(
            "Bars", {},
            {{"Open"}, {"High"}, {"Low"}, {"Close", indicore::ValueModeNone, indicore::ValueTypeReal, true}});
        addConfigured("bars-1", base);
    }
    // Wraps the definition in a study with the given id and adds it after those already
    // configured. The returned configuration is the one in the collection, so a test can go on
    // changing it.
    std::shared_ptr<plotkit::StudyConfiguration> addConfigured(const std::string& id,
                                                               const std::shared_ptr<indicore::StudyDefinition>& def) {
        auto config = std::make_shared<plotkit::StudyConfiguration>();
        config->study(std::make_shared<DefinedStudy>(id, def));
        configured->add(config);
        return config;
    }
    void initialise(const std::shared_ptr<indicore::StudyDefinition>& def,
                    const std::shared_ptr<plotkit::StudyConfiguration>& defaultConfig = nullptr,
                    std::shared_ptr<knobbox::Parameters> params = knobbox::createParameters()) {
        // A default configuration and parameters exclude each other: when the first is given, null
        // is passed for the second, even if the caller supplied parameters.
        configurer.initialise(chart, def, "lib", regions, configured, defaultConfig, defaultConfig ? nullptr : params);
    }
    std::shared_ptr<vistrel::ChartModel> chart = std::make_shared<vistrel::ChartModel>();
    std::shared_ptr<ScriptedServices> services = std::make_shared<ScriptedServices>();
    // Built from the services, which must therefore be declared before it.
    indicataui::StudyConfigurer configurer{services};
    std::shared_ptr<plotkit::StudyConfigurations> configured = std::make_shared<plotkit::StudyConfigurations>();
    std::shared_ptr<indicore::StudyDefinition> base;
    std::vector<std::string> regions{"Price", "Volume"};
};

} // namespace indicatauitest
