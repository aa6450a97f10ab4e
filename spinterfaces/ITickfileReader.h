// One input being replayed. The library drives it: ReplayProgressEventFrequency, ReplayTickfile; after the
// reader's Ready, Contract and ContractSpecifier; once the contract is settled, Contract (write),
// tickfileSizeBytes and FirstTickFileTime; then FireNextTick until TickfileReplayComplete; CloseInputFile.
// FireNextTick delivers at most one tick, after a due progress report, all within the call.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContract;
class IContractSpecifier;

class ITickfileReader : public virtual platform::Object {
public:
    // The contract the reader knows for the input (from stored details, say); none when it knows none.
    virtual std::shared_ptr<IContract> Contract() const = 0;
    // The contract the library settled for the replay; set once, before the first FireNextTick.
    virtual void Contract(const std::shared_ptr<IContract>& value) = 0;
    // A partial specifier derived from the input when there is no full contract; none otherwise.
    virtual std::shared_ptr<IContractSpecifier> ContractSpecifier() const = 0;
    virtual platform::Date FirstTickFileTime() const = 0;
    virtual TickfileSpecifier InputTickfileSpecifier() const = 0;
    virtual void ReplayProgressEventFrequency(int32_t value) = 0;
    virtual int32_t ReplayProgressEventFrequency() const = 0;
    virtual int32_t tickfileSizeBytes() const = 0; // 0 where a size means nothing
    virtual void CloseInputFile() = 0;
    virtual void FireNextTick() = 0;
    // Opens the input; the reader answers with NotifyEvent and Ready, during the call or later.
    virtual void ReplayTickfile(const TickfileSpecifier& specifier) = 0;
    virtual bool Supports(int32_t capabilities, const std::string& FormatIdentifier) = 0;
};

} // namespace korvanesp
