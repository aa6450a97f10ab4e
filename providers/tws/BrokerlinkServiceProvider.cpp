/*
 * Passes a provider's linking and stopping on to the calling thread's engine registry, which keeps
 * the template header free of that class.
 */
#include "providers/tws/BrokerlinkServiceProvider.h"

#include "providers/tws/EngineRegistry.h"

namespace brokerlink {

void linkToEngines(const void* provider, const std::shared_ptr<korvanesp::ICommonServiceConsumer>& consumer) {
    EngineRegistry::instance().setSharedServiceConsumer(provider, consumer);
}

void unlinkFromEngines(const void* provider) {
    EngineRegistry::instance().providerUnlinked(provider);
}

} // namespace brokerlink
