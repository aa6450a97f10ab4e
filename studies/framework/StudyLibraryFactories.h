// The study libraries a host can create by programmatic identifier (for example a study test program
// given a library's identifier on its command line): a registry of factories that a library's own code
// registers under its identifier. Nothing is loaded from disk. Identifiers compare without regard to case.
// Process-wide; registered and used on the user-interface thread.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class StudyLibrary;

class StudyLibraryFactories {
public:
    using Factory = std::function<std::shared_ptr<StudyLibrary>()>;

    // Registers or replaces the factory of progId.
    static void registerFactory(const std::string& progId, Factory factory);
    static void unregisterFactory(const std::string& progId);
    // A new library from the factory of progId; nothing when no factory has that identifier.
    static std::shared_ptr<StudyLibrary> create(const std::string& progId);
    static std::vector<std::string> identifiers();
};

} // namespace indicore
