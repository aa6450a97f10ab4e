/*
 * Keeps the calling thread's table of study libraries and passes study requests and library errors
 * through it. Add appends a row and gives the library that row's index as its handle; requests for
 * studies, definitions and default parameters go through lookup, which asks the rows in order.
 * Removal empties a row in place, so rows_ never shrinks and lastIndex_ stays the index of its
 * last row. Libraries may call back into the registry while they are asked or terminated, so rows
 * are read again by index after such calls.
 */
#include "studies/framework/StudyLibraryManager.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/PerThread.h"
#include "studies/framework/StudyLibrary.h"

namespace indicore {

namespace {
// Libraries usually keep the registry that initialised them, so registry and libraries hold each other;
// a registry the thread lets go of therefore empties its rows first.
const platform::PerThread<StudyLibraryManager>
    tRegistries(platform::ThreadServiceRank::Studies,
                [](StudyLibraryManager& registry) { StudyLibraryManager::retire(platform::libraryKey, registry); });
const char* const kAddSource = "Indicore25.StudyLibraryManager::Add";
} // namespace

const std::shared_ptr<StudyLibraryManager>& StudyLibraryManager::current() {
    // The registry is made only when the thread has none; later calls return that one until reset.
    if (!tRegistries.peek()) tRegistries.get([] { return std::make_shared<StudyLibraryManager>(key()); });
    return tRegistries.peek();
}

void StudyLibraryManager::reset() {
    tRegistries.reset();
}

void StudyLibraryManager::retire(platform::LibraryKey, StudyLibraryManager& registry) {
    // The rows become empty rather than disappear, so that a library that still holds the old registry
    // and reports an error with its handle finds an empty row, not memory beyond the table.
    std::vector<Row> rows(registry.rows_.size());
    // After the swap the registry has as many rows as before, all empty, so lastIndex_ still fits.
    // The old rows are released only then, and a library that calls back while being destroyed
    // meets empty rows.
    rows.swap(registry.rows_);
    rows.clear();
}

std::shared_ptr<StudyLibrary>
StudyLibraryManager::Add(platform::LibraryKey, const std::shared_ptr<StudyLibrary>& library, const std::string& name) {
    if (!library) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, kAddSource);
    // Set before the name is read back, since the row stores what the library itself reports.
    // lookup compares with that stored copy, so renaming the library later does not change how it
    // is found.
    if (!name.empty()) library->name(name);
    const std::string libraryName = library->name();
    for (int32_t i = 0; i <= lastIndex_; ++i) {
        const Row& row = rows_[static_cast<size_t>(i)];
        if (!row.library) continue;
        if (row.library == library)
            throw platform::Error(platform::errors::InvalidArgument, kAddSource,
                                  "This StudyLibrary object has already been added");
        // Compares exactly, case included. Emptied rows were skipped above, so the name of a
        // removed library can be used again.
        if (row.name == libraryName)
            throw platform::Error(platform::errors::InvalidArgument, kAddSource,
                                  "A StudyLibrary with this name has already been added");
    }
    if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.size() + 10);
    rows_.push_back(Row{libraryName, library});
    ++lastIndex_;
    // The row and lastIndex_ are in place before this call, so the library can already report
    // errors under its handle while it initialises.
    library->initialise(shared_from_this(), lastIndex_);
    return library;
}

// With a library name, the first row of that name settles the result, even when its answer is
// empty. Without one, a null pointer or false moves on: if the libraries at 0, 1 and 2 would
// answer nothing, a study and a study, the one from 1 is returned and 2 is not asked. When no row
// matches, the result is null or false.
template <class Answer, class Ask> Answer StudyLibraryManager::lookup(const std::string& libName, Ask ask) {
    Answer answer{};
    for (int32_t i = 0; i <= lastIndex_; ++i) {
        // A library's answer may register or remove libraries; read the row afresh each time.
        std::shared_ptr<StudyLibrary> library = rows_[static_cast<size_t>(i)].library;
        if (!library) continue;
        if (!libName.empty() && rows_[static_cast<size_t>(i)].name != libName) continue;
        // The local pointer keeps the library alive even if its own answer removes it from the
        // table.
        answer = ask(*library);
        if (!libName.empty() || answer) break;
    }
    return answer;
}

std::shared_ptr<Study> StudyLibraryManager::createStudy(const std::string& studyName, const std::string& libName) {
    return lookup<std::shared_ptr<Study>>(libName, [&](StudyLibrary& l) { return l.createStudy(studyName); });
}

std::shared_ptr<StudyDefinition> StudyLibraryManager::getStudyDefinition(platform::LibraryKey,
                                                                         const std::string& studyName,
                                                                         const std::string& libName) {
    return lookup<std::shared_ptr<StudyDefinition>>(libName,
                                                    [&](StudyLibrary& l) { return l.getStudyDefinition(studyName); });
}

std::shared_ptr<knobbox::Parameters> StudyLibraryManager::getStudyDefaultParameters(platform::LibraryKey,
                                                                                    const std::string& studyName,
                                                                                    const std::string& libName) {
    return lookup<std::shared_ptr<knobbox::Parameters>>(
        libName, [&](StudyLibrary& l) { return l.getStudyDefaultParameters(studyName); });
}

bool StudyLibraryManager::setStudyDefaultParameters(platform::LibraryKey, const std::string& studyName,
                                                    const std::string& libName,
                                                    const std::shared_ptr<knobbox::Parameters>& params) {
    return lookup<bool>(libName, [&](StudyLibrary& l) { return l.setStudyDefaultParameters(studyName, params); });
}

std::vector<StudyListEntry> StudyLibraryManager::availableStudies(platform::LibraryKey) {
    std::vector<StudyListEntry> result;
    for (int32_t i = 0; i <= lastIndex_; ++i) {
        std::shared_ptr<StudyLibrary> library = rows_[static_cast<size_t>(i)].library;
        if (!library) continue;
        // Copied, because the call below may register a library and so move the rows. A study
        // offered by two libraries is listed twice, once with each library name.
        const std::string libraryName = rows_[static_cast<size_t>(i)].name;
        for (const auto& studyName : library->getImplementedStudyNames())
            result.push_back(StudyListEntry{studyName, libraryName});
    }
    return result;
}

void StudyLibraryManager::RemoveStudyLibrary(platform::LibraryKey, const std::shared_ptr<StudyLibrary>& library) {
    if (!library) return;
    for (int32_t i = 0; i <= lastIndex_; ++i) {
        Row& row = rows_[static_cast<size_t>(i)];
        if (row.library != library) continue;
        // The row is still filled here, so an error reported during terminate carries the library
        // as its source. Emptying it afterwards leaves other handles valid: with rows 0 to 2,
        // removing 1 keeps 2 in place, and the next library added gets 3.
        library->terminate();
        // terminate may have changed the table; find the row again by its index.
        rows_[static_cast<size_t>(i)] = Row{};
        return;
    }
}

void StudyLibraryManager::RemoveAllStudyLibraries(platform::LibraryKey) {
    // lastIndex_ is read on each pass, so a library registered by another's terminate is
    // terminated too.
    for (int32_t i = 0; i <= lastIndex_; ++i) {
        std::shared_ptr<StudyLibrary> library = rows_[static_cast<size_t>(i)].library;
        if (!library) continue;
        library->terminate();
        rows_[static_cast<size_t>(i)] = Row{};
    }
}

// A negative handle, or that of a removed library, gives a null source and the event is still
// raised. A handle past the last row raises an error instead: with three rows, 3 is the first
// refused.
std::shared_ptr<platform::Object> StudyLibraryManager::librarySource(int32_t libHandle, const char* procedure) const {
    if (libHandle < 0) return nullptr;
    if (libHandle > lastIndex_)
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange,
                                    platform::errorSource("Indicore25", "StudyLibraryManager", procedure));
    return rows_[static_cast<size_t>(libHandle)].library;
}

void StudyLibraryManager::errorInLibrary(int32_t errorCode, const std::string& errorMessage, int32_t libHandle) {
    velmora::ErrorEvent ev;
    ev.source = librarySource(libHandle, "errorInLibrary");
    ev.errorCode = errorCode;
    ev.errorMessage = errorMessage;
    StudyLibraryError.raise(ev);
}

void StudyLibraryManager::fatalErrorInLibrary(int32_t errorCode, const std::string& source,
                                              const std::string& errorMessage, int32_t libHandle) {
    velmora::ErrorEvent ev;
    ev.source = librarySource(libHandle, "fatalErrorInLibrary");
    ev.errorCode = errorCode;
    // ev.source holds the library object, so the textual source goes into the message: "No data"
    // from "Reader" becomes "No data (Reader)".
    ev.errorMessage = errorMessage + " (" + source + ")";
    FatalStudyLibraryError.raise(ev);
}

} // namespace indicore
