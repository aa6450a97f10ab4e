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
    if (!connection) {
        ++openings;
        connection = dbaccess::openConnection(scaffa::config().setting("connectionstring"));
    }
    return connection;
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
