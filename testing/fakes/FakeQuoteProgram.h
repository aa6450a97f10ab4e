// A fake of the quote program for the quote-program provider's tests, with an encoder of its own: frames
// of a two-character type and a 16-bit length, XML replies, and field records built field by field. The
// core splits what the client sends at each 0xFF into requests and answers from the test's script: the
// field descriptions for RECDESC, a logon result by the password, scripted records for SUB, errors, bad
// XML, unknown types, in pieces of any size. Two transports carry it: ManualQuoteProgram, a ManualLoop's
// scripted peer on the virtual clock, and SocketQuoteProgram, a listening socket on 127.0.0.1 (a port of
// the system's choosing) served by a thread of its own, for tests on QtLoop.
#pragma once
#include "platform/ManualLoop.h"
#include "testing/fakes/LoopbackPeer.h"
#include "testing/fakes/ManualPeer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

// A whole reply frame: type, length (header included) and body.
std::string qtFrame(std::string_view type, std::string_view body);

// The body of a field record, field by field, as the default descriptions lay them out.
class QtRecord {
public:
    QtRecord& text(int16_t id, std::string_view value); // NUL-terminated
    QtRecord& fixedText(int16_t id, std::string_view value, size_t size);
    QtRecord& number(int16_t id, double value);                         // 8-byte double
    QtRecord& integer(int16_t id, int32_t value);                       // 4 bytes
    QtRecord& wideInteger(int16_t id, int32_t value, int32_t high = 0); // 8 bytes, the value first
    QtRecord& byte(int16_t id, uint8_t value);
    QtRecord& raw(std::string_view bytes);
    const std::string& body() const { return body_; }
    std::string frame(std::string_view type = "L1") const { return qtFrame(type, body_); }

private:
    QtRecord& id(int16_t value);
    std::string body_;
};

// The descriptions the fake sends by default: 1 Symbol text, 2 Bid, 3 Ask, 4 Last, 7 Open, 8 PrevClose,
// 12 High, 13 Low, 31 Close float; 6 Volume, 9 BidSize, 10 AskSize, 11 LastSize, 28 OpenInterest int;
// 15 DateTime text.
std::string defaultFieldsXml();

// One bar or tick of the fake's history; time in the program's DDMMYYYYHHMMSS form, Eastern.
struct QtBar {
    std::string time;
    double open = 0, high = 0, low = 0, close = 0;
    int32_t volume = 0;
};
struct QtTick {
    std::string time;
    double bid = 0, ask = 0, last = 0; // 0: the field is left out
    int32_t volume = 0;
};
std::string qtBarFrame(std::string_view symbol, const QtBar& bar);
std::string qtTickFrame(std::string_view symbol, const QtTick& tick);
std::string qtEndFrame(std::string_view symbol);
// "yyyy/mm/dd hh:mm:ss" or DDMMYYYYHHMMSS as yyyymmddhhmmss, which sorts as time does.
std::string qtSortableTime(std::string_view text);

class FakeQuoteProgram {
public:
    // Script.
    std::string fieldsXml = defaultFieldsXml(); // sent for RECDESC
    bool answerRecDesc = true;
    std::string password;  // the logon is accepted (status 0) for this one, else status 1
    std::string logonCode; // when set, the logon is answered with this status and logonDesc
    std::string logonDesc;
    size_t pieceSize = 0; // deliver output in pieces of this size (0: whole)
    std::function<void(FakeQuoteProgram&, const std::string&)> onRequest; // after each complete request

    // History, by upper-case symbol, in time order. An OHLC request is answered with the bars that start
    // from FROM and before TO, a TICK request with the ticks from FROM to TO included, then HE.
    std::vector<std::pair<std::string, std::vector<QtBar>>> barHistory;
    std::vector<std::pair<std::string, std::vector<QtTick>>> tickHistory;
    bool newestFirst = false; // bars newest first
    size_t barsPerReply = 0;  // at most this many bars per request, the latest ones (0: all)
    bool holdHistory = false; // history requests wait in heldHistory until answerHeld()
    std::vector<std::string> heldHistory;
    size_t stopAfterFrames = 0; // an answer ends after this many HO or HT frames, with no HE (0: never)
    void answerHeld(size_t count = SIZE_MAX);
    void answerHistory(const std::string& request);

    // Output to the client.
    void send(std::string_view bytes) { output_ += bytes; }
    void sendXml(std::string_view type, std::string_view xml) { output_ += qtFrame(type, xml); }

    // What the client sent.
    std::vector<std::string> requests;    // on the current connection, without the 0xFF
    std::vector<std::string> allRequests; // over every connection
    std::string received;                 // raw bytes, this connection
    int connections = 0;
    // The requests that contain this text, over every connection.
    size_t requestsWith(std::string_view text) const;

    // Transport side.
    void connectionOpened();
    void clientBytes(std::string_view bytes);
    std::string takeOutput();

private:
    std::string pending_;
    std::string output_;
};

// On a ManualLoop: the client connects to host:port; settle() moves bytes both ways.
class ManualQuoteProgram : public ManualPeer<FakeQuoteProgram> {
public:
    explicit ManualQuoteProgram(platform::ManualLoop& loop, const std::string& host = "127.0.0.1",
                                uint16_t port = 16240)
        : ManualPeer(loop, host, port) {}
    void settle(int rounds = 20) { ManualPeer::settle(rounds); }
};

// On a real socket on 127.0.0.1; the core runs on the server's thread under mutex().
using SocketQuoteProgram = LoopbackPeer<FakeQuoteProgram>;

} // namespace testsupport
