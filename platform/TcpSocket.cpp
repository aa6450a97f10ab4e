/*
 * Keeps a client socket's state and unread bytes between the program and a back end made by the
 * event loop. Calls such as connect and sendData go down to backend_; its reports come back
 * through the private backend methods, which update state_ and received_ first and raise the event
 * last. That order lets a handler read, close or connect again from inside the event without its
 * change being overwritten.
 */
#include "platform/TcpSocket.h"

#include "platform/Error.h"
#include "platform/EventLoop.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace platform {

// The text is also the description that the Error event carries. The bare numbers are codes
// without a name in sockerr; a number without a case, such as 5, gives "Socket error 5".
std::string socketErrorText(int32_t number) {
    switch (number) {
    case 10004:
        return "The operation is canceled";
    case sockerr::AccessDenied:
        return "Permission denied";
    case 10014:
        return "Bad address";
    case sockerr::InvalidArgument:
        return "Invalid argument";
    case 10035:
        return "Socket is non-blocking and the specified operation will block";
    case 10036:
        return "A blocking Winsock operation in progress";
    case 10037:
        return "The operation is completed. No blocking operation in progress";
    case 10038:
        return "The descriptor is not a socket";
    case 10040:
        return "The datagram is too large to fit into the buffer and is truncated";
    case 10043:
        return "The specified port is not supported";
    case sockerr::AddressFamilyNotSupported:
        return "Address family not supported by protocol family";
    case sockerr::AddressInUse:
        return "Address in use";
    case sockerr::AddressNotAvailable:
        return "Address not available from the local machine";
    case sockerr::NetworkDown:
        return "Network subsystem failed";
    case sockerr::NetworkUnreachable:
        return "The network cannot be reached from this host at this time";
    case sockerr::NetworkReset:
        return "Connection has timed out when SO_KEEPALIVE is set";
    case sockerr::ConnectionAborted:
        return "Connection is aborted due to timeout or other failure";
    case sockerr::ConnectionReset:
        return "The connection is reset by remote side";
    case sockerr::NoBufferSpace:
        return "No buffer space is available";
    case 10056:
        return "Socket is already connected";
    case sockerr::NotConnected:
        return "Socket is not connected";
    case 10058:
        return "Socket has been shut down";
    case sockerr::TimedOut:
        return "Connection timed out";
    case sockerr::ConnectionRefused:
        return "Connection is forcefully rejected";
    case sockerr::HostUnreachable:
        return "No route to host";
    case sockerr::HostNotFound:
        return "Authoritative answer: Host not found";
    case sockerr::TryAgain:
        return "Non-Authoritative answer: Host not found";
    case sockerr::NoRecovery:
        return "Non-recoverable errors";
    case sockerr::NoData:
        return "Valid name, no data record of requested type";
    default:
        return "Socket error " + std::to_string(number);
    }
}

// The back end is given a reference to the socket, so the socket has to exist first. It is owned
// by a shared_ptr from the start because the event methods take their reference through
// weak_from_this.
std::shared_ptr<TcpSocket> TcpSocket::create() {
    EventLoop& loop = EventLoop::current();
    auto socket = std::make_shared<TcpSocket>(Passkey<TcpSocket>());
    socket->backend_ = loop.createSocketBackend(*socket);
    return socket;
}

TcpSocket::~TcpSocket() = default;

void TcpSocket::connect(const std::string& host, uint16_t port) {
    received_.clear();
    host_ = host;
    port_ = port;
    // Set before the back end is asked, so that a report made during the call would not be
    // overwritten by Connecting.
    state_ = SocketStateConnecting;
    backend_->connect(host, port); // closes what was there before
}

void TcpSocket::sendData(std::string_view bytes) {
    // The state is tested before the length, so an empty send also raises when not connected.
    // platform::Error is spelled out because the member event Error hides the class name here.
    if (state_ != SocketStateConnected)
        throw platform::Error(sockerr::NotConnected, "platform.TcpSocket:sendData",
                              socketErrorText(sockerr::NotConnected));
    if (!bytes.empty()) backend_->send(bytes.data(), bytes.size());
}

std::string TcpSocket::getData() {
    return std::exchange(received_, std::string());
}

std::string TcpSocket::getData(size_t maxBytes) {
    // With "HELLO" waiting, a call for 2 returns "HE" and leaves "LLO"; 0 takes nothing.
    if (maxBytes >= received_.size()) return getData();
    std::string out = received_.substr(0, maxBytes);
    received_.erase(0, maxBytes);
    return out;
}

void TcpSocket::close() {
    // After an error the state is Error, not Closed, so the back end is then closed a second time.
    if (state_ == SocketStateClosed) return;
    backend_->close();
    state_ = SocketStateClosed;
}

// Each event holds a reference to the socket while it is raised, so that a handler may let the socket go;
// it is then destroyed when the raise is over, as the last thing the back end's delivery does.

void TcpSocket::backendConnected() {
    auto self = weak_from_this().lock();
    if (!self) return;
    state_ = SocketStateConnected;
    Connected();
}

void TcpSocket::backendDataArrived(const char* data, size_t size) {
    auto self = weak_from_this().lock();
    if (!self || size == 0) return;
    // The event carries the total waiting, not the size of this piece: 100 unread bytes and 50 new
    // ones give 150.
    received_.append(data, size);
    DataArrival(static_cast<int32_t>(std::min<size_t>(received_.size(), INT32_MAX)));
}

void TcpSocket::backendClosed() {
    auto self = weak_from_this().lock();
    if (!self) return;
    // received_ is left alone, so a Closed handler can still read the last bytes.
    backend_->close();
    state_ = SocketStateClosed;
    Closed();
}

void TcpSocket::backendError(int32_t number) {
    auto self = weak_from_this().lock();
    if (!self) return;
    backend_->close(); // an error ends the connection or the attempt
    state_ = SocketStateError;
    Error(number, socketErrorText(number));
}

} // namespace platform
