/*
 * Holds a study's output caches, dependants and listeners, and answers for its name, path and
 * counts. initialise comes first: it makes one cache per value of the study's definition and gives
 * both lists the same output order, so a position means the same output in all three. A new
 * dependant or listener is attached at once when there is nothing to replay; otherwise a replay
 * task feeds it cached values and it joins the live list when the task completes. Changes to the
 * lists are followed by noteReceivers, which marks on each cache who takes it.
 */
#include "studies/framework/StudyFoundation.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TasksGlobals.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Studies.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyValueCache.h"
#include "studies/framework/StudyValueListener.h"
#include "studies/framework/StudyValueListeners.h"
#include "studies/framework/StudyValueReplayTask.h"

#include <algorithm>

namespace indicore {

namespace {
const char* const kReplayText = "numberOfValuesToReplay must be >=0 or set to ReplayNumbers.ReplayAll";

std::string source(const char* procedure) {
    return platform::errorSource("Indicore", "StudyFoundation", procedure, ":");
}
} // namespace

// Stands in for a listener as the target of its replay: the replay delivers through it, and removing the
// listener closes it, so that the listener gets nothing more from a replay started before its removal
// and is not attached when that replay completes, even if it was added again meanwhile.
class StudyFoundation::ListenerReplay : public StudyValueListener, public tasks::TaskCompletionListener {
public:
    // The parameter has been moved from by the time identity_ is set, so identity_ reads the
    // member listener_. This relies on listener_ being declared before identity_, as members are
    // initialised in declaration order.
    ListenerReplay(std::weak_ptr<StudyFoundation> foundation, std::shared_ptr<StudyValueListener> listener)
        : foundation_(std::move(foundation)), listener_(std::move(listener)), identity_(listener_.get()) {}
    // For comparing only: the pointer stays after close has dropped the listener, so the object
    // behind it may be gone.
    const StudyValueListener* listener() const { return identity_; }
    // A closed replay no longer holds the listener.
    void close() {
        closed_ = true;
        listener_.reset();
    }

    void notify(StudyValueEvent& ev) override {
        if (closed_) return;
        auto listener = listener_; // it may remove itself, which closes this replay
        listener->notify(ev);
    }

    // Closed or not, the replay first comes off the foundation's list; only an open one then
    // attaches its listener. The foundation is held weakly, so a replay that outlives it ends here
    // with nothing done.
    void taskCompleted(tasks::TaskCompletionEvent& ev) override {
        auto foundation = foundation_.lock();
        if (!foundation) return;
        auto& replays = foundation->listenerReplays_;
        auto it = std::find_if(replays.begin(), replays.end(), [this](const auto& r) { return r.get() == this; });
        std::shared_ptr<ListenerReplay> self; // keeps this replay alive once off the list
        if (it != replays.end()) {
            self = std::move(*it);
            replays.erase(it);
        }
        if (closed_) return;
        if (auto task = std::dynamic_pointer_cast<ValueReplayTask>(ev.source)) {
            // Declared before the add, so noteReceivers runs as the block is left, when the list
            // has changed, and also if add throws. The other guards here work the same way.
            const platform::ScopeGuard noted([&foundation] { foundation->noteReceivers(); });
            foundation->listeners_->add(listener_, task->valueName());
        }
    }

private:
    std::weak_ptr<StudyFoundation> foundation_;
    std::shared_ptr<StudyValueListener> listener_;
    const StudyValueListener* identity_;
    bool closed_ = false;
};

StudyFoundation::StudyFoundation() = default;
StudyFoundation::~StudyFoundation() {
    releaseCaches();
}

// A cache is shared and can outlive its place here, for instance in a study that looked it up. Its
// marks are therefore undone before it is let go: no pointer to this foundation stays behind, and
// takenByNoOneOf_ gets the address of kTakenBySome, which is no foundation's.
void StudyFoundation::releaseCaches() noexcept {
    for (const auto& c : caches_) {
        c.cache->outputOf_ = nullptr;
        c.cache->output_ = -1;
        c.cache->publisherSlot_ = nullptr;
        c.cache->receivers_ = 0;
        c.cache->takenByNoOneOf_ = &StudyValueCache::kTakenBySome;
    }
    caches_.clear();
}

// Must run after each change to either list, or a cache goes on saying that no one takes it and
// its values are passed over. An output with a dependant but no listener gets kDependants alone;
// one with neither gets this foundation's address in takenByNoOneOf_, which a publisher can test
// with one compare. Both lists must exist.
void StudyFoundation::noteReceivers() noexcept {
    for (size_t i = 0; i < caches_.size(); ++i) {
        const auto output = static_cast<int32_t>(i);
        StudyValueCache& cache = *caches_[i].cache;
        cache.receivers_ =
            static_cast<uint8_t>((dependants_->takes(platform::libraryKey, output) ? StudyValueCache::kDependants : 0) |
                                 (listeners_->takes(platform::libraryKey, output) ? StudyValueCache::kListeners : 0));
        cache.takenByNoOneOf_ = cache.receivers_ == 0 ? static_cast<const void*>(this) : &StudyValueCache::kTakenBySome;
    }
}

void StudyFoundation::checkInitialised(const char* procedure) const {
    if (!initialised_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source(procedure));
}

// The returned pointer keeps the study alive for the length of the caller's work. A study already
// destroyed raises the same error as a missing initialise.
std::shared_ptr<Study> StudyFoundation::owner(const char* procedure) const {
    checkInitialised(procedure);
    auto study = owner_.lock();
    if (!study) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source(procedure));
    return study;
}

// Can run again on the same foundation: the lists and caches are made afresh, so receivers
// attached earlier are no longer on them.
void StudyFoundation::initialise(const std::shared_ptr<Study>& Study, const std::string& id,
                                 const std::shared_ptr<knobbox::Parameters>& parameters, int32_t numberOfValuesToCache,
                                 const std::vector<std::string>& inputValueNames,
                                 const std::shared_ptr<indicore::Study>& underlyingStudy) {
    if (!Study) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("initialise"));
    owner_ = Study;
    auto definition = Study->StudyDefinition();
    shortName_ = definition->shortName();
    id_ = id;
    // The caller's own object is kept, so instanceName reads whatever it holds at the time of the
    // call.
    parameters_ = parameters;
    inputValueNames_ = inputValueNames;
    underlying_ = underlyingStudy;
    numberOfValuesToCache_ = numberOfValuesToCache;
    dependants_ = std::make_shared<Studies>();
    listeners_ = std::make_shared<StudyValueListeners>();
    // Kept across a second initialise: it only moves on, so a route set up for the old lists never
    // matches the new ones.
    if (!listsVersion_) listsVersion_ = std::make_shared<uint64_t>(0);
    dependants_->shareVersion(platform::libraryKey, listsVersion_);
    listeners_->shareVersion(platform::libraryKey, listsVersion_);
    // Has to come before the refill: positions are taken from the size of caches_, and leftovers
    // would shift them against the names in outputs.
    releaseCaches();
    std::vector<std::string> outputs;
    for (const auto& value : *definition->StudyValueDefinitions()) {
        caches_.push_back(Cache{CreateStudyValueCache(numberOfValuesToCache, value->name()), value->isDefault()});
        caches_.back().cache->outputOf_ = this;
        // The size after the push, less one, is the cache's own index: the third value gets 3 - 1
        // = 2, and its name is outputs[2].
        caches_.back().cache->output_ = static_cast<int32_t>(caches_.size()) - 1;
        outputs.push_back(value->name());
    }
    dependants_->outputs(platform::libraryKey, outputs);
    listeners_->outputs(platform::libraryKey, outputs);
    // Needs the caches, both lists and their output names in place, so it comes last.
    noteReceivers();
    initialised_ = true;
}

// Hands out a clone, so the caller does not get the object the foundation reads; null when
// initialise was given null.
std::shared_ptr<knobbox::Parameters> StudyFoundation::parameters() const {
    return parameters_ ? parameters_->clone() : nullptr;
}

// Short name, then input names, then parameter values in definition order. For short name MA,
// input Close and values 20 and Simple the result is "MA(Close,20,Simple)".
std::string StudyFoundation::instanceName() const {
    auto study = owner("instanceName");
    std::string parameterText;
    try {
        // The pointer to the collection is copied, which keeps it alive: the definition may be a
        // new copy that ends with this statement.
        auto definitions = study->StudyDefinition()->StudyParameterDefinitions();
        for (const auto& definition : *definitions) {
            try {
                // Read before the comma is added, so a value that raises leaves no stray separator
                // behind.
                const std::string value = parameters_ ? parameters_->getParameterValue(definition->name()) : "";
                if (!parameterText.empty()) parameterText += ",";
                parameterText += value;
            } catch (const platform::Error&) {
                // a value that cannot be read contributes nothing
            }
        }
    } catch (const platform::Error&) {
        parameterText.clear();
    }
    std::string name = shortName_ + "(";
    for (size_t i = 0; i < inputValueNames_.size(); ++i) {
        if (i > 0) name += ",";
        name += inputValueNames_[i];
    }
    return name + "," + parameterText + ")";
}

// Follows the chain of inputs by asking the underlying study for its own path. With instance name
// "MA(Close,20)" over a study whose path is "Bars" this gives "MA(Close,20).Bars"; without an
// underlying study, or once it is gone, the path ends in the dot.
std::string StudyFoundation::instancePath() const {
    std::string path = instanceName() + ".";
    if (auto underlying = underlying_.lock()) path += underlying->instancePath();
    return path;
}

// Names are compared without regard to case. For DefaultValueName the first cache that either
// bears that name or is flagged as default wins, in definition order. Null when nothing matches,
// which callers have to handle.
std::shared_ptr<StudyValueCache> StudyFoundation::FindValueCache(const std::string& valueName) const {
    const bool isDefaultName = platform::iequals(valueName, DefaultValueName);
    for (const auto& c : caches_) {
        if (platform::iequals(c.cache->valueName(), valueName)) return c.cache;
        if (isDefaultName && c.isDefault) return c.cache;
    }
    return nullptr;
}

StudyValue StudyFoundation::getStudyValue(const std::string& valueName, int32_t ref) const {
    checkInitialised("getStudyValue");
    auto cache = FindValueCache(valueName);
    if (!cache) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("getStudyValue"));
    return cache->getStudyValue(ref);
}

int32_t StudyFoundation::numberOfCachedValues(const std::string& valueName) const {
    checkInitialised("numberOfCachedValues");
    // An empty name means the first output. addStudy and addStudyValueListener ask this way
    // whether there is anything to replay.
    if (valueName.empty()) return caches_.empty() ? 0 : caches_.front().cache->count();
    auto cache = FindValueCache(valueName);
    if (!cache) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("numberOfCachedValues"));
    return cache->count();
}

int32_t StudyFoundation::numberOfBarsRequired(int32_t studyNeeds) const {
    checkInitialised("numberOfBarsRequired");
    // For example, studyNeeds 20 with 100 values to cache gives 120; dependants needing 150 raise
    // the result to 150.
    return std::max(studyNeeds + numberOfValuesToCache_, dependants_->numberOfBarsRequired());
}

void StudyFoundation::NotifyValue(StudyValueEvent& ev) {
    checkInitialised("NotifyValue");
    // Fills in the caller's own record, so the start time is still set there after the call; a
    // time already given is kept.
    if (ev.barStartTime == 0) ev.barStartTime = barStartTime_;
    dependants_->notify(ev);
    listeners_->notify(ev);
}

// Needs the foundation to be owned by a shared_ptr, as shared_from_this throws otherwise. A null
// completion is passed through.
std::shared_ptr<tasks::TaskCompletion> StudyFoundation::track(std::shared_ptr<tasks::TaskCompletion> completion) {
    // Added before the caller sees the completion, so the dependant is live when the caller hears of it.
    if (completion) completion->addTaskCompletionListener(shared_from_this());
    return completion;
}

std::shared_ptr<tasks::TaskCompletion> StudyFoundation::addStudy(const std::shared_ptr<Study>& studyToAdd,
                                                                 const std::vector<std::string>& valueNames,
                                                                 int32_t numberOfValuesToReplay,
                                                                 const std::string& taskName,
                                                                 const platform::Variant& taskData) {
    auto study = owner("addStudy");
    if (!studyToAdd) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("addStudy"));
    std::vector<std::string> inputNames;
    // Held here: a study may hand out a new copy of its definition, which must outlive the loop.
    const auto definition = studyToAdd->StudyDefinition();
    for (const auto& input : *definition->StudyInputDefinitions())
        inputNames.push_back(input->name());
    if (numberOfValuesToReplay < 0 && numberOfValuesToReplay != ReplayAll && numberOfValuesToReplay != ReplayAsRequired)
        throw platform::Error(platform::errors::InvalidArgument, source("addStudy"), kReplayText);

    // Nothing to replay: the dependant goes straight onto the list, and null tells the caller that
    // there is no task to wait for.
    if (valueNames.empty() || study->numberOfCachedValues("") == 0 || numberOfValuesToReplay == 0) {
        const platform::ScopeGuard noted([this] { noteReceivers(); });
        dependants_->addEx(studyToAdd, valueNames, inputNames);
        return nullptr;
    }

    // Several values have to be replayed together by one task that reads them from the study by
    // name; replayUsingStudyValues_ sends a single value the same way.
    if (valueNames.size() > 1 || replayUsingStudyValues_) {
        // A dependant of a bar study that takes the close gets the whole bar, open to close.
        auto barStudy = std::dynamic_pointer_cast<BarStudy>(study);
        std::vector<std::string> readNames;
        std::vector<std::string> deliveryNames;
        for (size_t k = 0; k < valueNames.size(); ++k) {
            // Each value name is paired with the input at the same index, so two names for a study
            // with one input raise at k = 1.
            if (k >= inputNames.size())
                platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, source("addStudy"));
            // The close becomes four reads, all delivered to the same input. Value names Close and
            // Volume for inputs A and B give the reads open, high, low, close, Volume and the
            // deliveries A, A, A, A, B.
            if (barStudy && platform::iequals(valueNames[k], barStudy->closeValueName())) {
                for (const std::string& name : {barStudy->openValueName(), barStudy->highValueName(),
                                                barStudy->lowValueName(), barStudy->closeValueName()}) {
                    readNames.push_back(name);
                    deliveryNames.push_back(inputNames[k]);
                }
            } else {
                readNames.push_back(valueNames[k]);
                deliveryNames.push_back(inputNames[k]);
            }
        }
        // The expanded names steer the replay, while the caller's original names go along
        // separately. The study joins dependants_ only in taskCompleted.
        auto task = StudyValueReplayTask::create(platform::libraryKey, studyToAdd, study, readNames, deliveryNames,
                                                 numberOfValuesToReplay, valueNames, inputNames, TaskAddStudy);
        return track(tasks::startTask(task, tasks::PriorityNormal, taskName, taskData));
    }

    auto cache = FindValueCache(valueNames[0]);
    if (!cache) return nullptr;
    return track(cache->replayValues(studyToAdd, study, numberOfValuesToReplay, TaskAddStudy, taskName, taskData));
}

std::shared_ptr<tasks::TaskCompletion>
StudyFoundation::addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener,
                                       const std::string& valueName, int32_t numberOfValuesToReplay,
                                       const std::string& taskName, const platform::Variant& taskData) {
    auto study = owner("addStudyValueListener");
    if (!listener) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("addStudyValueListener"));
    // Narrower than addStudy's check: ReplayAll is the one negative number a listener may ask for.
    if (numberOfValuesToReplay < 0 && numberOfValuesToReplay != ReplayAll)
        throw platform::Error(platform::errors::InvalidArgument, source("addStudyValueListener"), kReplayText);
    if (study->numberOfCachedValues("") == 0 || numberOfValuesToReplay == 0) {
        const platform::ScopeGuard noted([this] { noteReceivers(); });
        listeners_->add(listener, valueName);
        return nullptr;
    }
    std::shared_ptr<StudyValueCache> cache;
    // A replay from the cache needs the cache to exist, so an unknown name raises here. With
    // replayUsingStudyValues_ the study is asked by name instead, and cache stays null to choose
    // the task below.
    if (!replayUsingStudyValues_) {
        cache = FindValueCache(valueName);
        if (!cache) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("addStudyValueListener"));
    }
    auto replay = std::make_shared<ListenerReplay>(shared_from_this(), listener);
    std::shared_ptr<tasks::TaskCompletion> completion;
    if (cache) {
        completion =
            cache->replayValues(replay, study, numberOfValuesToReplay, TaskAddStudyValueListener, taskName, taskData);
    } else {
        const std::string name = platform::UCase(valueName);
        auto task = StudyValueReplayTask::create(platform::libraryKey, replay, study, {name}, {""},
                                                 numberOfValuesToReplay, {name}, {""}, TaskAddStudyValueListener);
        completion = tasks::startTask(task, tasks::PriorityNormal, taskName, taskData);
    }
    if (!completion) return completion;
    // Added before the caller sees the completion, as for a dependant.
    listenerReplays_.push_back(replay);
    // The replay is on the list by now, so removeStudyValueListener can find and close it at any
    // moment until it completes.
    completion->addTaskCompletionListener(replay);
    return completion;
}

void StudyFoundation::removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) {
    checkInitialised("removeStudyValueListener");
    // One listener can have several replays under way, for different values, so all of its replays
    // are closed. Closing comes before erasing because a running task may still hold the replay
    // and deliver to it.
    std::erase_if(listenerReplays_, [&listener](const std::shared_ptr<ListenerReplay>& replay) {
        if (replay->listener() != listener.get()) return false;
        replay->close();
        return true;
    });
    const platform::ScopeGuard noted([this] { noteReceivers(); });
    listeners_->remove(listener);
}

// Completions of tracked replays arrive here; the discriminator given when the replay was started
// decides which list its target joins. Tasks of another type are ignored.
void StudyFoundation::taskCompleted(tasks::TaskCompletionEvent& ev) {
    auto task = std::dynamic_pointer_cast<ValueReplayTask>(ev.source);
    if (!task) return;
    if (task->discriminator() == TaskAddStudy) {
        if (auto target = std::dynamic_pointer_cast<Study>(task->target())) {
            const platform::ScopeGuard noted([this] { noteReceivers(); });
            dependants_->add(target, task->valueNames());
        }
        return;
    }
    if (task->discriminator() == TaskAddStudyValueListener) {
        if (auto listener = std::dynamic_pointer_cast<StudyValueListener>(task->target())) {
            const platform::ScopeGuard noted([this] { noteReceivers(); });
            listeners_->add(listener, task->valueName());
        }
    }
}

} // namespace indicore
