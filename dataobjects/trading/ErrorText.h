// The text that describes a connection's errors, one block per error in the collection's order, for
// event texts and messages; building it empties the collection:
//     "--------------------" CR LF "Error <number>: <description>" CR LF "    Source: <source>" CR LF
//     "    SQL state: <state>" CR LF "    Native error: <native>"
// with nothing between blocks. No errors give "".
#pragma once
#include "dbaccess/Connection.h"

#include <string>

namespace ledgerly {

std::string adoErrorText(dbaccess::Connection& connection);
// The block of one error.
std::string errorBlock(const dbaccess::DbError& error);

} // namespace ledgerly
