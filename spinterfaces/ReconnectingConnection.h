// The socket side of a provider's engine: one TCP client connection to a server and port, the socket's
// four events handed to the engine, and a one-shot retry timer of connectionRetryIntervalSecs seconds
// (made at the first retry and reused, 0 meaning never). The engine decides what each event means; the
// connection only owns the socket and the timer, so that a closed or replaced socket can never call back.
// User-interface thread only; nothing is locked.
#pragma once
#include "platform/Event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TcpSocket;
}
namespace chronel {
class IntervalTimer;
}

namespace korvanesp {

// What an engine does with its connection's events. Each is called on the loop's thread, from the socket
// or the timer that raised it; the engine catches what its handling raises.
class ConnectionHandlers {
public:
    virtual void onSocketConnected() = 0;
    // What has arrived: every byte not yet read, taken from the socket.
    virtual void onDataArrival(std::string_view bytes) = 0;
    virtual void onSocketClosed() = 0;
    virtual void onSocketError(int32_t number, const std::string& description) = 0;
    virtual void onRetryTimer() = 0;

protected:
    ConnectionHandlers() = default;
    ~ConnectionHandlers() = default;
    ConnectionHandlers(const ConnectionHandlers&) = default;
    ConnectionHandlers& operator=(const ConnectionHandlers&) = default;
};

class ReconnectingConnection {
public:
    explicit ReconnectingConnection(ConnectionHandlers& handlers);
    // Closes the socket without a word and stops the timer.
    ~ReconnectingConnection();
    ReconnectingConnection(const ReconnectingConnection&) = delete;
    ReconnectingConnection& operator=(const ReconnectingConnection&) = delete;

    const std::string& server() const { return server_; }
    void server(const std::string& value) { server_ = value; }
    int32_t port() const { return port_; }
    void port(int32_t value) { port_ = value; }
    int32_t retryIntervalSecs() const { return retrySecs_; }
    void retryIntervalSecs(int32_t value) { retrySecs_ = value; }

    // "server=" + server + "; port=" + port + "; " + last: the text log lines end with.
    std::string description(std::string_view last) const;

    // The error numbers that say the server cannot be reached (or went away): address not available,
    // network down, unreachable or reset, connection aborted or refused, host not found, try again.
    // An engine may count a further number of its own as such.
    static bool unreachable(int32_t number);

    // Makes a socket wired to the handlers when there is none.
    void openSocket();
    // Raises 0x80040402 "Invalid port: " + port for a port outside 0 to 65535; then asks the socket (made
    // when there is none) to connect. Connected or an error follows on the handlers.
    void connectSocket();
    bool hasSocket() const { return socket_ != nullptr; }
    // Sends the bytes in one send; false when there is no socket.
    bool send(std::string_view bytes);
    // Drops the socket and its wiring, then closes it (no Closed event follows); false when there was none.
    bool closeSocket();

    // Starts (or starts again) the retry timer; nothing when the retry interval is 0.
    void startRetryTimer();
    void stopRetryTimer();
    // Stops the timer and lets it go; the next retry makes a new one.
    void dropRetryTimer();
    bool retryPending() const;

private:
    ConnectionHandlers& handlers_;
    std::string server_;
    int32_t port_ = 0;
    int32_t retrySecs_ = 0;
    std::shared_ptr<platform::TcpSocket> socket_;
    std::vector<platform::Connection> socketConnections_;
    std::shared_ptr<chronel::IntervalTimer> timer_;
    std::vector<platform::Connection> timerConnections_;
};

} // namespace korvanesp
