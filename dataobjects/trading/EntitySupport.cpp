/*
 * Gives the trading classes one place to raise their errors, measure text in characters and open
 * row sets. The raise functions throw and never return, so callers use them as guards before
 * touching a row or an item. openRecordset picks the statement text by the connection's backend
 * and survives one lost connection by reopening the shared one.
 */
#include "dataobjects/trading/EntitySupport.h"

#include "dataobjects/trading/SharedConnection.h"
#include "platform/Error.h"

namespace ledgerly::detail {

void raiseNotSupported(std::string_view why) {
    throw platform::Error(NotSupportedError, ProjectName, std::string(NotSupportedText) + ". " + std::string(why));
}

void raiseNotSupported() {
    throw platform::Error(NotSupportedError, ProjectName, NotSupportedText);
}

void raiseSetTwice() {
    throw platform::Error(SetTwiceError, ProjectName, ApplicationDefinedText);
}

void raiseNoObject(std::string_view className, std::string_view member) {
    platform::raiseRuntimeError(platform::vberr::ObjectNotSet, platform::errorSource(ProjectName, className, member));
}

void raiseInvalidArgument(std::string_view className, std::string_view member) {
    platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall,
                                platform::errorSource(ProjectName, className, member));
}

int32_t charCount(std::string_view text) {
    int32_t n = 0;
    // A UTF-8 continuation byte has the form 10xxxxxx, so only bytes outside that form start a
    // character: "né" is the bytes 6E C3 A9 and counts 2.
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

std::string leftChars(std::string_view text, int32_t count) {
    if (count <= 0) return {};
    int32_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Cuts where the character after the last wanted one starts, so no character is split. For
        // "néw" and 2, the byte at index 3 is reached with seen at 2, and the first three bytes,
        // "né", are returned. A shorter text comes back whole.
        if (seen++ == count) return std::string(text.substr(0, i));
    }
    return std::string(text);
}

std::shared_ptr<dbaccess::Recordset> openRecordset(const Statement& statement,
                                                   const std::vector<dbaccess::Value>& params,
                                                   dbaccess::CursorTypeEnum cursorType,
                                                   dbaccess::LockTypeEnum lockType) {
    // Each attempt makes its own row set, so a retry does not reuse one whose Open failed.
    auto open = [&](const std::shared_ptr<dbaccess::Connection>& connection) {
        auto rs = dbaccess::createRecordset();
        rs->Open(connection->backend() == dbaccess::Backend::SQLite ? statement.sqlite : statement.postgres, connection,
                 cursorType, lockType, params);
        return rs;
    };
    auto connection = sharedConnection();
    try {
        return open(connection);
    } catch (const dbaccess::DbException& e) {
        // A server restarted since the last use: the statement, a query, runs again on a new connection.
        if (!connectionLost(e)) throw;
        // Tried once more only: a failure here reaches the caller. Statements passed in must
        // therefore be harmless to run twice.
        return open(reopenSharedConnection(connection));
    }
}

// With prefix "Load(" and marker 100 the source reads "Load(100)". The original error's number
// survives only inside the description.
void raiseLoadFailed(const char* sourcePrefix, int32_t marker, int32_t number, const std::string& text) {
    throw platform::Error(LoadFailedError, std::string(sourcePrefix) + std::to_string(marker) + ")",
                          "Error occurred: " + std::to_string(number) + " - " + text);
}

} // namespace ledgerly::detail
