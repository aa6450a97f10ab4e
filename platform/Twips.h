// The twips and colour-number helpers live with the UI's common ground (they need Qt Gui, which the event
// loop's library does not): this name stays for the code that includes it.
#pragma once
#include "ui/common/Twips.h"
