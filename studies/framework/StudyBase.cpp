#include "studies/framework/StudyBase.h"

#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "studies/framework/PassScope.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

#include <bit>
#include <forward_list>
#include <vector>

namespace indicore {

// The outgoing records: one per output value, set up when the output is first published (this study
// as the source, the output's name, its position among the foundation's outputs) and reused for every
// value after. A value published while the same output's record is still being delivered (a receiver
// making the study publish again) gets a record of its own. Between values a record holds no value.
class StudyBase::Publisher {
public:
    // An output of the study's foundation, whose receivers were just asked.
    template <class Value>
    INDICORE_INLINING(always)
    inline void publishOutput(StudyBase& study, bool toDependants, const StudyValueCache& cache, const Value& value,
                              const StudyValueEvent& ev) {
        // The cache keeps its output's row from the first value on.
        auto* out = static_cast<Output*>(cache.publisherSlot());
        if (!out) [[unlikely]]
            out = &output(study, &cache, cache.valueName());
        send(study, *out, toDependants, cache.valueName(), value, ev);
    }

    // A Double of an output of the study's foundation, whose receivers were just asked: straight to the
    // receivers the output's route was set up for, while neither list has changed since.
    INDICORE_INLINING(always)
    static inline void publishNumberOutput(StudyBase& study, const StudyValueCache& cache, double value,
                                           const StudyValueEvent& ev) {
        auto* out = static_cast<Output*>(cache.publisherSlot());
        if (!out || !PassScope::active()) [[unlikely]] {
            study.publisher_->publishInGeneral(study, cache, value, ev);
            return;
        }
        // Set up again out of line, so that no call on the way to the route keeps this frame's values.
        if (out->listsVersion != *study.listsVersion_) [[unlikely]] {
            study.publisher_->routeAndPublish(study, cache, value, ev);
            return;
        }
        // An output taken by several goes the general way, without its lists being looked through again
        // on every value while they stay as they are; so does one published while it is being delivered.
        if (!out->flags.routedAndIdle()) [[unlikely]] {
            study.publisher_->publishInGeneral(study, cache, value, ev);
            return;
        }
        sendRouted(study, *out, cache.valueName(), value, ev);
    }
    INDICORE_INLINING(never)
    void routeAndPublish(StudyBase& study, const StudyValueCache& cache, double value, const StudyValueEvent& ev) {
        auto& out = *static_cast<Output*>(cache.publisherSlot());
        // An output being delivered goes the general way before its route is looked at.
        if (!out.flags.delivering) route(study, out);
        if (!out.flags.routedAndIdle()) {
            publishInGeneral(study, cache, value, ev);
            return;
        }
        sendRouted(study, out, cache.valueName(), value, ev);
    }
    // Off the routed path, which stays small without it.
    // Whether a dependant takes the output is read here, off the path of the value that needs it not.
    INDICORE_INLINING(never)
    void publishInGeneral(StudyBase& study, const StudyValueCache& cache, double value, const StudyValueEvent& ev) {
        publishOutput(study, (cache.receivers() & StudyValueCache::kDependants) != 0, cache, value, ev);
    }

    INDICORE_INLINING(never)
    void publishOther(StudyBase& study, const StudyValueCache& cache, double value, const StudyValueEvent& ev) {
        publish(study, &cache, cache.valueName(), platform::Variant(value), ev);
    }

    void publish(StudyBase& study, const StudyValueCache* cache, const std::string& valueName,
                 const platform::Variant& value, const StudyValueEvent& ev) {
        Output* found = nullptr;
        if (cache)
            for (auto& candidate : outputs_)
                if (candidate.cache == cache) {
                    found = &candidate;
                    break;
                }
        Output& out = found ? *found : output(study, cache, valueName);
        // Many outputs have no one attached: then there is nothing to deliver, and this stays a few
        // instructions.
        bool toDependants = false;
        if (out.position >= 0) {
            toDependants = study.dependants_->takes(platform::libraryKey, out.position);
            if (!toDependants && !study.listeners_->takes(platform::libraryKey, out.position)) return;
        }
        send(study, out, toDependants, valueName, value, ev);
    }

private:
    struct Output {
        const StudyValueCache* cache = nullptr;
        std::string name;
        int32_t position = -1;
        const platform::Object* self = nullptr; // the study as its record's source names it
        StudyValueEvent record;
        // Whether the record is being delivered, and what the route found at the versions below; side by
        // side, so that a routed value asks both at once.
        struct Flags {
            bool delivering = false;
            bool routed = false;
            [[nodiscard]] bool routedAndIdle() const noexcept {
                return std::bit_cast<uint16_t>(*this) == std::bit_cast<uint16_t>(Flags{false, true});
            }
        };
        static_assert(sizeof(Flags) == sizeof(uint16_t));
        Flags flags;
        KnownName known; // name, set once the row is in the list
        // The output's route, for the lists' versions it was set up at: the one dependant that takes
        // the output (or none) with the input name it receives it under, and the one listener (or none).
        // An output taken by more than one of either has no route and goes the general way. The
        // foundation's count of both lists' changes is checked on every value, the listeners' own
        // version only after the dependant has had the value.
        uint64_t listsVersion = ~uint64_t{0};
        uint64_t listenersVersion = ~uint64_t{0};
        Study* dependant = nullptr;
        const KnownName* dependantName = nullptr;
        StudyValueListener* listener = nullptr;
        StudyBase* numberDependant = nullptr; // the dependant, when it takes numbers
        // Who the route reaches first: most outputs reach a listener alone.
        enum class First : uint8_t { Listener, NumberDependant, Dependant };
        First first = First::Listener;
        // The dependant's copy of the record, so that the listeners' is still the output's whatever the
        // dependant does to its own. Between values it holds no value either.
        StudyValueEvent handOff;
    };

    // Ends a delivery of the output's record, also one a receiver's error cut short. Inline where it is
    // made, where a scope guard's call would be made on every value.
    struct Delivering {
        Output& out;
        INDICORE_INLINING(always) explicit Delivering(Output& output) : out(output) {}
        Delivering(const Delivering&) = delete;
        Delivering& operator=(const Delivering&) = delete;
        INDICORE_INLINING(always) ~Delivering() {
            out.flags.delivering = false;
            releaseValue(out.record);
        }
    };

    // Sets the output's route up for the lists as they are now, or marks it as having none.
    INDICORE_INLINING(never) static void route(StudyBase& study, Output& out) {
        const int32_t position = out.position;
        const KnownName* name = nullptr;
        Study* dependant = study.dependants_->soleTaker(platform::libraryKey, position, name);
        StudyValueListener* listener = study.listeners_->soleListener(platform::libraryKey, position);
        const bool routed = (dependant || !study.dependants_->takes(platform::libraryKey, position)) &&
                            (listener || !study.listeners_->takes(platform::libraryKey, position));
        out.dependant = dependant;
        out.dependantName = name;
        // A study that takes numbers gets the output's own record, with no copy of it.
        auto* base = dynamic_cast<StudyBase*>(dependant);
        out.numberDependant = base && base->takesNumbers(platform::libraryKey) ? base : nullptr;
        out.first = out.numberDependant ? Output::First::NumberDependant
                    : dependant         ? Output::First::Dependant
                                        : Output::First::Listener;
        out.listener = listener;
        out.flags.routed = routed;
        out.listsVersion = *study.listsVersion_;
        out.listenersVersion = study.listeners_->version(platform::libraryKey);
    }

    // As sendInPass and deliver, by the output's route: the dependant, then the listener, each as the
    // lists would call them. Should a receiver change the listeners meanwhile, they are asked again. A
    // record that a receiver left naming another source or value, or holding another kind of value, is
    // put right out of line, so that no call but the receivers' keeps this frame's values.
    INDICORE_INLINING(always)
    static inline void sendRouted(StudyBase& study, Output& out, const std::string& valueName, double value,
                                  const StudyValueEvent& ev) {
        const StudyValueEvent& held = out.record;
        if (held.source.get() != out.self || !out.known.isIn(held.valueName) ||
            held.value.VarType() != platform::vbDouble) [[unlikely]] {
            mendAndSend(study, out, valueName, value, ev);
            return;
        }
        deliverRouted(study, out, value, ev);
    }
    INDICORE_INLINING(never)
    static void mendAndSend(StudyBase& study, Output& out, const std::string& valueName, double value,
                            const StudyValueEvent& ev) {
        {
            out.flags.delivering = true;
            platform::ScopeGuard done([&out] {
                out.flags.delivering = false;
                releaseValue(out.record);
            });
            StudyValueEvent& record = out.record;
            if (record.source.get() != out.self) record.source = study.shared_from_this();
            if (!out.known.isIn(record.valueName)) record.valueName = valueName;
            setValue(record, value);
        }
        // The record holds a Double now, which its release leaves in place.
        deliverRouted(study, out, value, ev);
    }
    // sendRouted for a record that names the study and the output and holds a Double.
    INDICORE_INLINING(always)
    static inline void deliverRouted(StudyBase& study, Output& out, double value, const StudyValueEvent& ev) {
        out.flags.delivering = true;
        const Delivering done(out);
        StudyValueEvent& record = out.record;
        setValue(record, value);
        record.timestamp = ev.timestamp;
        record.barNumber = ev.barNumber;
        // A raw input value has no bar start time: most values take the current bar's, so this is a select,
        // on the bits: a start of 0 or -0 (as it compares equal to 0) takes the current bar's.
        const auto start = std::bit_cast<uint64_t>(ev.barStartTime);
        const auto current = std::bit_cast<uint64_t>(study.foundation_->currentBarStartTime());
        record.barStartTime = std::bit_cast<platform::Date>((start << 1) == 0 ? current : start);
        if (out.first != Output::First::Listener) {
            const uint64_t listenersVersion = out.listenersVersion;
            if (out.first == Output::First::Dependant) {
                // Its copy and its call take room in the frame that a study taking numbers does without.
                handOffAndListen(study, out, *out.dependant, listenersVersion);
                return;
            }
            // The route is taken only inside a delivery.
            out.numberDependant->notifyNumberInPass(platform::libraryKey, value, record);
            if (study.listeners_->version(platform::libraryKey) != listenersVersion) [[unlikely]] {
                study.listeners_->notify(platform::libraryKey, record, out.position);
                return;
            }
        }
        if (StudyValueListener* const listener = out.listener)
            study.listeners_->notifySole(platform::libraryKey, *listener, record);
    }
    INDICORE_INLINING(never)
    static void handOffAndListen(StudyBase& study, Output& out, Study& dependant, uint64_t listenersVersion) {
        StudyValueEvent& record = out.record;
        handOff(study, out, dependant, record);
        if (study.listeners_->version(platform::libraryKey) != listenersVersion) [[unlikely]] {
            study.listeners_->notify(platform::libraryKey, record, out.position);
            return;
        }
        if (StudyValueListener* const listener = out.listener)
            study.listeners_->notifySole(platform::libraryKey, *listener, record);
    }

    INDICORE_INLINING(always)
    static inline void handOff(StudyBase& study, Output& out, Study& dependant, const StudyValueEvent& record) {
        StudyValueEvent& copy = out.handOff;
        platform::ScopeGuard done([&copy] { releaseValue(copy); });
        if (copy.source.get() != out.self) [[unlikely]]
            copy.source = study.shared_from_this();
        if (!out.dependantName->isIn(copy.valueName)) [[unlikely]]
            copy.valueName = out.dependantName->name();
        copy.value = record.value;
        copy.timestamp = record.timestamp;
        copy.barNumber = record.barNumber;
        copy.barStartTime = record.barStartTime;
        // Rows are never removed, so the dependant outlives a change of the table during the call.
        dependant.notify(copy);
    }

    // The value goes into the record as it is: a Double without a Variant on the way.
    static void setValue(StudyValueEvent& record, const platform::Variant& value) { record.value = value; }
    INDICORE_INLINING(always) static void setValue(StudyValueEvent& record, double value) {
        // Over a Double, in place, with no Variant of it made on the way; over anything else, out of line.
        if (record.value.VarType() == platform::vbDouble) [[likely]] {
            // A Variant copied over one of its own kind writes the number in place.
            const platform::Variant number(value);
            record.value = number;
            return;
        }
        setValueOverOther(record, value);
    }
    INDICORE_INLINING(never) static void setValueOverOther(StudyValueEvent& record, double value) {
        record.value = platform::Variant(value);
    }

    template <class Value>
    INDICORE_INLINING(always)
    static inline void send(StudyBase& study, Output& out, bool toDependants, const std::string& valueName,
                            const Value& value, const StudyValueEvent& ev) {
        // Published outside a delivery, the study may be let go by a receiver.
        if (!PassScope::active()) [[unlikely]] {
            sendOutermost(study, out, toDependants, valueName, value, ev);
            return;
        }
        sendInPass(study, out, toDependants, valueName, value, ev);
    }
    template <class Value>
    INDICORE_INLINING(never)
    static void sendOutermost(StudyBase& study, Output& out, bool toDependants, const std::string& valueName,
                              const Value& value, const StudyValueEvent& ev) {
        PassScope::Holding scope(study);
        sendInPass(study, out, toDependants, valueName, value, ev);
    }
    template <class Value>
    INDICORE_INLINING(always)
    static inline void sendInPass(StudyBase& study, Output& out, bool toDependants, const std::string& valueName,
                                  const Value& value, const StudyValueEvent& ev) {
        if (out.flags.delivering) [[unlikely]] {
            sendOwn(study, out, toDependants, valueName, value, ev);
            return;
        }
        out.flags.delivering = true;
        platform::ScopeGuard done([&out] {
            out.flags.delivering = false;
            releaseValue(out.record);
        });
        // A receiver may have changed the record the last time round.
        if (out.record.source.get() != out.self) [[unlikely]]
            out.record.source = study.shared_from_this();
        if (!out.known.isIn(out.record.valueName)) [[unlikely]]
            out.record.valueName = valueName;
        deliver(study, out.position, toDependants, out.record, value, ev);
    }
    // A value published while the output's record is still being delivered gets a record of its own.
    template <class Value>
    INDICORE_INLINING(never)
    static void sendOwn(StudyBase& study, const Output& out, bool toDependants, const std::string& valueName,
                        const Value& value, const StudyValueEvent& ev) {
        StudyValueEvent own;
        own.source = study.shared_from_this();
        own.valueName = valueName;
        deliver(study, out.position, toDependants, own, value, ev);
    }

    template <class Value>
    INDICORE_INLINING(always)
    static inline void deliver(StudyBase& study, int32_t position, bool toDependants, StudyValueEvent& record,
                               const Value& value, const StudyValueEvent& ev) {
        setValue(record, value);
        record.timestamp = ev.timestamp;
        record.barNumber = ev.barNumber;
        record.barStartTime = ev.barStartTime;
        if (position < 0) {
            study.foundation().NotifyValue(record);
            return;
        }
        // As the foundation's NotifyValue, to the receivers matched to the output's position, which were
        // just asked: when no dependant takes the value, a listener does.
        if (record.barStartTime == 0) record.barStartTime = study.foundation_->currentBarStartTime();
        if (!toDependants) {
            study.listeners_->notifyTaken(platform::libraryKey, record, position);
            return;
        }
        study.dependants_->notifyTaken(platform::libraryKey, record, position);
        // A dependant gets a copy of the record, so the name the listeners are matched by is still the
        // output's.
        study.listeners_->notify(platform::libraryKey, record, position);
    }

    // Off the common path: an output published by name, or the first value of an output.
    INDICORE_INLINING(never)
    Output& output(StudyBase& study, const StudyValueCache* cache, const std::string& valueName) {
        // A cache is its output's only while it has the same position: a cache let go of may be followed
        // by another at the same address.
        const int32_t position = cache ? StudyFoundation::outputOf(*cache, &study.foundation()) : -1;
        for (auto& out : outputs_)
            if (cache ? out.cache == cache && out.position == position
                      : (!out.cache && sameName(out.name, valueName))) {
                if (cache && position >= 0) {
                    // The lists may be new ones (a study initialised again) whose versions say nothing
                    // of the route.
                    out.listsVersion = out.listenersVersion = ~uint64_t{0};
                    cache->publisherSlot(&out);
                }
                return out;
            }
        // A list of a few rows, each holding its record where it was made: receivers hold on to the
        // record during delivery while another output may be added.
        auto& out = outputs_.emplace_front();
        out.cache = cache;
        out.name = valueName;
        out.position = position;
        out.self = &study;
        out.record.source = study.shared_from_this();
        out.record.valueName = valueName;
        out.known = KnownName(out.name);
        // An output of the foundation's is found through its cache from now on.
        if (position >= 0) cache->publisherSlot(&out);
        return out;
    }

    std::forward_list<Output> outputs_;
};

StudyBase::StudyBase() : publisher_(std::make_unique<Publisher>()) {}
StudyBase::~StudyBase() = default;

void StudyBase::notInitialised() {
    platform::raiseRuntimeError(platform::vberr::ObjectNotSet);
}

std::shared_ptr<StudyValueCache> StudyBase::valueCache(const std::string& valueName) const {
    auto cache = foundation().FindValueCache(valueName);
    if (!cache) platform::raiseRuntimeError(platform::vberr::ObjectNotSet);
    return cache;
}

std::shared_ptr<Study> StudyBase::baseStudy() {
    return shared_from_this();
}

std::string StudyBase::id() const {
    // Asked of a study before it is initialised when the framework looks for an identical one.
    return foundation_ ? foundation_->id() : std::string();
}

std::string StudyBase::instanceName() const {
    return foundation().instanceName();
}

std::string StudyBase::instancePath() const {
    return foundation().instancePath();
}

int32_t StudyBase::numberOfBarsRequired() const {
    return foundation().numberOfBarsRequired(customNumberOfBarsRequired());
}

std::shared_ptr<knobbox::Parameters> StudyBase::parameters() const {
    return foundation().parameters();
}

std::shared_ptr<indicore::StudyDefinition> StudyBase::StudyDefinition() const {
    return customStudyDefinition();
}

std::shared_ptr<tasks::TaskCompletion> StudyBase::addStudy(const std::shared_ptr<Study>& pStudy,
                                                           const std::vector<std::string>& valueNames,
                                                           int32_t numberOfValuesToReplay, const std::string& taskName,
                                                           const platform::Variant& taskData) {
    return foundation().addStudy(pStudy, valueNames, numberOfValuesToReplay, taskName, taskData);
}

std::shared_ptr<tasks::TaskCompletion>
StudyBase::addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener, const std::string& valueName,
                                 int32_t numberOfValuesToReplay, const std::string& taskName,
                                 const platform::Variant& taskData) {
    return foundation().addStudyValueListener(listener, valueName, numberOfValuesToReplay, taskName, taskData);
}

StudyValue StudyBase::getStudyValue(const std::string& valueName, int32_t ref) const {
    return foundation().getStudyValue(valueName, ref);
}

double StudyBase::getValueTicksize(const std::string&) const {
    return 0;
}

void StudyBase::initialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                           int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                           const std::shared_ptr<Study>& underlyingStudy,
                           const std::shared_ptr<periodix::Session>& pSession) {
    auto foundation = std::make_shared<StudyFoundation>();
    foundation->initialise(shared_from_this(), id, params, numberOfValuesToCache, valueNames, underlyingStudy);
    foundation_ = std::move(foundation);
    dependants_ = &foundation_->dependantsList();
    listeners_ = &foundation_->listenersList();
    listsVersion_ = &foundation_->listsVersion();
    customInitialise(id, params, numberOfValuesToCache, valueNames, underlyingStudy, pSession);
}

void StudyBase::notify(StudyValueEvent& ev) {
    // Outside a delivery, a receiver may let go of the study.
    if (!PassScope::active()) [[unlikely]] {
        notifyOutermost(ev);
        return;
    }
    takeInput(ev);
    customNotify(ev);
}

void StudyBase::notifyOutermost(StudyValueEvent& ev) {
    // With no receiver attached, nothing the study reaches can let go of it: a study fed directly (an
    // inner study, a test) takes no counted reference per value. (A value published meanwhile still holds
    // the study for its delivery.)
    if (foundation_ && dependants_->empty(platform::libraryKey) && listeners_->empty(platform::libraryKey)) {
        takeInput(ev);
        customNotify(ev);
        return;
    }
    PassScope::Holding scope(*this);
    takeInput(ev);
    customNotify(ev);
}

void StudyBase::notifyNumberOutermost(double value, const StudyValueEvent& ev) {
    // As notifyOutermost.
    if (foundation_ && dependants_->empty(platform::libraryKey) && listeners_->empty(platform::libraryKey)) {
        takeInput(ev);
        customNotifyNumber(value, ev);
        return;
    }
    PassScope::Holding scope(*this);
    takeInput(ev);
    customNotifyNumber(value, ev);
}

void StudyBase::customNotifyNumber(double value, const StudyValueEvent& ev) {
    StudyValueEvent own = ev;
    own.value = platform::Variant(value);
    customNotify(own);
}

int32_t StudyBase::numberOfCachedValues(const std::string& valueName) const {
    return foundation().numberOfCachedValues(valueName);
}

void StudyBase::removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) {
    foundation().removeStudyValueListener(listener);
}

void StudyBase::setInputTicksize(const std::string&, double) {}

void StudyBase::publishValue(int32_t position, bool toDependants, const StudyValueCache& output,
                             const platform::Variant& value, const StudyValueEvent& ev) {
    if (position >= 0)
        publisher_->publishOutput(*this, toDependants, output, value, ev);
    else
        publisher_->publish(*this, &output, output.valueName(), value, ev);
}

void StudyBase::publishLong(const StudyValueCache& output, int32_t value, const StudyValueEvent& ev) {
    const int32_t position = StudyFoundation::outputOf(output, foundation_.get());
    const bool toDependants = position >= 0 && (output.receivers() & StudyValueCache::kDependants) != 0;
    publishValue(position, toDependants, output, platform::Variant(value), ev);
}

void StudyBase::publishNumber(const StudyFoundation* foundation, const StudyValueCache& output, double value,
                              const StudyValueEvent& ev) {
    // The Variant of a cache that is no output of the study's is made out of line, so that it takes no
    // room in the frame of every routed publish. A cache is an output of the foundation's exactly while
    // it names that foundation. Before initialise a cache that names none matches the missing one, but it
    // has no publisher slot either: the general way it then takes raises for the foundation, as the way
    // of other caches does.
    if (output.outputOf_ != foundation) [[unlikely]] {
        publisher_->publishOther(*this, output, value, ev);
        return;
    }
    Publisher::publishNumberOutput(*this, output, value, ev);
}

void StudyBase::notifyValue(const std::string& valueName, const platform::Variant& value, const StudyValueEvent& ev) {
    // Nobody to publish to: the foundation's lists would deliver nothing (rows are never taken off, so an
    // empty list has never had a receiver).
    if (foundation_ && dependants_->empty(platform::libraryKey) && listeners_->empty(platform::libraryKey)) return;
    publisher_->publish(*this, nullptr, valueName, value, ev);
}

void StudyBase::notifyNumber(const std::string& valueName, double value, const StudyValueEvent& ev) {
    if (foundation_ && dependants_->empty(platform::libraryKey) && listeners_->empty(platform::libraryKey)) return;
    publisher_->publish(*this, nullptr, valueName, platform::Variant(value), ev);
}

} // namespace indicore
