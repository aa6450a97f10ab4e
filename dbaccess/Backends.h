// The two backends behind Connection; made only by openConnection().
#pragma once
#include "dbaccess/ConnectionString.h"

#include <memory>

namespace dbaccess {

std::shared_ptr<Connection> openSqlite(const ConnectionTarget& target);
std::shared_ptr<Connection> openPostgres(const ConnectionTarget& target);

} // namespace dbaccess
