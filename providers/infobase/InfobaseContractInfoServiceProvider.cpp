/*
 * Answers requests for contract details by turning stored instruments into contracts.
 * RequestContractDetails puts the caller's list into a ring of slots, and the timer's expiry
 * brings serveNext, which takes out the oldest list, has fill add contracts to it and tells the
 * contract consumer. Both sides share the two ring indexes and the count waiting_, and the count
 * also decides who starts the timer: the request when nothing was waiting, otherwise serveNext
 * when it ends.
 */
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"

#include "dataobjects/trading/ContractLocalSymbol.h"
#include "dataobjects/trading/ContractLocalSymbols.h"
#include "dataobjects/trading/cInstrument.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dataobjects/trading/cInstrumentSummaries.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "runtime/IntervalTimer.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractInfoServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace vaultine {

ContractInfoServiceProvider::ContractInfoServiceProvider(platform::Passkey<ContractInfoServiceProvider>)
    : ServiceProviderBase("Korvane Contract Info Service Provider", korvanesp::SPRoleContractData,
                          platform::errorSource("Vaultine", "ContractInfoServiceProvider", "")),
      timer_(chronel::createIntervalTimer(platform::Variant(1), chronel::ExpiryTimeUnitMilliseconds, 0, false)) {}

// The handler is connected here and not in the constructor, because a weak pointer to the provider
// exists only once a shared pointer owns it.
std::shared_ptr<ContractInfoServiceProvider> createContractInfoServiceProvider() {
    auto p = std::make_shared<ContractInfoServiceProvider>(ContractInfoServiceProvider::key());
    std::weak_ptr<ContractInfoServiceProvider> weak = p;
    // The provider owns the timer, so a handler holding a shared pointer would form a cycle and
    // neither would ever be freed.
    p->timerConnection_ = p->timer_->TimerExpired.connect([weak] {
        if (auto self = weak.lock()) self->serveNext();
    });
    return p;
}

korvanesp::ServiceProviderDetails ContractInfoServiceProvider::Details() const {
    return libraryDetails("Information-base contract-information service provider");
}

void ContractInfoServiceProvider::LogLevel(korvanesp::LogLevels) {}

void ContractInfoServiceProvider::Terminate() {}

void ContractInfoServiceProvider::ContractInfoServiceConsumer(
    const std::shared_ptr<korvanesp::IContractInfoServiceConsumer>& value) {
    // Read when a request is served, not when it is made: a consumer set in between gets the
    // completion, and with none set LoadComplete is left out.
    contractConsumer_ = value;
}

void ContractInfoServiceProvider::RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& pContracts) {
    if (waiting_ == QueueSize) {
        if (pContracts) pContracts->ServiceProviderCantHandle("Too many contract details requests queued", name_);
        return;
    }
    // A null list takes a slot like any other; serveNext then neither fills nor completes it, but
    // counts it off.
    queue_[static_cast<size_t>(writeIndex_)] = pContracts;
    // With requests already waiting, a start is pending or serveNext will make one. This also
    // holds for a request made from inside LoadComplete, as the list being served is still counted
    // then.
    if (waiting_ == 0) timer_->StartTimer();
    writeIndex_ = (writeIndex_ + 1) % QueueSize;
    ++waiting_;
}

void ContractInfoServiceProvider::StoreContractDetails(const std::shared_ptr<korvanesp::IContract>&) {}

bool ContractInfoServiceProvider::Supports(int32_t capabilities) {
    // Looks at the lowest bit alone: 3 gives true, 2 gives false.
    return (capabilities & 1) != 0;
}

void ContractInfoServiceProvider::reportError(int32_t number, const std::string& description) const {
    // Without a registry consumer the report is dropped.
    if (auto c = consumer_) c->ServiceProviderError(number, description, handle_);
}

void ContractInfoServiceProvider::serveNext() {
    if (waiting_ == 0) return;
    // Keeps the provider alive to the end of this method even if a callback drops the last outside
    // reference.
    auto self = shared_from_this();
    // Emptying the slot keeps the ring from holding on to a list that has been served.
    const auto list = std::exchange(queue_[static_cast<size_t>(readIndex_)], nullptr);
    // Whatever happens to this request, it is counted off and the next one gets its expiry: a request left
    // counted would hold the timer stopped and no later request would ever be served.
    try {
        if (list) fill(*list);
    } catch (const platform::Error& e) {
        reportError(e.number(), e.description());
    } catch (const std::exception& e) {
        reportError(platform::errors::Unexpected, e.what());
    }
    // A separate try, so that a failure in fill does not keep the consumer from hearing that the
    // list is complete.
    try {
        if (list && contractConsumer_) contractConsumer_->LoadComplete(handle_, list);
    } catch (const platform::Error& e) {
        reportError(e.number(), e.description());
    } catch (const std::exception& e) {
        reportError(platform::errors::Unexpected, e.what());
    }
    --waiting_;
    // Wraps at the end of the ring: after slot 99 comes slot 0.
    readIndex_ = (readIndex_ + 1) % QueueSize;
    if (waiting_ > 0) timer_->StartTimer();
}

void ContractInfoServiceProvider::fill(korvanesp::IContracts& list) {
    const auto specifier = list.ContractSpecifier();
    // A list without a specifier gets no contracts, yet serveNext still completes it.
    if (!specifier) return;
    auto factory = ledgerly::createInstrumentFactory();
    const auto found = findInstrumentsForContracts(*specifier);
    for (const auto& summary : found->NewEnum()) {
        auto instrument = factory->loadByID(summary->id());
        if (!instrument) continue; // gone since the search
        if (auto contract = contractFrom(*instrument)) list.AddContract(contract);
    }
}

std::shared_ptr<korvanesp::IContract> ContractInfoServiceProvider::contractFrom(ledgerly::cInstrument& instrument) {
    const double tickSize = instrument.TickSize();
    // A tick size of 0.25 with a tick value of 12.5 gives 50. Rounding matters because a quotient
    // that lands just under a whole number would lose one in the cast below.
    const double multiplier = tickSize == 0 ? 0 : std::nearbyint(instrument.TickValue().toDouble() / tickSize);
    // Written as a negated <= so that NaN, for which every comparison is false, is refused along
    // with infinite and too large values. Casting such a value to int32_t would be undefined.
    if (tickSize == 0 || !(std::fabs(multiplier) <= std::numeric_limits<int32_t>::max())) {
        reportError(platform::errors::InvalidArgument,
                    "Instrument " + instrument.name() + " (id " + std::to_string(instrument.id()) +
                        ") has no usable tick size or tick value: left out of the contract list");
        return nullptr;
    }
    auto contract = consumer_->NewContract();
    auto spec = consumer_->NewContractSpecifier();
    contract->Specifier(spec);
    spec->Symbol(instrument.symbol());
    spec->SecType(secTypeFromCategory(instrument.category()));
    // The specifier takes the instrument's month; the expiry date goes to the contract itself,
    // below.
    spec->Expiry(instrument.month());
    spec->Exchange(instrument.exchange());
    spec->CurrencyCode(instrument.currencyCode());
    // The names cross over here: the short name becomes the local symbol, the name becomes the
    // description, and the symbol serves as both symbol and market name.
    spec->LocalSymbol(instrument.shortName());
    contract->ContractID(instrument.contractID());
    contract->DaysBeforeExpiryToSwitch(instrument.daysBeforeExpiryToSwitch());
    contract->Description(instrument.name());
    contract->ExpiryDate(instrument.ExpiryDate());
    contract->MarketName(instrument.symbol());
    contract->MinimumTick(tickSize);
    contract->Multiplier(static_cast<int32_t>(multiplier));
    const auto symbols = instrument.localSymbols();
    // With no local symbols, ProviderIDs is not called and the new contract keeps what it started
    // with.
    if (symbols && symbols->count() > 0) {
        std::vector<korvanesp::ProviderIdentifier> ids;
        for (const auto& s : symbols->NewEnum())
            ids.push_back({s->providerKey(), s->localSymbol()});
        contract->ProviderIDs(ids);
    }
    contract->SessionEndTime(instrument.sessionEndTime());
    contract->SessionStartTime(instrument.sessionStartTime());
    contract->ValidExchanges({instrument.exchange()});
    return contract;
}

} // namespace vaultine
