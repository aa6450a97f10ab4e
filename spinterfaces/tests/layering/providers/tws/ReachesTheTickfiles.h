// A broker header that reaches into the tick-file provider instead of going through the interfaces.
#pragma once
#include "providers/tickfile/ReachesTheBroker.h"
