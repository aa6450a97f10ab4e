/*
 * Turns clicks on two lists and four buttons into calls on one chart's manager, and keeps the list
 * of chart studies in step with the manager's collection through its events. The button handlers
 * first check that a chart is set and their button is enabled, then run inside guarded, which
 * shows a failure as a message, closes the drawing suspensions and raises Changed. New and changed
 * studies pass through the modal dialog, whose event handler puts the result on the chart while
 * the dialog is still being shown. delivered_ and deliveredOnChart_ carry that result back to the
 * caller, and suspensions_ counts what guarded has to close. initialise must have set a chart
 * before a button does anything.
 */
#include "ui/studies/StudyPicker.h"

#include "platform/Error.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace indicataui {

namespace {

constexpr int32_t kObjectDoesntSupport = 438;

// The size test must come first: std::equal takes no end for b and would read past it if b were
// shorter.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, and a plain char may be
               // negative, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string describe(const std::exception& e) {
    if (const auto* error = dynamic_cast<const platform::Error*>(&e)) return error->description();
    return e.what();
}

} // namespace

PickerForm::PickerForm() {
    Label1.Text("Available studies");
    Label3.Text("Studies in chart");
    Label2.Text("Description");
    const auto button = [](uicommon::TextFieldModel& b, const char* text, const char* toolTip) {
        b.Text(text);
        b.ToolTipText(toolTip);
        b.Enabled(false);
    };
    button(AddButton, ">", "Add study to chart");
    button(RemoveButton, "<", "Remove study from chart");
    button(ConfigureButton, "Co&nfigure", "Configure selected study");
    button(ChangeButton, "Change", "Change selected study's configuration");
}

namespace {

// A line of a list, or none for an index outside it.
void selectLine(uicommon::ListFieldModel& list, int32_t index) {
    // An index outside the lines becomes -1, no selection: with three lines, 0 to 2 are kept,
    // while 3 and -5 both give -1.
    list.ListIndex(index >= 0 && index < list.ListCount() ? index : -1);
}

} // namespace

StudyPicker::StudyPicker(std::shared_ptr<ConfigurerServices> services, std::shared_ptr<uicommon::ModalRunner> runner)
    : services_(std::move(services)), runner_(std::move(runner)) {
    // A line the user picks in a view is a click on its list.
    studyListClicked_ = form_.StudyList.Click.connect([this] { studyListClick(); });
    chartStudiesListClicked_ = form_.ChartStudiesList.Click.connect([this] { chartStudiesListClick(); });
}

StudyPicker::~StudyPicker() = default;

// May be called again to move the picker to another chart. The chart list is emptied before follow
// is called, because follow only appends lines.
void StudyPicker::initialise(const std::shared_ptr<plotkit::ChartManager>& pChartManager) {
    chartManager_ = pChartManager;
    form_.DescriptionText.Text("");
    form_.ChartStudiesList.Clear();
    if (chartManager_) {
        chartController_ = chartManager_->chartController();
        // The manager replaces its collection when the chart is cleared; the list follows the new one.
        chartCleared_ = chartController_->ChartCleared.connect([this] { chartCleared(); });
        follow(chartManager_->StudyConfigurations());
    } else {
        // A picker without a chart follows nothing, so that no other chart's changes reach its list.
        chartCleared_.disconnect();
        chartController_.reset();
        follow(nullptr);
    }
    form_.StudyList.Clear();
    // Lines are added in the order of this vector, and selectedEntry uses the line number as an
    // index into it. Sorting or filtering one without the other would make a click pick the wrong
    // study.
    availableStudies_ = indicore::availableStudies();
    for (const auto& entry : availableStudies_)
        form_.StudyList.AddItem(entry.name + "  (" + entry.StudyLibrary + ")");
    form_.AddButton.Enabled(false);
    form_.ConfigureButton.Enabled(false);
    form_.RemoveButton.Enabled(false);
    form_.ChangeButton.Enabled(false);
    Changed.raise();
}

void StudyPicker::invoke(const std::string& memberName, const std::shared_ptr<plotkit::ChartManager>& pChartManager) {
    if (!equalsIgnoringCase(memberName, "initialise"))
        throw platform::Error(kObjectDoesntSupport, "IndicataUI.StudyPicker",
                              "Object doesn't support this property or method");
    initialise(pChartManager);
}

void StudyPicker::invoke(int32_t dispId, const std::shared_ptr<plotkit::ChartManager>& pChartManager) {
    if (dispId != DispIdPickerInitialise)
        throw platform::Error(kObjectDoesntSupport, "IndicataUI.StudyPicker",
                              "Object doesn't support this property or method");
    initialise(pChartManager);
}

// Drops the subscriptions to the previous collection before taking the new one, so that late
// events from the old one cannot alter the list. Passing null just stops following. The caller
// clears the list first, since the lines of the new collection are appended.
void StudyPicker::follow(const std::shared_ptr<plotkit::StudyConfigurations>& configurations) {
    itemAdded_.disconnect();
    itemRemoved_.disconnect();
    studyConfigurations_ = configurations;
    if (!studyConfigurations_) return;
    itemAdded_ = studyConfigurations_->ItemAdded.connect(
        [this](const std::shared_ptr<plotkit::StudyConfiguration>& c) { itemAdded(c); });
    itemRemoved_ = studyConfigurations_->ItemRemoved.connect(
        [this](const std::shared_ptr<plotkit::StudyConfiguration>& c) { itemRemoved(c); });
    listConfigurations();
}

void StudyPicker::listConfigurations() {
    for (const auto& config : studyConfigurations_->NewEnum())
        form_.ChartStudiesList.AddItem(config->instanceFullyQualifiedName());
}

void StudyPicker::itemAdded(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    form_.ChartStudiesList.AddItem(studyConfig->instanceFullyQualifiedName());
    Changed.raise();
}

// Finds the line by its text, so the configuration must still report the same fully qualified name
// as when it was added. If there is no such line, nothing changes and Changed is not raised.
void StudyPicker::itemRemoved(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    auto& list = form_.ChartStudiesList;
    const int32_t index = list.IndexOfText(studyConfig->instanceFullyQualifiedName());
    if (index < 0) return;
    // Read before the removal, because RemoveItem shifts the lines and the old index would then no
    // longer tell whether this line was the selected one.
    const bool selected = list.ListIndex() == index;
    list.RemoveItem(index);
    if (selected) {
        form_.RemoveButton.Enabled(false);
        form_.ChangeButton.Enabled(false);
    }
    Changed.raise();
}

void StudyPicker::chartCleared() {
    // The manager has finished every configuration and made a new, empty collection.
    form_.ChartStudiesList.Clear();
    form_.RemoveButton.Enabled(false);
    form_.ChangeButton.Enabled(false);
    follow(chartManager_ ? chartManager_->StudyConfigurations() : nullptr);
    Changed.raise();
}

// The pointer refers into availableStudies_ and is valid only until initialise replaces that
// vector; callers that open a dialog copy the entry first.
const indicore::StudyListEntry* StudyPicker::selectedEntry() const {
    const auto& list = form_.StudyList;
    if (list.ListIndex() < 0 || list.ListIndex() >= static_cast<int32_t>(availableStudies_.size())) return nullptr;
    return &availableStudies_[static_cast<size_t>(list.ListIndex())];
}

// The text of the line is the key into the collection, so the lines must hold exactly the name
// that listConfigurations and itemAdded put there.
std::shared_ptr<plotkit::StudyConfiguration> StudyPicker::selectedConfiguration() const {
    const auto& list = form_.ChartStudiesList;
    if (!studyConfigurations_ || list.ListIndex() < 0) return nullptr;
    return studyConfigurations_->item(list.Text());
}

void StudyPicker::showFailure(const std::string& text, const std::string& title) {
    if (services_) services_->showMessage(text, title);
}

// Resuming drawing and raising Changed come after the catch, so they happen whether the action
// succeeds, returns early or throws a std::exception. An action therefore needs no clean-up of its
// own for suspensions.
template <typename Action> void StudyPicker::guarded(const std::string& title, Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        showFailure(describe(e), title);
    }
    resumeDrawing();
    Changed.raise();
}

void StudyPicker::selectAvailableStudy(int32_t index) {
    selectLine(form_.StudyList, index);
    studyListClick();
}

void StudyPicker::selectChartStudy(int32_t index) {
    selectLine(form_.ChartStudiesList, index);
    chartStudiesListClick();
}

void StudyPicker::studyListClick() {
    const auto* entry = selectedEntry();
    if (!entry) {
        form_.AddButton.Enabled(false);
        form_.ConfigureButton.Enabled(false);
        Changed.raise();
        return;
    }
    // The two lists share the description box and exclude each other: picking an available study
    // drops the selection in the chart list together with its buttons.
    form_.ChartStudiesList.ListIndex(-1);
    form_.RemoveButton.Enabled(false);
    form_.ChangeButton.Enabled(false);
    // Without a chart there is nothing to add to.
    form_.AddButton.Enabled(chartManager_ != nullptr);
    form_.ConfigureButton.Enabled(chartManager_ != nullptr);
    // The buttons are already set at this point, so a failure to fetch the description is reported
    // but does not stop the user from adding the study.
    guarded("Available studies", [&] {
        const auto definition = indicore::getStudyDefinition(entry->name, entry->StudyLibrary);
        form_.DescriptionText.Text(definition ? definition->description() : std::string());
    });
}

void StudyPicker::chartStudiesListClick() {
    const auto& list = form_.ChartStudiesList;
    if (list.ListIndex() <= 0 || !chartManager_) {
        form_.RemoveButton.Enabled(false);
        form_.ChangeButton.Enabled(false);
        Changed.raise();
        return;
    }
    guarded("Studies in chart", [&] {
        const auto config = selectedConfiguration();
        const auto definition = indicore::getStudyDefinition(config->name(), config->StudyLibraryName());
        // Leaves before any control is touched, so without a definition the other list, the
        // description and the buttons stay as they were.
        if (!definition) return;
        form_.StudyList.ListIndex(-1);
        form_.AddButton.Enabled(false);
        form_.ConfigureButton.Enabled(false);
        form_.DescriptionText.Text(definition->description());
        form_.RemoveButton.Enabled(true);
        form_.ChangeButton.Enabled(true);
    });
}

void StudyPicker::addClick() {
    const auto* entry = selectedEntry();
    if (!entry || !chartManager_ || !form_.AddButton.Enabled()) return;
    // A copy, because entry points into availableStudies_ and the dialog may run for a long time
    // before the names are last used.
    const indicore::StudyListEntry chosen = *entry;
    guarded(chosen.name, [&] {
        // A stored default goes straight onto the chart without a dialog; only a study that has
        // none is configured first.
        if (const auto config = getDefaultStudyConfiguration(chosen.name, chosen.StudyLibrary))
            addStudyToChart(config);
        else
            showConfigurationDialog(chosen.name, chosen.StudyLibrary, nullptr);
    });
}

void StudyPicker::configureClick() {
    const auto* entry = selectedEntry();
    if (!entry || !chartManager_ || !form_.ConfigureButton.Enabled()) return;
    const indicore::StudyListEntry chosen = *entry;
    guarded(chosen.name, [&] { showConfigurationDialog(chosen.name, chosen.StudyLibrary, nullptr); });
}

void StudyPicker::changeClick() {
    if (!chartManager_ || !form_.ChangeButton.Enabled()) return;
    guarded("Change", [&] {
        const auto oldConfig = selectedConfiguration();
        if (!oldConfig) return;
        // The old configuration fills the dialog as its starting values. When this returns a
        // result, the new study is already running on the chart beside the old one.
        const auto newConfig = showConfigurationDialog(oldConfig->name(), oldConfig->StudyLibraryName(), oldConfig);
        // Only a new study that is on the chart takes the old one's place: otherwise the old study and its
        // dependants stay as they were.
        if (!newConfig) return;
        // From here on the order matters: the dependants are moved over to the new study only once
        // it exists, and a failure in between is reported by guarded and skips the remaining
        // steps.
        chartManager_->removeStudy(oldConfig);
        reAddDependants(oldConfig, newConfig);
        form_.RemoveButton.Enabled(false);
        form_.ChangeButton.Enabled(false);
        form_.ChartStudiesList.ListIndex(-1);
        form_.DescriptionText.Text("");
    });
}

void StudyPicker::removeClick() {
    if (!chartManager_ || !form_.RemoveButton.Enabled()) return;
    guarded("Remove", [&] {
        const auto config = selectedConfiguration();
        if (!config) return;
        chartManager_->removeStudy(config);
        // Unlike a change, a removal has no replacement to attach the dependants to, so they go
        // too, at every depth.
        removeDependants(config);
        form_.RemoveButton.Enabled(false);
        form_.ChangeButton.Enabled(false);
        form_.ChartStudiesList.ListIndex(-1);
    });
}

// Runs the dialog to its end and returns a configuration only if it reached the chart. The event
// handler works through members, so these are reset first, lest an earlier dialog's result be
// taken for this one's.
std::shared_ptr<plotkit::StudyConfiguration>
StudyPicker::showConfigurationDialog(const std::string& studyName, const std::string& studyLibraryName,
                                     const std::shared_ptr<plotkit::StudyConfiguration>& defaultConfiguration) {
    fStudyConfigurer dialog(services_);
    delivered_.reset();
    deliveredOnChart_ = false;
    platform::Connection added =
        dialog.AddStudyConfiguration.connect([this](const std::shared_ptr<plotkit::StudyConfiguration>& config) {
            delivered_ = config;
            // A configuration without any value to show is not drawn, but it is still the dialog's result.
            if (config->StudyValueConfigurations()->count() != 0) deliveredOnChart_ = addStudyToChart(config);
        });
    platform::Connection setDefault = dialog.SetDefault.connect(
        [](const std::shared_ptr<plotkit::StudyConfiguration>& config) { setDefaultStudyConfiguration(config); });

    std::vector<std::string> regionNames;
    try {
        // Only platform::Error is taken to mean that there are no names; any other exception
        // passes on to guarded and no dialog appears.
        regionNames = chartManager_->regionNames();
    } catch (const platform::Error&) {
        // A chart with no region yet offers no names.
    }
    dialog.initialise(chartController_, indicore::getStudyDefinition(studyName, studyLibraryName), studyLibraryName,
                      regionNames, studyConfigurations_, defaultConfiguration,
                      indicore::getStudyDefaultParameters(studyName, studyLibraryName));
    // Blocks until the dialog is closed; the handlers connected above run during this call, so
    // delivered_ and deliveredOnChart_ are final only after it.
    runner_->showModal(dialog);

    // Moved out so that the picker does not keep the configuration alive after the click.
    auto result = std::move(delivered_);
    delivered_.reset();
    // None covers a cancelled dialog, a study that the chart refused and a configuration with no
    // values to show. In the last case delivered_ was set but the flag stayed false, so
    // changeClick keeps the old study.
    if (!deliveredOnChart_) return nullptr;
    return result;
}

// Reports its own failures and returns false instead of throwing, because it also runs inside the
// dialog's event. It must be called from within guarded, which closes the suspension opened here.
bool StudyPicker::addStudyToChart(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    try {
        chartController_->suspendDrawing(true);
        // Counted only after the call has succeeded, so that a suspension that failed to open is
        // not closed later.
        ++suspensions_;
        chartManager_->addStudy(studyConfig, false);
        try {
            chartManager_->startStudy(studyConfig->study());
        } catch (...) {
            // A study that cannot start is not left half on the chart.
            try {
                // An error while undoing is swallowed, so that the user sees the reason why the
                // start failed and not a follow-up error.
                chartManager_->removeStudy(studyConfig);
            } catch (...) {
            }
            throw;
        }
        return true;
    } catch (const std::exception& e) {
        showFailure(describe(e), studyConfig->name());
        return false;
    }
}

// Returns a separate vector, so callers can add and remove studies while looping over it without
// disturbing the collection they are reading.
std::vector<std::shared_ptr<plotkit::StudyConfiguration>>
StudyPicker::dependantsOf(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) const {
    std::vector<std::shared_ptr<plotkit::StudyConfiguration>> dependants;
    // Without this test a configuration that has no study would match every configuration that has
    // no underlying study, as both pointers are null.
    if (!studyConfigurations_ || !studyConfig->study()) return dependants;
    for (const auto& d : studyConfigurations_->NewEnum())
        if (d->underlyingStudy() == studyConfig->study()) dependants.push_back(d);
    return dependants;
}

// Rebuilds the tree below a replaced study, level by level. If B builds on A and C on B, replacing
// A by A2 clones B as B2 on A2, removes B, then recurses with B and B2, so that C is cloned onto
// B2.
void StudyPicker::reAddDependants(const std::shared_ptr<plotkit::StudyConfiguration>& oldConfig,
                                  const std::shared_ptr<plotkit::StudyConfiguration>& newConfig) {
    for (const auto& d : dependantsOf(oldConfig)) {
        auto moved = d->clone();
        moved->underlyingStudy(newConfig->study());
        // A dependant drawn in the old study's region follows it to the new study's region; one in
        // a region of its own stays there.
        if (d->chartRegionName() == oldConfig->chartRegionName()) moved->chartRegionName(newConfig->chartRegionName());
        chartManager_->addStudy(moved, false);
        chartManager_->startStudy(moved->study());
        // The old dependant goes only after its replacement has been added and started. If either
        // step throws, this one is still on the chart, though dependants handled earlier have
        // already been moved.
        chartManager_->removeStudy(d);
        reAddDependants(d, moved);
    }
}

// Recurses through the dependants of each dependant, so a chain of any length below the removed
// study is taken off the chart.
void StudyPicker::removeDependants(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    for (const auto& d : dependantsOf(studyConfig)) {
        chartManager_->removeStudy(d);
        removeDependants(d);
    }
}

// Called by guarded after every action. The counter returns to zero even without a controller, so
// nothing carries over into the next click.
void StudyPicker::resumeDrawing() {
    // Only the suspensions this click opened are closed: a replay's own suspension stays.
    for (; suspensions_ > 0; --suspensions_)
        if (chartController_) chartController_->suspendDrawing(false);
}

} // namespace indicataui
