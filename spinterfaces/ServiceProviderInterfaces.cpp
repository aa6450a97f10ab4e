// Nothing to define: the interfaces are abstract and their constants inline. Compiling this file checks
// that the headers stand on their own.
#include "spinterfaces/ServiceProviderInterfaces.h"
