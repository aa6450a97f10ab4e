/*
 * Turns database errors into readable text, and takes a connection's errors out of its collection
 * once they are described.
 */
#include "dataobjects/trading/ErrorText.h"

namespace ledgerly {

std::string errorBlock(const dbaccess::DbError& error) {
    return "--------------------\r\nError " + std::to_string(error.Number) + ": " + error.Description +
           "\r\n    Source: " + error.Source + "\r\n    SQL state: " + error.SQLState +
           "\r\n    Native error: " + std::to_string(error.NativeError);
}

std::string adoErrorText(dbaccess::Connection& connection) {
    std::string text;
    for (const dbaccess::DbError& error : connection.errors().items())
        text += errorBlock(error);
    // Cleared only after the loop has read each error; a second call without new errors returns
    // "".
    connection.errors().Clear();
    return text;
}

} // namespace ledgerly
