// The common body of a library study. A study class derives from StudyBase and writes only what is its
// own: customInitialise (reading its parameters, making its inner objects, looking up its output caches),
// customNotify (its computation for one input value), customNumberOfBarsRequired, customStudyDefinition,
// and its public value properties. Everything else of Study is answered by the StudyFoundation that the
// base creates in initialise and owns: identity, instance name and path, parameters, value caches,
// dependants, listeners and their replays, bar bookkeeping.
//
// The base follows one frame for every study: initialise creates the foundation, initialises it with
// this study and then runs customInitialise with the same six arguments, so the output caches exist when
// the study looks them up; notify runs the foundation's bar bookkeeping and then customNotify. A study
// whose input's tick size matters, or that answers getStudyValue itself, overrides that member.
//
// Writing a study, in the toolkit or in a study library of one's own, on the fast path:
//   - derive from StudyBase and call takeNumbers() in the constructor, overriding customNotifyNumber
//     as well as customNotify: a Double input then arrives as a double, with no Variant and no record
//     made for the study (customNotify still gets every other kind of value);
//   - look the output caches up once, in customInitialise, with valueCache(name), and keep them;
//   - for each output value, add it to its cache (addValue/updateValue with the input's bar number,
//     timestamp and bar start time) and then publish it with notifyValue(cache, value, ev), the value a
//     double or an int32_t: an output no one takes costs one compare, and one taken by a single
//     dependant and a single listener goes straight to them by its route;
//   - read the bar (isNewBar, localBarNumber) from foundation(), whose bookkeeping has been done for
//     the value by then; a member through which an owning study feeds an inner one directly calls
//     takeInput(ev) before the inner study's computation.
// A study on Study and StudyFoundation alone, publishing records of its own through NotifyValue, works
// the same but takes the general way, name by name, on every value.
//
// Made with std::make_shared by the study's library (the foundation holds the study weakly). Before
// initialise only StudyDefinition, baseStudy, getValueTicksize and setInputTicksize may be called; the
// delegated members raise 91 and id is empty. User-interface thread only.
#pragma once
#include "platform/Check.h"
#include "studies/framework/Inlining.h"
#include "studies/framework/PassScope.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyRecords.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class StudyBase : public Study, public std::enable_shared_from_this<StudyBase> {
public:
    ~StudyBase() override;

    // Study
    std::shared_ptr<Study> baseStudy() override;
    std::string id() const override;
    std::string instanceName() const override;
    std::string instancePath() const override;
    // The foundation's count over customNumberOfBarsRequired.
    int32_t numberOfBarsRequired() const override;
    // A copy of the parameters given to initialise.
    std::shared_ptr<knobbox::Parameters> parameters() const override;
    // customStudyDefinition: a new copy on every call.
    std::shared_ptr<indicore::StudyDefinition> StudyDefinition() const override;
    using Study::addStudy;
    std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>& pStudy,
                                                    const std::vector<std::string>& valueNames,
                                                    int32_t numberOfValuesToReplay, const std::string& taskName,
                                                    const platform::Variant& taskData) override;
    using Study::addStudyValueListener;
    std::shared_ptr<tasks::TaskCompletion> addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener,
                                                                 const std::string& valueName,
                                                                 int32_t numberOfValuesToReplay,
                                                                 const std::string& taskName,
                                                                 const platform::Variant& taskData) override;
    StudyValue getStudyValue(const std::string& valueName, int32_t ref) const override;
    // 0 for every value: only a study whose Part says so publishes a tick size.
    double getValueTicksize(const std::string& valueName) const override;
    void initialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                    int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                    const std::shared_ptr<Study>& underlyingStudy,
                    const std::shared_ptr<periodix::Session>& pSession) override;
    void notify(StudyValueEvent& ev) override;
    using Study::numberOfCachedValues;
    int32_t numberOfCachedValues(const std::string& valueName) const override;
    void removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) override;
    // Ignored: only a study whose Part says so uses its input's tick size.
    void setInputTicksize(const std::string& inputName, double tickSize) override;

    // library-only: notify for an input value that is a Double, to a study that takes numbers
    // (takesNumbers). ev is the deliverer's own record of the value: its value is the same number, but
    // its source and value name need not be this study's.
    void notifyNumber(platform::LibraryKey, double value, const StudyValueEvent& ev) {
        // Outside a delivery, a receiver may let go of the study.
        if (!PassScope::active()) [[unlikely]] {
            notifyNumberOutermost(value, ev);
            return;
        }
        takeInput(ev);
        customNotifyNumber(value, ev);
    }
    // library-only: notifyNumber from a deliverer that is itself inside a delivery, which holds the study.
    void notifyNumberInPass(platform::LibraryKey, double value, const StudyValueEvent& ev) {
        takeInput(ev);
        customNotifyNumber(value, ev);
    }
    // library-only: whether the study takes its Double input values through customNotifyNumber.
    bool takesNumbers(platform::LibraryKey) const noexcept { return takesNumbers_; }

protected:
    StudyBase();
    StudyBase(const StudyBase&) = delete;
    StudyBase& operator=(const StudyBase&) = delete;

    // Runs after the foundation is initialised, with initialise's arguments.
    virtual void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                                  int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                                  const std::shared_ptr<Study>& underlyingStudy,
                                  const std::shared_ptr<periodix::Session>& pSession) = 0;
    // One input value, after the foundation's bar bookkeeping (isNewBar, localBarNumber).
    virtual void customNotify(StudyValueEvent& ev) = 0;
    // One input value that is a Double, after the foundation's bar bookkeeping, for a study that said
    // takeNumbers: the study's work on it must be customNotify's, as ev is not the study's own record
    // (its source and value name are the publishing study's). A study that tells its inputs apart by
    // name does not take numbers. By default the value goes to customNotify in a record of its own.
    virtual void customNotifyNumber(double value, const StudyValueEvent& ev);
    // Called from the constructor of a study that overrides customNotifyNumber: a study's output then
    // hands its Double values over without making a record for it.
    void takeNumbers() noexcept { takesNumbers_ = true; }
    // The bars the study itself needs before its output is complete.
    virtual int32_t customNumberOfBarsRequired() const = 0;
    virtual std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const = 0;

    // The study's one way in for an input value: the foundation's bar bookkeeping for ev, which comes
    // before anything of the study's own reads the bar (isNewBar, localBarNumber) for it. notify and
    // notifyNumber do it and then hand the value on; a member through which an owning study feeds an
    // inner one directly (an inner average) does it first too, never calling the foundation's
    // bookkeeping itself. Inline, so that a direct feed costs what the bookkeeping does. Raises 91 before
    // initialise.
    INDICORE_INLINING(always) void takeInput(const StudyValueEvent& ev) {
        StudyFoundation& f = foundation();
        f.notifyInput(ev);
        // What the study then reads of the bar is ev's.
        TK_CHECK(f.barNumber() == ev.barNumber);
    }

    // The foundation; raises 91 before initialise.
    StudyFoundation& foundation() const {
        if (!foundation_) notInitialised();
        return *foundation_;
    }
    // The cache of the named output value; raises 91 when no value of the definition has that name.
    std::shared_ptr<StudyValueCache> valueCache(const std::string& valueName) const;

    // Whether no dependant and no listener has ever been attached: then no notifyValue of any output or
    // name delivers anything (rows are never taken off the lists), and a study that publishes several
    // values can pass them all over on this one check.
    bool publishesToNoOne() const noexcept {
        return foundation_ && dependants_->count() == 0 && listeners_->count() == 0;
    }

    // Publishes one output value to the dependants and then the listeners: this study as the source, the
    // name exactly as the output's definition spells it (the cache's name), and the bar number, timestamp
    // and bar start time of the input value ev. The value is expected in its cache already.
    void notifyValue(const StudyValueCache& output, const platform::Variant& value, const StudyValueEvent& ev) {
        // Most outputs have no one attached: then there is nothing to publish, and this stays one compare.
        if (StudyFoundation::takenByNoOne(output, foundation_.get())) return;
        const int32_t position = StudyFoundation::outputOf(output, foundation_.get());
        // An output of the study's that someone takes has a receiver: a dependant, or else a listener. (What
        // a cache of another's says is not asked for: it is published by its name.)
        const bool toDependants = (output.receivers() & StudyValueCache::kDependants) != 0;
        publishValue(position, toDependants, output, value, ev);
    }
    // The same for a Double: the value's Variant is made only when someone takes it.
    template <class D>
    requires std::same_as<D, double>
    void notifyValue(const StudyValueCache& output, D value, const StudyValueEvent& ev) {
        const StudyFoundation* const foundation = foundation_.get();
        if (StudyFoundation::takenByNoOne(output, foundation)) return;
        publishNumber(foundation, output, value, ev);
    }
    // The same for a Long: the value's Variant is made only when someone takes it.
    template <class L>
    requires std::same_as<L, int32_t>
    void notifyValue(const StudyValueCache& output, L value, const StudyValueEvent& ev) {
        if (StudyFoundation::takenByNoOne(output, foundation_.get())) return;
        publishLong(output, value, ev);
    }
    // For an output that holds a number or nothing yet (Empty): held has `has` and a double or int32_t
    // `value`. Its new row, or its newest row replaced, with the input value ev's bar data: the number
    // when held has one, else Empty; inline, with no Variant for a number, so that a study keeping several
    // such outputs adds them all in its own frame.
    template <class Held>
    INDICORE_INLINING(always)
    static void addHeld(StudyValueCache& output, const Held& held, const StudyValueEvent& ev) {
        if (held.has)
            output.addValue(held.value, ev.barNumber, ev.timestamp, ev.barStartTime);
        else
            output.addEmpty(ev.barNumber, ev.timestamp, ev.barStartTime);
    }
    template <class Held>
    INDICORE_INLINING(always)
    static void updateHeld(StudyValueCache& output, const Held& held, const StudyValueEvent& ev) {
        if (held.has)
            output.updateValue(held.value, ev.barNumber, ev.timestamp);
        else
            output.updateValue(platform::Variant(), ev.barNumber, ev.timestamp);
    }
    // notifyValue for held's number; nothing yet is not published.
    template <class Held>
    INDICORE_INLINING(always)
    void notifyHeld(const StudyValueCache& output, const Held& held, const StudyValueEvent& ev) {
        if (held.has) notifyValue(output, held.value, ev);
    }
    // One input value of an output with one value a bar that a running computation keeps (the
    // framework's averagers and moving windows): step.take(isNewBar(), empty, x) takes it, false when it
    // changes nothing (the bar's value again); step.has() and step.value() then give the output's value.
    // It goes into output's row for ev, Empty until there is a number: a new row on a new bar and for the
    // first value taken (a raw value, bar number 0, before any bar is not new and has no row to replace),
    // else the newest row replaced. hasLatest and latest then hold it (latest the step's value also when
    // there is none), and it is published; nothing yet only when publishEmpty, as Empty. Inline, so that a
    // study's notify and its direct feeds run the whole step in their own frame.
    template <bool publishEmpty, class Step>
    INDICORE_INLINING(always)
    void takeOneABar(Step& step, const std::shared_ptr<StudyValueCache>& output, bool& hasLatest, double& latest,
                     const StudyValueEvent& ev, bool empty, double x) {
        const bool newBar = foundation().isNewBar();
        if (!step.take(newBar, empty, x)) return;
        const bool addRow = newBar || output->count() == 0;
        // A number goes to the cache and the receivers without a Variant.
        if (!step.has()) {
            if constexpr (publishEmpty) {
                const platform::Variant nothing;
                if (addRow)
                    output->addValue(nothing, ev.barNumber, ev.timestamp, ev.barStartTime);
                else
                    output->updateValue(nothing, ev.barNumber, ev.timestamp, 0, 0);
                hasLatest = false;
                latest = step.value();
                notifyValue(*output, nothing, ev);
            } else {
                if (addRow)
                    output->addValue(platform::Variant(), ev.barNumber, ev.timestamp, ev.barStartTime);
                else
                    output->updateValue(platform::Variant(), ev.barNumber, ev.timestamp, 0, 0);
                hasLatest = false;
                latest = step.value();
            }
            return;
        }
        if (addRow)
            output->addValue(step.value(), ev.barNumber, ev.timestamp, ev.barStartTime);
        else
            output->updateValue(step.value(), ev.barNumber, ev.timestamp, 0, 0);
        hasLatest = true;
        latest = step.value();
        notifyValue(*output, step.value(), ev);
    }
    // The same under a name that has no cache (a study that answers getStudyValue itself).
    void notifyValue(const std::string& valueName, const platform::Variant& value, const StudyValueEvent& ev);
    // The same for a Double: the value's Variant is made only when someone may take it.
    template <class D>
    requires std::same_as<D, double>
    void notifyValue(const std::string& valueName, D value, const StudyValueEvent& ev) {
        // A study with no one attached publishes nothing: then this stays a few instructions, with no call
        // (rows are never taken off the lists, so a count of 0 is a list never used).
        if (foundation_ && dependants_->count() == 0 && listeners_->count() == 0) return;
        notifyNumber(valueName, value, ev);
    }

private:
    class Publisher;
    void notifyNumber(const std::string& valueName, double value, const StudyValueEvent& ev);
    [[noreturn]] static void notInitialised();
    // notify when no delivery is under way: the study is held until it returns.
    INDICORE_INLINING(never) void notifyOutermost(StudyValueEvent& ev);
    INDICORE_INLINING(never) void notifyNumberOutermost(double value, const StudyValueEvent& ev);
    // position: the output's among the foundation's, or -1 when it is none of them (or there is no
    // foundation yet); toDependants: whether a dependant takes it (when none does, a listener does), not
    // asked when the position is -1.
    void publishValue(int32_t position, bool toDependants, const StudyValueCache& output,
                      const platform::Variant& value, const StudyValueEvent& ev);
    // publishValue for a Long, whose Variant is made out of line, so that the frame of a study that
    // publishes Longs no one takes has no room or clean-up for one.
    INDICORE_INLINING(never) void publishLong(const StudyValueCache& output, int32_t value, const StudyValueEvent& ev);
    // publishValue for a Double, which becomes a Variant only in the record; whether the cache is an
    // output of the study's foundation (foundation_, as the caller holds it), and whether a dependant
    // takes it, are read off the cache where they are needed.
    void publishNumber(const StudyFoundation* foundation, const StudyValueCache& output, double value,
                       const StudyValueEvent& ev);

    std::shared_ptr<StudyFoundation> foundation_;
    // The foundation's dependants and listeners, held here too: one load fewer on every value.
    Studies* dependants_ = nullptr;
    StudyValueListeners* listeners_ = nullptr;
    // The foundation's count of changes to either list, which an output's route is checked against.
    const uint64_t* listsVersion_ = nullptr;
    std::unique_ptr<Publisher> publisher_;
    bool takesNumbers_ = false;
};

} // namespace indicore
