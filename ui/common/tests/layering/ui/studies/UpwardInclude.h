// A header that the UI layering check must refuse: a studies control reaching into the trading controls.
// Never compiled; the check reads its includes only.
#pragma once
#include "ui/common/ModalRunner.h"
#include "ui/trading/TimeframeSelector.h"
