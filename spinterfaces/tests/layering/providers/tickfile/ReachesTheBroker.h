// A tick-file header that reaches into the broker provider instead of going through the interfaces.
#pragma once
#include "providers/tws/ReachesTheTickfiles.h"
