/*
 * Hands out input handles, records sources and studies in the thread's StudyTable, and connects
 * them. A handle indexes two parallel vectors, which take a raw value from notifyInput straight to
 * its input study and position. Study rows name their underlying row by id, so a chain of rows
 * leads down to a source. addStudy creates, initialises and records a study without attaching it;
 * startStudy attaches it later. The session is linked last, either in startStudy or, when a replay
 * runs first, in taskCompleted.
 */
#include "studies/framework/StudyManager.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "runtime/TaskCompletion.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/PassScope.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyTable.h"
#include "studies/framework/ValueReplayTask.h"
#include "velmora/UtilityGlobals.h"

namespace indicore {

namespace {
const char* const kAddStudy = "Indicore25.StudyManager::addStudy";

// Keeps the fraction of a date and drops its whole days: 45000.75 gives 0.75. A value of 1.0 or
// less comes back unchanged.
platform::Date timeOfDay(platform::Date t) {
    return t > 1.0 ? t - platform::Int(t) : static_cast<double>(t);
}
} // namespace

std::shared_ptr<StudyManager> createStudyManager() {
    return std::make_shared<StudyManager>(StudyManager::key());
}

// Eleven empty rows exist before any input is added, so the size of inputs_ is not the number of
// handles given out; nextInputHandle_ is.
StudyManager::StudyManager(platform::Passkey<StudyManager>) : inputs_(11) {}
StudyManager::~StudyManager() {
    // Let go by a receiver while a value is delivered, perhaps one of this manager's own: its sources,
    // and with them their trees, stay until the delivery is over (notifyInput takes no reference).
    if (!PassScope::active()) return;
    for (auto& source : sources_)
        PassScope::holdUntilPassEnds(std::move(source));
    // addInput takes any input study, so a row can hold a source that is not in sources_.
    for (auto& row : inputs_)
        PassScope::holdUntilPassEnds(std::move(row.source));
}

std::shared_ptr<Study> StudyManager::addSource(const std::string& name) {
    auto source = InputStudy::create(platform::libraryKey);
    // Before setSessionTimes has run both times are still 0; that call then reaches this source
    // through sources_.
    source->initialiseSource(platform::libraryKey, name, sessionStartTime_, sessionEndTime_);
    // studyMgr stays empty in a source's row, so the search for an identical study in addStudy
    // passes over it.
    StudyTableEntry row;
    row.Study = source;
    row.studyName = name;
    row.studyID = source->id();
    auto& table = StudyTable::current();
    if (table->contains(row.studyID)) table->remove(row.studyID);
    table->add(row);
    sources_.push_back(source);
    return source;
}

int32_t StudyManager::addInput(const std::shared_ptr<Study>& source, const std::string& inputName,
                               const std::string& description, StudyInputTypes inputType, bool isDefault,
                               double tickSize) {
    // The cast also gives null for a null source, so both cases end in the same error.
    auto inputStudy = std::dynamic_pointer_cast<InputStudy>(source);
    if (!inputStudy)
        throw platform::Error(platform::errors::InvalidArgument, "Indicore25.StudyManager::addInput",
                              "Source must be an input study of this library");
    // Runs before a handle is taken: if the source refuses the input, for instance for a repeated
    // name, the exception leaves the rows and nextInputHandle_ as they were.
    const int32_t position =
        inputStudy->addInputValue(platform::libraryKey, inputName, description, inputType, isDefault, tickSize);
    const int32_t handle = nextInputHandle_;
    // Grows by ten rows while at least one spare row would still remain: handles 0 to 9 fit in the
    // first 11 rows, and handle 10 makes it 21.
    if (static_cast<size_t>(handle) + 1 >= inputs_.size()) inputs_.resize(inputs_.size() + 10);
    inputs_[static_cast<size_t>(handle)] =
        InputDescriptor{source, inputName, description, inputType, isDefault, tickSize};
    inputPositions_.resize(inputs_.size());
    // Handles count across all sources, positions within one source, so the two numbers differ as
    // soon as a second source has inputs.
    inputPositions_[static_cast<size_t>(handle)] = position;
    ++nextInputHandle_;
    return handle;
}

const InputDescriptor& StudyManager::input(int32_t inputHandle, const char* procedure) const {
    // Checked against the rows, not the handles given out: with two inputs added, handle 5 yields
    // an empty descriptor and handle 11 raises.
    if (inputHandle < 0 || static_cast<size_t>(inputHandle) >= inputs_.size())
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange,
                                    platform::errorSource("Indicore25", "StudyManager", procedure));
    return inputs_[static_cast<size_t>(inputHandle)];
}

InputDescriptor StudyManager::getInputDescriptor(int32_t inputHandle) const {
    return input(inputHandle, "getInputDescriptor");
}

void StudyManager::notifyInput(int32_t inputHandle, const platform::Variant& inputValue, platform::Date timestamp) {
    // One compare on every value: a negative handle is, unsigned, past any count of handles.
    if (static_cast<uint32_t>(inputHandle) >= static_cast<uint32_t>(nextInputHandle_))
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, "Indicore25.StudyManager::notifyInput");
    const InputDescriptor& row = inputs_[static_cast<size_t>(inputHandle)];
    // addInput took only input studies. No reference is taken: the source's delivery keeps it, and with
    // it every study and list of its tree, alive while a receiver lets go of the table, and this
    // manager, let go meanwhile, hands its sources over to the delivery rather than dropping them.
    // Nothing of the manager is touched once the value is handed over.
    static_cast<InputStudy*>(row.source.get())
        ->notifyInput(platform::libraryKey, inputPositions_[static_cast<size_t>(inputHandle)], inputValue, timestamp);
}

void StudyManager::setInputTicksize(int32_t inputHandle, double tickSize) {
    if (inputHandle < 0 || inputHandle >= nextInputHandle_)
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, "Indicore25.StudyManager::setInputTicksize");
    InputDescriptor& row = inputs_[static_cast<size_t>(inputHandle)];
    // The row holds its own copy of the tick size, which getInputDescriptor returns, so it is
    // updated along with the input study's value.
    row.tickSize = tickSize;
    std::dynamic_pointer_cast<InputStudy>(row.source)->setValueTicksize(platform::libraryKey, row.inputName, tickSize);
}

void StudyManager::setSessionTimes(platform::Date sessionStartTime, platform::Date sessionEndTime) {
    if (sessionTimesSet_)
        throw platform::Error(platform::errors::InvalidState, "Indicore.StudyManager:setSessionTimes",
                              "Session times have already been set");
    sessionStartTime_ = timeOfDay(sessionStartTime);
    sessionEndTime_ = timeOfDay(sessionEndTime);
    sessionTimesSet_ = true;
    // Only this manager's sources: another manager's sources trade on their own contract's hours.
    for (const auto& source : sources_)
        source->setSessionTimes(platform::libraryKey, sessionStartTime_, sessionEndTime_);
}

std::shared_ptr<Study> StudyManager::addStudy(const std::string& name, const std::shared_ptr<Study>& underlyingStudy,
                                              const std::vector<std::string>& inputValueNames,
                                              const std::shared_ptr<knobbox::Parameters>& parameters,
                                              const std::string& libraryName, int32_t numberOfValuesToCache) {
    if (!underlyingStudy)
        throw platform::Error(platform::errors::InvalidArgument, kAddStudy, "Underlying study must not be nothing");
    auto& table = StudyTable::current();
    const std::string underlyingId = underlyingStudy->id();
    const StudyTableEntry* underlyingRow = table->find(underlyingId);
    if (!underlyingRow)
        throw platform::Error(platform::errors::InvalidArgument, kAddStudy, "Underlying study id is invalid");
    // Copied out of the table, so the code below does not depend on a pointer into rows that may
    // change while the study is created.
    const StudyTableEntry underlying = *underlyingRow;

    auto registry = StudyLibraryManager::current();
    std::shared_ptr<knobbox::Parameters> params = parameters;
    // Defaults are resolved before the search, so a request without parameters can match a study
    // made earlier with equal ones.
    if (!params) params = registry->getStudyDefaultParameters(platform::libraryKey, name, libraryName);
    // A study whose library publishes no defaults takes an empty collection rather than none.
    if (!params) params = knobbox::createParameters();

    for (const auto& row : table->rows()) {
        // Study and library names match without regard to case, but input value names must agree
        // exactly and in order, and another cache size means another study. Parameters are
        // compared last, only for rows that match in everything else.
        if (row.studyMgr.get() != this || !platform::iequals(row.studyName, name) ||
            !platform::iequals(row.libName, libraryName) || row.underlyingStudyID != underlyingId ||
            row.numberOfCachedValues != numberOfValuesToCache || row.inputValueNames != inputValueNames || !row.Study)
            continue;
        if (params->equals(row.Study->parameters())) return row.Study;
    }

    auto study = registry->createStudy(name, libraryName);
    if (!study)
        throw platform::Error(platform::errors::InvalidArgument, "Indicore25.StudyManager::AddStudy",
                              "Can't create study " + name);

    // Inputs are paired by position, and the definitions count from 1: inputValueNames[0] belongs
    // to Item(1). Each input of the new study takes the tick size of the underlying value that
    // feeds it.
    auto inputs = study->StudyDefinition()->StudyInputDefinitions();
    for (size_t i = 0; i < inputValueNames.size(); ++i)
        study->setInputTicksize(inputs->Item(static_cast<int32_t>(i + 1))->name(),
                                underlyingStudy->getValueTicksize(inputValueNames[i]));

    const std::string id = velmora::generateGUIDString();

    // The root source: follow the chain down until a row holds an input study.
    std::shared_ptr<InputStudy> root;
    const StudyTableEntry* row = &underlying;
    // The step limit stops a chain that loops: with three rows at most four are visited, and root
    // is then still null, which raises the error below.
    for (int32_t steps = 0; row && steps <= table->count(); ++steps) {
        root = std::dynamic_pointer_cast<InputStudy>(row->Study);
        if (root) break;
        row = table->find(row->underlyingStudyID);
    }
    if (!root) throw platform::Error(platform::errors::InvalidArgument, kAddStudy, "Underlying study id is invalid");

    // The study's own session starts with the hours of the root source. Its builder is kept in the
    // row because linkStudySession needs it once the study is live.
    auto builder = periodix::createSessionBuilder();
    builder->sessionStartTime(root->session()->sessionStartTime());
    builder->sessionEndTime(root->session()->sessionEndTime());

    study->initialise(id, params, numberOfValuesToCache, inputValueNames, underlying.Study, builder->Session());

    // The row is entered only after initialise has returned, so an exception before this point
    // leaves no row for a half-made study.
    StudyTableEntry entry;
    // A counted reference: the manager lives at least as long as this row, even if its client lets
    // go of it.
    entry.studyMgr = shared_from_this();
    entry.inpStudy = root;
    entry.sessionBldr = builder;
    entry.Study = study;
    entry.studyName = name;
    entry.libName = libraryName;
    entry.studyID = id;
    entry.underlyingStudyID = underlyingId;
    entry.inputValueNames = inputValueNames;
    entry.numberOfCachedValues = numberOfValuesToCache;
    entry.studyStarted = false;
    table->add(entry);
    return study;
}

std::shared_ptr<tasks::TaskCompletion> StudyManager::startStudy(const std::shared_ptr<Study>& pStudy,
                                                                int32_t numberOfValuesToReplay,
                                                                const std::string& taskName,
                                                                const platform::Variant& taskData) {
    if (!pStudy) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Indicore25.StudyManager::startStudy");
    auto& table = StudyTable::current();
    StudyTableEntry row = table->item(pStudy->id());
    if (row.studyStarted) return nullptr;
    // The row is a copy, so the mark takes effect only through writeBack. It is written before the
    // study is attached, so a second start during that call finds it set and returns null.
    row.studyStarted = true;
    table->writeBack(row);
    StudyTableEntry underlying = table->item(row.underlyingStudyID);
    auto completion =
        underlying.Study->addStudy(row.Study, row.inputValueNames, numberOfValuesToReplay, taskName, taskData);
    // No completion means that the study was attached at once and can be linked now. Otherwise
    // this manager listens for the end of the replay and links in taskCompleted.
    if (!completion)
        linkStudySession(row.studyID);
    else
        completion->addTaskCompletionListener(shared_from_this());
    return completion;
}

void StudyManager::linkStudySession(const std::string& studyId) {
    StudyTableEntry row = StudyTable::current()->item(studyId);
    row.sessionBldr->setLinkable();
    // inpStudy is the root source, not the direct underlying study: for B on A on source S, the
    // session of B is linked to S.
    row.inpStudy->linkSession(platform::libraryKey, row.sessionBldr->Session());
}

void StudyManager::taskCompleted(tasks::TaskCompletionEvent& ev) {
    auto task = std::dynamic_pointer_cast<ValueReplayTask>(ev.source);
    // Replays that attach a value listener carry another discriminator and need no session link,
    // so they are ignored here.
    if (!task || task->discriminator() != TaskAddStudy) return;
    if (auto target = std::dynamic_pointer_cast<Study>(task->target())) linkStudySession(target->id());
}

void StudyManager::moveStudy(const std::shared_ptr<BarStudy>& studyToMove,
                             const std::shared_ptr<InputStudy>& newInputStudy,
                             const std::vector<std::string>& inputValueNames) {
    auto study = std::dynamic_pointer_cast<Study>(studyToMove);
    // Checked before the table is touched, so a missing study or source leaves the row unchanged.
    if (!study || !newInputStudy)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Indicore25.StudyManager::moveStudy");
    auto& table = StudyTable::current();
    StudyTableEntry row = table->item(study->id());
    // The chain walk in addStudy follows this id, so studies added later on top of the moved one
    // find the new source as their root.
    row.underlyingStudyID = newInputStudy->id();
    table->writeBack(row);
    // Attached with a replay count of 0 and no task name or data, before the study itself is told
    // to switch.
    newInputStudy->addStudy(study, inputValueNames, 0, {}, {});
    studyToMove->switchUnderlyingStudy(newInputStudy);
}

} // namespace indicore
