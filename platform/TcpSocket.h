// A TCP client socket whose events are raised on the event loop's thread, in place of a socket control.
// Connect, send bytes, read what has arrived, close. Errors are reported with the Windows socket error
// numbers and texts that callers test (10061 connection refused, 10060 timed out, 11001 host not found ...).
// Owned through std::shared_ptr (create()); a handler may release the last reference during an event,
// and the socket then goes once the event is over. Connect is asynchronous: Connected or Error follows.
#pragma once
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace sockerr {
inline constexpr int32_t AccessDenied = 10013;              // WSAEACCES
inline constexpr int32_t InvalidArgument = 10022;           // WSAEINVAL
inline constexpr int32_t AddressFamilyNotSupported = 10047; // WSAEAFNOSUPPORT
inline constexpr int32_t AddressInUse = 10048;              // WSAEADDRINUSE
inline constexpr int32_t AddressNotAvailable = 10049;       // WSAEADDRNOTAVAIL
inline constexpr int32_t NetworkDown = 10050;               // WSAENETDOWN
inline constexpr int32_t NetworkUnreachable = 10051;        // WSAENETUNREACH
inline constexpr int32_t NetworkReset = 10052;              // WSAENETRESET
inline constexpr int32_t ConnectionAborted = 10053;         // WSAECONNABORTED
inline constexpr int32_t ConnectionReset = 10054;           // WSAECONNRESET
inline constexpr int32_t NoBufferSpace = 10055;             // WSAENOBUFS
inline constexpr int32_t NotConnected = 10057;              // WSAENOTCONN
inline constexpr int32_t TimedOut = 10060;                  // WSAETIMEDOUT
inline constexpr int32_t ConnectionRefused = 10061;         // WSAECONNREFUSED
inline constexpr int32_t HostUnreachable = 10065;           // WSAEHOSTUNREACH
inline constexpr int32_t HostNotFound = 11001;              // WSAHOST_NOT_FOUND
inline constexpr int32_t TryAgain = 11002;                  // WSATRY_AGAIN
inline constexpr int32_t NoRecovery = 11003;                // WSANO_RECOVERY
inline constexpr int32_t NoData = 11004;                    // WSANO_DATA
} // namespace sockerr

// The text that goes with a socket error number; a generic text for unknown numbers.
std::string socketErrorText(int32_t number);

enum SocketStates : int32_t {
    SocketStateClosed = 0,
    SocketStateConnecting = 6,
    SocketStateConnected = 7,
    SocketStateError = 9,
};

// What a back end reports to its socket. Called on the loop's thread.
class SocketBackendEvents {
public:
    virtual ~SocketBackendEvents() = default;
    virtual void backendConnected() = 0;
    virtual void backendDataArrived(const char* data, size_t size) = 0;
    virtual void backendClosed() = 0; // the peer closed the connection
    virtual void backendError(int32_t number) = 0;
};

// A loop's implementation of the socket (QTcpSocket under QtLoop, a scripted peer under ManualLoop).
class SocketBackend {
public:
    virtual ~SocketBackend() = default;
    virtual void connect(const std::string& host, uint16_t port) = 0;
    virtual void send(const char* data, size_t size) = 0;
    virtual void close() = 0; // closes without raising Closed
};

class TcpSocket : public Object, public std::enable_shared_from_this<TcpSocket>, private SocketBackendEvents {
public:
    // Made on the current thread's loop.
    static std::shared_ptr<TcpSocket> create();
    explicit TcpSocket(Passkey<TcpSocket>) {}
    ~TcpSocket() override;

    // Starts connecting; a connection or attempt already under way is closed first and unread bytes
    // from it are discarded.
    void connect(const std::string& host, uint16_t port);
    // Sends bytes; raises Error 10057 when not connected.
    void sendData(std::string_view bytes);
    // Takes and returns every byte that has arrived and not yet been read.
    std::string getData();
    // Takes at most maxBytes bytes.
    std::string getData(size_t maxBytes);
    // Bytes that have arrived and not yet been read.
    size_t bytesReceived() const { return received_.size(); }
    // Closes without raising Closed; bytes already arrived stay readable. Nothing when already closed.
    void close();

    SocketStates state() const { return state_; }
    const std::string& remoteHost() const { return host_; }
    uint16_t remotePort() const { return port_; }

    Event<> Connected;
    Event<int32_t> DataArrival;               // bytes waiting in total
    Event<> Closed;                           // the peer closed the connection (state Closed)
    Event<int32_t, const std::string&> Error; // number, description (state Error)

private:
    void backendConnected() override;
    void backendDataArrived(const char* data, size_t size) override;
    void backendClosed() override;
    void backendError(int32_t number) override;

    std::unique_ptr<SocketBackend> backend_;
    std::string received_;
    std::string host_;
    uint16_t port_ = 0;
    SocketStates state_ = SocketStateClosed;
};

} // namespace platform
