// The definition modules of the library's seventeen studies, one per study class, in the order of the
// library's study list. Each module's definition and built-in defaults are written in its own G*.cpp.
#pragma once
#include "studies/common/DefinitionModule.h"

namespace indicata {

DefinitionModule& GAccDist();
DefinitionModule& GATR();
DefinitionModule& GBollingerBands();
DefinitionModule& GConstMomentumBars();
DefinitionModule& GConstTimeBars();
DefinitionModule& GConstVolumeBars();
DefinitionModule& GDonchianChannels();
DefinitionModule& GEMA();
DefinitionModule& GForceIndex();
DefinitionModule& GMACD();
DefinitionModule& GParabolicStop();
DefinitionModule& GRSI();
DefinitionModule& GSlowStochastic();
DefinitionModule& GSMA();
DefinitionModule& GStandardDeviation();
DefinitionModule& GStochastic();
DefinitionModule& GSwing();

} // namespace indicata
