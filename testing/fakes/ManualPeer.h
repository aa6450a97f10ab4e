// A fake peer's core served by a ManualLoop's scripted peer on the virtual clock, for tests of a socket
// engine. The core takes connectionOpened() on each new connection, clientBytes(bytes) and takeOutput(),
// and its pieceSize (0: whole) cuts what it sends into arrivals of that size. LoopbackPeer serves the same
// cores on a real socket.
#pragma once
#include "platform/ManualLoop.h"
#include "platform/TcpSocket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace testsupport {

template <class Core> class ManualPeer {
public:
    template <class... Args>
    ManualPeer(platform::ManualLoop& loop, const std::string& host, uint16_t port, Args&&... args)
        : core(std::forward<Args>(args)...), loop_(loop), peer_(loop.listen(host, port)) {}

    Core core;
    platform::ScriptedPeer& peer() { return *peer_; }

    // Moves bytes both ways once: a new connection tells the core first, then what the client sent goes
    // in and what the core has to say goes out.
    void pump() {
        if (peer_->connections() != seenConnections_) {
            seenConnections_ = peer_->connections();
            core.connectionOpened();
        }
        const std::string in = peer_->takeReceived();
        if (!in.empty()) core.clientBytes(in);
        const std::string out = core.takeOutput();
        if (out.empty() || !peer_->connected()) return;
        if (core.pieceSize == 0) {
            peer_->send(out);
            return;
        }
        for (size_t i = 0; i < out.size(); i += core.pieceSize)
            peer_->send(std::string_view(out).substr(i, core.pieceSize));
    }
    // Runs the loop and moves bytes, rounds times.
    void settle(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            loop_.runPending();
            loop_.doEvents();
            pump();
            loop_.doEvents();
        }
    }
    void drop() { peer_->drop(); }
    void refuse(bool refuse, int32_t error = platform::sockerr::ConnectionRefused) {
        peer_->acceptConnections(!refuse, error);
    }

private:
    platform::ManualLoop& loop_;
    std::shared_ptr<platform::ScriptedPeer> peer_;
    size_t seenConnections_ = 0;
};

} // namespace testsupport
