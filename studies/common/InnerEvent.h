// library-only: how a study feeds an inner study it owns (an average made by createMA, an inner
// standard deviation): with a copy of its own input event in which only the value is replaced. The owner
// keeps one record and refills it for every feed, so that a warm feed allocates nothing; between feeds
// the record holds neither the source nor the value, which could otherwise keep the owner itself (a
// trial event's source) or its underlying study (which holds the owner as a dependant) alive for good.
#pragma once
#include "platform/ScopeGuard.h"
#include "platform/Variant.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <memory>
#include <string>

namespace indicata {
class MovingAverage;
}

namespace indicata::detail {

// createMA's average, as the average itself, for a study that feeds it directly.
std::shared_ptr<MovingAverage> createInnerMA(const std::string& maType, int32_t periods, int32_t numberOfValuesToCache);

// a == b as two Variants compare; two Doubles or two Longs without the general comparison (unordered
// Doubles equal, as there).
inline bool sameValue(const platform::Variant& a, const platform::Variant& b) {
    if (a.VarType() == platform::vbDouble && b.VarType() == platform::vbDouble) {
        const double x = platform::CDbl(a);
        const double y = platform::CDbl(b);
        return !(x < y) && !(y < x);
    }
    if (a.VarType() == platform::vbLong && b.VarType() == platform::vbLong)
        return platform::CLng(a) == platform::CLng(b);
    return a == b;
}

inline void feedInner(indicore::Study& inner, indicore::StudyValueEvent& record, const indicore::StudyValueEvent& ev,
                      const platform::Variant& value) {
    platform::ScopeGuard clear([&record] {
        record.source.reset();
        record.value = platform::Variant();
    });
    record.source = ev.source;
    record.valueName = ev.valueName;
    record.timestamp = ev.timestamp;
    record.barNumber = ev.barNumber;
    record.barStartTime = ev.barStartTime;
    record.value = value;
    inner.notify(record);
}

// The latest value of an inner study's output, empty or a number.
inline platform::Variant latestValue(const indicore::Study& study, const std::string& valueName) {
    return study.getStudyValue(valueName, 0).value;
}

// The same, empty while the inner study holds no value yet. That happens only before the owner has seen
// any bar begin (raw values, bar number 0): an inner average then keeps no row for a value it drops as
// a repeat, or for a value within a bar of its warm-up. Once a bar has begun, it always holds one.
inline platform::Variant latestValue(const indicore::Study& study, const std::string& valueName,
                                     int32_t ownerLocalBarNumber) {
    if (ownerLocalBarNumber == 0 && study.numberOfCachedValues() == 0) [[unlikely]]
        return {};
    return study.getStudyValue(valueName, 0).value;
}

} // namespace indicata::detail
