// The one database connection on which the entities, factories and lists of the trading data objects
// run their queries: opened synchronously at the first call with the settings store's
// "connectionstring", and handed out again by every later call. A failed first opening reaches the
// caller and leaves nothing behind: the next call tries again. A connection that has been lost (the
// server restarted or went away) is opened anew: the row sets opened on it run their statement once more
// on the new one. Host thread only; the tick and bar accessors open connections of their own.
#pragma once
#include "dbaccess/Connection.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

std::shared_ptr<dbaccess::Connection> sharedConnection();

// Whether a failure says that the connection is lost (its session gone with the server, or cut off).
bool connectionLost(const dbaccess::DbException& failure);
// Opens the shared connection anew in place of lost, unless another call has already done so; the
// opening's failure reaches the caller, and the next call of sharedConnection() tries again.
std::shared_ptr<dbaccess::Connection> reopenSharedConnection(const std::shared_ptr<dbaccess::Connection>& lost);

// library-only: drops the shared connection (tests, and a settings change that must take effect).
void resetSharedConnection(platform::LibraryKey);
// library-only: how many times the shared connection has been opened.
int sharedConnectionOpenings(platform::LibraryKey);

} // namespace ledgerly
