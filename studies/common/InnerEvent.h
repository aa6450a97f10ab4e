// library-only: how a study feeds an inner study it owns (an average made by createMA, an inner
// stochastic): with a copy of its own input event in which only the value is replaced. The owner keeps
// one record per inner feed and refills it, so that a warm feed allocates nothing.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include <optional>

namespace indicata::detail {

inline indicore::StudyValueEvent& refill(indicore::StudyValueEvent& record, const indicore::StudyValueEvent& ev,
                                         const platform::Variant& value) {
    record.source = ev.source;
    record.valueName = ev.valueName;
    record.timestamp = ev.timestamp;
    record.barNumber = ev.barNumber;
    record.barStartTime = ev.barStartTime;
    record.value = value;
    return record;
}

// The latest value of an inner study's output, empty or a number.
inline platform::Variant latestValue(const indicore::Study& study, const std::string& valueName) {
    return study.getStudyValue(valueName, 0).value;
}

} // namespace indicata::detail
