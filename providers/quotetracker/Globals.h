// The library's shared services: the pool of connections to the quote program that every reader takes
// its connection from and gives it back to; the conversions between the machine's local time and US
// Eastern time, in which the program states every date-time; and the capability set and format check of
// the library's one tick-file format. The pool is per thread (every user runs on the user-interface
// thread) and library-only; it is reset with the thread's other services.
#pragma once
#include "platform/Date.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tickferry {

class QTAPI;

// The pooled connection for (server, port, password, providerKey, retryIntervalSecs), made and started
// when the pool has none. The password is part of the key: a connection logged on with one password is
// never lent to a reader with another. A connection of the key that has given up (its logon refused, or
// ended by a fatal error) is started again for the new user.
std::shared_ptr<QTAPI> gGetQTAPI(platform::LibraryKey, const std::string& server, int32_t port,
                                 const std::string& password, const std::string& providerKey, int32_t retryIntervalSecs,
                                 bool keepConnection);
// Gives back one use; the last use of a connection not kept disconnects it and blanks its entry.
void gReleaseQTAPI(platform::LibraryKey, const QTAPI* qtapi);

// For tests: the users of the pooled connection, or -1 when it is not in the pool.
int32_t gPoolUsers(platform::LibraryKey, const QTAPI* qtapi);
// For tests: the pool's size and the entries used so far.
int32_t gPoolCapacity(platform::LibraryKey);
int32_t gPoolCount(platform::LibraryKey);

// US Eastern wall-clock time to the machine's local wall-clock time and back, in whole seconds (a
// fraction of a second is dropped). Eastern time follows the US rule of each year: up to 2006 daylight
// time from the first Sunday of April to the last Sunday of October, from 2007 from the second Sunday of
// March to the first Sunday of November, both at 02:00.
platform::Date gEasternToLocal(platform::Date eastern);
platform::Date gLocalToEastern(platform::Date local);
// The same rule against UTC.
platform::Date gEasternToUtc(platform::Date eastern);
platform::Date gUtcToEastern(platform::Date utc);

// 28: reading (4) with the further bits 8 and 16; never writing (1).
int32_t gTickfileCapabilities();
// The quote program's streaming format id.
std::string gTickfileFormatId();
// True for formatId "" or the format's id, when capabilities shares a bit with gTickfileCapabilities().
bool gSupportsTickfileFormat(int32_t capabilities, const std::string& formatId);

} // namespace tickferry
