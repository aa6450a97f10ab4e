#include "collector/Tapecatch.h"

#include "platform/Error.h"

namespace kvtapecatch {

TickerListener::TickerListener(platform::Passkey<Tapecatch>) {}
TickerListener::~TickerListener() = default;

std::shared_ptr<korvane::Contract> TickerListener::contract() const { return contract_; }

Tapecatch::Tapecatch(platform::Passkey<Tapecatch>) {}
Tapecatch::~Tapecatch() = default;

std::shared_ptr<Tapecatch> createTapecatch() { return std::make_shared<Tapecatch>(Tapecatch::key()); }

} // namespace kvtapecatch
