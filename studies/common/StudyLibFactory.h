// The common studies library's programmatic identifier, "Indicata.StudyLib", under which it registers a
// factory with indicore::StudyLibraryFactories, so that a host that creates study libraries by identifier
// finds it. The registration runs when the program starts (a host that names StudyLibProgId or calls
// registerStudyLibFactory links it in); calling it again registers the same factory anew.
#pragma once

namespace indicata {

inline constexpr const char* StudyLibProgId = "Indicata.StudyLib";

void registerStudyLibFactory();

} // namespace indicata
