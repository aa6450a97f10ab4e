// library-only: the library's own simulated broker, which the registry adds as the provider of simulated
// orders when no other is registered. It keeps the name "Korvane Default Order Simulator" (a name given to
// it is ignored), registers the simulated-orders role in Link, and ignores its log level and Terminate.
#pragma once
#include <memory>

namespace korvanesp {
class ICommonServiceProvider;
}

namespace korvane {

std::shared_ptr<korvanesp::ICommonServiceProvider> createDefaultOrderSimulator();

} // namespace korvane
