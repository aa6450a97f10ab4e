// The studies that consume a study's values. Each value goes, in list order, to every study that deals in
// its type; a value of the default value type goes first to the studies that take "$default", so a study
// that takes both receives it twice. Instrument descriptions and session starts and ends go to every
// study. A study here is called as its IListener, always with the empty key; one that is no IListener is
// refused when added (13). A study's error ends the fan-out and reaches the caller. Made by
// createStudies(); one thread; notifying allocates nothing.
#pragma once
#include "dataobjects/base/IListener.h"
#include "dataobjects/base/IStudy.h"
#include "dataobjects/base/cInstrumentInfo.h"
#include "platform/Date.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fundara {

class cStudies : public platform::Object, public std::enable_shared_from_this<cStudies> {
public:
    explicit cStudies(platform::Passkey<cStudies>) {}

    // With notBase the study itself joins, otherwise its baseStudy. The joining study is given the
    // list's underlying study and then its instrument description (none when there is none yet).
    void add(const std::shared_ptr<IStudy>& study, bool notBase = false);
    void notify(const platform::Variant& value, const std::string& valuetype, int32_t barNumber,
                platform::Date Timestamp);
    // The largest number any study of the list requires; 0 for an empty list.
    int32_t numberOfBarsRequired() const;
    void defaultValueType(const std::string& value) { defaultValueType_ = value; }
    void instrumentInfo(const std::shared_ptr<cInstrumentInfo>& value);
    // Given to every study added from now on.
    void underlyingStudy(const std::shared_ptr<IStudy>& value) { underlyingStudy_ = value; }
    void endSession(platform::Date Timestamp);
    void startSession(platform::Date Timestamp);

private:
    static platform::Passkey<cStudies> key() { return {}; }
    friend std::shared_ptr<cStudies> createStudies();

    struct Member {
        std::shared_ptr<IStudy> study;
        std::shared_ptr<IListener> listener; // the same object
    };

    platform::ListenerList<Member> studies_;
    std::string defaultValueType_;
    std::shared_ptr<cInstrumentInfo> instrumentInfo_;
    std::shared_ptr<IStudy> underlyingStudy_;
};

std::shared_ptr<cStudies> createStudies();

} // namespace fundara
