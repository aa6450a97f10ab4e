// The types of the quote-program library: its connection states and error codes, its tick kinds and the
// tick record handed to a real-time reader, the field descriptors of the program's "DE" reply, and the
// error numbers of the connection. They are the library's own, distinct from the like-named types of the
// trading library.
#pragma once
#include "platform/Date.h"

#include <cstdint>
#include <string>

namespace tickferry {

enum ConnectionStates : int32_t {
    ConnNotConnected = 0, // no socket, or a TCP connection attempt still running
    ConnConnecting = 1,   // TCP connection made; record descriptions and logon under way
    ConnConnected = 2,    // logon accepted; requests may be sent
};

enum SPErrorCodes : int32_t {
    CantConnectToQuoteTracker = 700,
    LogonResponseCannotBeParsed = 701,
    FieldDescriptionCannotBeParsed = 702,
    ErrorCannotBeParsed = 703,
    PasswordInvalid = 704,
    UnexpectedError = 705,
    ErrorFromQuoteTracker = 706,
};

enum TickTypes : int32_t {
    None = 0,
    bid = 1,
    ask = 2,
    last = 3,
    volume = 4,
    prevClose = 5,
    high = 6,
    low = 7,
    openInterest = 8,
};

// One level-1 change. Kinds without a price (volume, openInterest) carry Price 0, kinds without a size
// (high, low, prevClose) carry size 0; the timestamp is local time.
struct Tick {
    TickTypes TickType = None;
    platform::Date timestamp{0};
    double Price = 0;
    int32_t size = 0;
};

// How the program lays out one field's value, from the Type attribute of its FIELD element.
enum FieldValueTypes : int32_t {
    FieldValueNone = 0,
    FieldValueInt = 3,
    FieldValueFloat = 5,
    FieldValueText = 8,
    FieldValueChar = 17,
};

struct FieldDescriptor {
    std::string name;
    int32_t valueType = FieldValueNone;
    int32_t size = 0; // bytes; 0 when the Size attribute is missing or empty
};

namespace qterr {
// A reply that fails to parse, or a refused logon.
inline constexpr int32_t ReplyFailed = static_cast<int32_t>(0x80040200u);
// A socket error that is not a connection failure.
inline constexpr int32_t SocketError = static_cast<int32_t>(0x80040407u);
} // namespace qterr

} // namespace tickferry
