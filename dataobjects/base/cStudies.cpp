/*
 * Keeps a list of studies, each stored beside the IListener view of the same object, and turns one
 * incoming call into calls on the list's members in turn. What the setters store, add hands to a
 * study that joins later, so a latecomer starts with the same state as the rest. Methods that may
 * run a study's code with lasting effects first take a shared_ptr to the list itself, which keeps
 * it alive until the fan-out is over.
 */
#include "dataobjects/base/cStudies.h"

#include "platform/Error.h"

#include <algorithm>

namespace fundara {

namespace {
const std::string kNoKey;
const std::string kDefaultType = "$default";
} // namespace

std::shared_ptr<cStudies> createStudies() {
    return std::make_shared<cStudies>(cStudies::key());
}

void cStudies::add(const std::shared_ptr<IStudy>& study, bool notBase) {
    if (!study) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Fundara.cStudies::add");
    auto self = shared_from_this();
    std::shared_ptr<IStudy> joining = notBase ? study : study->baseStudy();
    // Checked before it joins: a study the list could not call would stop every later fan-out.
    if (!joining) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Fundara.cStudies::add");
    auto listener = std::dynamic_pointer_cast<IListener>(joining);
    if (!listener) platform::raiseRuntimeError(platform::vberr::TypeMismatch, "Fundara.cStudies::add");
    studies_.add(std::make_shared<Member>(Member{joining, listener}));
    joining->underlyingStudy(underlyingStudy_);
    listener->instrumentInfo(kNoKey, instrumentInfo_);
}

void cStudies::notify(const platform::Variant& value, const std::string& valuetype, int32_t barNumber,
                      platform::Date Timestamp) {
    auto self = shared_from_this();
    // Compared exactly, and once before the fan-out, so a study that changes the default type
    // meanwhile does not alter who else receives this value.
    const bool isDefaultType = valuetype == defaultValueType_;
    studies_.notify([&](Member& member) {
        if (isDefaultType && member.study->isValuetype(kDefaultType))
            member.listener->notify(kNoKey, value, valuetype, barNumber, Timestamp);
        // Not an else: with "close" as default type, a study taking "$default" and "close" gets
        // both calls before the next study gets any.
        if (member.study->isValuetype(valuetype))
            member.listener->notify(kNoKey, value, valuetype, barNumber, Timestamp);
    });
}

int32_t cStudies::numberOfBarsRequired() const {
    int32_t most = 0;
    studies_.notify([&](Member& member) { most = std::max<int32_t>(most, member.study->numberOfBarsRequired()); });
    return most;
}

void cStudies::instrumentInfo(const std::shared_ptr<cInstrumentInfo>& value) {
    auto self = shared_from_this();
    // Stored before the fan-out, so a study added by a listener meanwhile already gets the new
    // description from add.
    instrumentInfo_ = value;
    studies_.notify([&](Member& member) { member.listener->instrumentInfo(kNoKey, value); });
}

void cStudies::endSession(platform::Date Timestamp) {
    auto self = shared_from_this();
    studies_.notify([&](Member& member) { member.listener->endSession(kNoKey, Timestamp); });
}

void cStudies::startSession(platform::Date Timestamp) {
    auto self = shared_from_this();
    studies_.notify([&](Member& member) { member.listener->startSession(kNoKey, Timestamp); });
}

} // namespace fundara
