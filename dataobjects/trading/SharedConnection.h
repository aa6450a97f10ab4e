// The one database connection on which the entities, factories and lists of the trading data objects
// run their queries: opened synchronously at the first call with the settings store's
// "connectionstring", and handed out again by every later call. A failed first opening reaches the
// caller and leaves nothing behind: the next call tries again. Host thread only; the tick and bar
// accessors open connections of their own.
#pragma once
#include "dbaccess/Connection.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

std::shared_ptr<dbaccess::Connection> sharedConnection();

// library-only: drops the shared connection (tests, and a settings change that must take effect).
void resetSharedConnection(platform::LibraryKey);
// library-only: how many times the shared connection has been opened.
int sharedConnectionOpenings(platform::LibraryKey);

} // namespace ledgerly
