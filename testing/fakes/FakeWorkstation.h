// A fake of the broker's trading workstation for the broker provider's tests. The core reads what the
// client sends into field vectors, by a table of field counts per message and server version of its own,
// and answers from the test's script: the handshake (server version 19, 20, 23 or 26), ticks, depth,
// errors, account data or junk, in pieces of any size. Two transports carry it: ManualWorkstation, a
// ManualLoop's scripted peer on the virtual clock, and SocketWorkstation, a listening socket on 127.0.0.1
// (a port of the system's choosing) served by a thread of its own, for tests on QtLoop.
#pragma once
#include "platform/ManualLoop.h"
#include "testing/fakes/LoopbackPeer.h"
#include "testing/fakes/ManualPeer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

using Fields = std::vector<std::string>;

// "1\0" "3\0" ... from fields.
std::string wireBytes(const Fields& fields);
// The bytes with each NUL shown as "·", for readable failure messages.
std::string showNul(std::string_view bytes);

class FakeWorkstation {
public:
    explicit FakeWorkstation(int32_t version = 23) : serverVersion(version) {}

    // Script.
    int32_t serverVersion;
    std::string twsTime = "20070413 15:48:47 EST";                  // sent after the version from server version 20
    bool answerHandshake = true;                                    // answer once the client's version and id are in
    size_t pieceSize = 0;                                           // deliver output in pieces of this size (0: whole)
    std::function<void(FakeWorkstation&, const Fields&)> onMessage; // after each complete client message

    // Output to the client.
    void send(const Fields& fields) { output_ += wireBytes(fields); }
    void sendRaw(std::string_view bytes) { output_ += bytes; }

    // What the client sent on the current connection.
    int32_t clientVersion = -1;
    int32_t clientId = 0;
    bool handshakeSeen = false;
    std::vector<Fields> messages;
    std::vector<Fields> allMessages; // over every connection
    std::string received;            // raw bytes, this connection
    std::string protocolError;       // set when the client sent what the table does not know
    int connections = 0;

    // The messages with this id (as text), over every connection.
    std::vector<Fields> messagesWithId(const std::string& id) const;

    // Transport side.
    void connectionOpened();
    void clientBytes(std::string_view bytes);
    std::string takeOutput();

    // Fields a client message of this id needs in all, given what has come so far; 0 for an unknown id.
    static size_t fieldsNeeded(int32_t serverVersion, const Fields& sofar);

private:
    std::string pending_;
    Fields current_;
    std::string output_;
};

// On a ManualLoop: the client connects to host:port; pump() moves bytes both ways.
class ManualWorkstation : public ManualPeer<FakeWorkstation> {
public:
    ManualWorkstation(platform::ManualLoop& loop, const std::string& host, uint16_t port, int32_t serverVersion = 23)
        : ManualPeer(loop, host, port, serverVersion) {}
    // Runs the loop and moves bytes until neither side has anything more.
    void settle(int rounds = 50) { ManualPeer::settle(rounds); }
};

// On a real socket on 127.0.0.1; the core runs on the server's thread under mutex().
using SocketWorkstation = LoopbackPeer<FakeWorkstation>;

} // namespace testsupport
