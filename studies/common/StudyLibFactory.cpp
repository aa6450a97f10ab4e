/*
 * Registers createStudyLib as the factory for StudyLibProgId during static initialisation, and
 * again whenever registerStudyLibFactory is called.
 */
#include "studies/common/StudyLibFactory.h"

#include "studies/common/StudyLib.h"
#include "studies/framework/StudyLibraryFactories.h"

namespace indicata {

void registerStudyLibFactory() {
    indicore::StudyLibraryFactories::registerFactory(StudyLibProgId, [] { return createStudyLib(); });
}

namespace {
[[maybe_unused]] const bool registered = (registerStudyLibFactory(), true);
} // namespace

} // namespace indicata
