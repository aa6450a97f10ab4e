/*
 * Keeps one connection behind a mutex, opens it on demand when there is none or it is no longer
 * open, and replaces it when a caller reports it lost.
 */
#include "dataobjects/trading/SharedConnection.h"

#include "dataobjects/framework/ConfigStore.h"

#include <mutex>

namespace ledgerly {

namespace {
std::mutex mutex;
std::shared_ptr<dbaccess::Connection> connection;
int openings = 0;
} // namespace

std::shared_ptr<dbaccess::Connection> sharedConnection() {
    std::lock_guard lock(mutex);
    if (!connection || !connection->isOpen()) {
        connection.reset();
        ++openings;
        connection = dbaccess::openConnection(scaffa::config().setting("connectionstring"));
    }
    return connection;
}

bool connectionLost(const dbaccess::DbException& failure) {
    const std::string& state = failure.detail().SQLState;
    // 08: the connection's own failures; 57P01, 57P02: the server shut down or crashed under the session.
    return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02";
}

// The inner block releases the mutex before sharedConnection() locks it again; std::mutex is not
// recursive.
std::shared_ptr<dbaccess::Connection> reopenSharedConnection(const std::shared_ptr<dbaccess::Connection>& lost) {
    {
        std::lock_guard lock(mutex);
        // If another caller has already replaced the lost connection, the new one stays and is
        // handed out.
        if (connection == lost) connection.reset();
    }
    return sharedConnection();
}

void resetSharedConnection(platform::LibraryKey) {
    std::lock_guard lock(mutex);
    connection.reset();
    openings = 0;
}

int sharedConnectionOpenings(platform::LibraryKey) {
    std::lock_guard lock(mutex);
    return openings;
}

} // namespace ledgerly
