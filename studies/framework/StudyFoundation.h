// The shared body of a library study. The study owns one foundation and delegates to it everything
// that is not its own computation: one value cache per output value, the dependent studies and value
// listeners, attaching them late after a replay of cached values, publishing each new output value,
// counting bars, and the instance name and path. The study writes each output value into its cache
// before calling NotifyValue, so a value is always cached before anyone sees it.
//
// The foundation holds its owner and the underlying study weakly: the owner holds the foundation, and
// the underlying study holds the owner through its dependants list, so strong references either way
// would make cycles. The thread's study table keeps every study alive. User-interface thread only;
// replay tasks call back taskCompleted from the scheduler.
#pragma once
#include "platform/Object.h"
#include "runtime/TaskCompletionListener.h"
#include "studies/framework/Studies.h"
#include "studies/framework/StudyRecords.h"
#include "studies/framework/StudyValueCache.h"
#include "studies/framework/StudyValueListeners.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace knobbox {
class Parameters;
}
namespace tasks {
class TaskCompletion;
}

namespace indicore {

class Study;
class StudyValueListener;
class ValueReplayTask;

class StudyFoundation : public platform::Object,
                        public tasks::TaskCompletionListener,
                        public std::enable_shared_from_this<StudyFoundation> {
public:
    StudyFoundation();
    ~StudyFoundation() override;

    int32_t barNumber() const { return barNumber_; }
    const std::string& id() const { return id_; }
    // Short name, "(", the input value names and the parameter values, ")".
    std::string instanceName() const;
    // As instanceName, followed by "." and the underlying study's path.
    std::string instancePath() const;
    bool isNewBar() const { return isNewBar_; }
    int32_t localBarNumber() const { return localBarNumber_; }
    // A new copy on every call.
    std::shared_ptr<knobbox::Parameters> parameters() const;
    // Replays go through the owner's getStudyValue instead of a single cache.
    void ReplayUsingStudyValues(bool value) { replayUsingStudyValues_ = value; }

    std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>& studyToAdd,
                                                    const std::vector<std::string>& valueNames,
                                                    int32_t numberOfValuesToReplay, const std::string& taskName = {},
                                                    const platform::Variant& taskData = {});
    std::shared_ptr<tasks::TaskCompletion> addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener,
                                                                 const std::string& valueName,
                                                                 int32_t numberOfValuesToReplay,
                                                                 const std::string& taskName = {},
                                                                 const platform::Variant& taskData = {});
    // The cache of the named value (without regard to case); "$DEFAULT" names the default value.
    std::shared_ptr<StudyValueCache> FindValueCache(const std::string& valueName) const;
    // A name that names no cache raises 91.
    StudyValue getStudyValue(const std::string& valueName, int32_t ref) const;
    void initialise(const std::shared_ptr<Study>& Study, const std::string& id,
                    const std::shared_ptr<knobbox::Parameters>& parameters, int32_t numberOfValuesToCache,
                    const std::vector<std::string>& inputValueNames,
                    const std::shared_ptr<indicore::Study>& underlyingStudy);
    // Bar bookkeeping for one input value.
    void notifyInput(const StudyValueEvent& ev) {
        if (ev.barNumber == barNumber_) {
            // Most values are not a bar's first: the flag is then false already, and is left unwritten.
            if (isNewBar_) isNewBar_ = false;
            return;
        }
        barNumber_ = ev.barNumber;
        ++localBarNumber_;
        barStartTime_ = ev.barStartTime;
        isNewBar_ = true;
    }
    // Publishes one output value to the dependants and then the listeners; a barStartTime of 0 is set
    // to the current bar's, in the caller's record.
    void NotifyValue(StudyValueEvent& ev);

private:
    // library-only: the lists themselves, made by initialise and kept for the foundation's life, and the
    // current bar's start time, for the study that publishes an output to them directly: its value goes
    // to the rows and listeners matched to the output's position when they were added.
    Studies& dependantsList() const { return *dependants_; }
    StudyValueListeners& listenersList() const { return *listeners_; }
    // Moves on whenever either list's version does.
    const uint64_t& listsVersion() const { return *listsVersion_; }
    platform::Date currentBarStartTime() const { return barStartTime_; }
    // library-only: the position of the cache among the foundation's outputs; -1 for a cache of another
    // study, and for any cache when there is no foundation (yet): a cache of no foundation has no position.
    static int32_t outputOf(const StudyValueCache& cache, const StudyFoundation* foundation) {
        return cache.outputOf_ == foundation ? cache.output_ : -1;
    }
    // library-only: whether the cache is an output of the foundation (not none) that no dependant and no
    // listener takes, as noteReceivers last found.
    static bool takenByNoOne(const StudyValueCache& cache, const StudyFoundation* foundation) {
        return cache.takenByNoOneOf_ == foundation;
    }
    friend class StudyBase;
    friend class InputStudy;

public:
    int32_t numberOfBarsRequired(int32_t studyNeeds) const;
    int32_t numberOfCachedValues(const std::string& valueName = {}) const;
    // A listener removed while a replay to it runs gets nothing more from that replay and is not
    // attached when it completes.
    void removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener);

    // tasks::TaskCompletionListener
    void taskCompleted(tasks::TaskCompletionEvent& ev) override;

private:
    struct Cache {
        std::shared_ptr<StudyValueCache> cache;
        bool isDefault = false;
    };
    // One listener's replay, which a removal of the listener closes.
    class ListenerReplay;

    std::shared_ptr<Study> owner(const char* procedure) const;
    void checkInitialised(const char* procedure) const;
    std::shared_ptr<tasks::TaskCompletion> track(std::shared_ptr<tasks::TaskCompletion> completion);
    // The caches stop naming this foundation: a study may keep one beyond it.
    void releaseCaches() noexcept;
    // Marks each output cache with the receivers that take it, after any change of the lists (also one
    // that failed part way).
    void noteReceivers() noexcept;

    bool initialised_ = false;
    std::weak_ptr<Study> owner_;
    std::string shortName_;
    std::string id_;
    std::vector<std::string> inputValueNames_;
    std::weak_ptr<Study> underlying_;
    std::shared_ptr<knobbox::Parameters> parameters_;
    std::shared_ptr<Studies> dependants_;
    std::shared_ptr<StudyValueListeners> listeners_;
    std::shared_ptr<uint64_t> listsVersion_;
    std::vector<Cache> caches_;
    int32_t numberOfValuesToCache_ = 0;
    int32_t barNumber_ = 0;
    platform::Date barStartTime_ = 0;
    int32_t localBarNumber_ = 0;
    bool isNewBar_ = false;
    bool replayUsingStudyValues_ = false;
    // The listener replays still running; removing a listener closes its own.
    std::vector<std::shared_ptr<ListenerReplay>> listenerReplays_;
};

} // namespace indicore
