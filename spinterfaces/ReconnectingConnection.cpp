/*
 * Keeps at most one socket and one retry timer, and turns their events into calls on the handlers
 * given at construction. connectSocket makes and wires a socket when there is none; closeSocket
 * unwires it before closing. Nothing here retries by itself: an expired timer ends in
 * onRetryTimer, and the handler has to call connectSocket again.
 */
#include "spinterfaces/ReconnectingConnection.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/TcpSocket.h"
#include "platform/Variant.h"
#include "runtime/IntervalTimer.h"

#include <utility>

namespace korvanesp {

ReconnectingConnection::ReconnectingConnection(ConnectionHandlers& handlers) : handlers_(handlers) {}

// The wiring goes before the timer and socket are stopped, so neither can call into handlers_
// while its owner is being torn down.
ReconnectingConnection::~ReconnectingConnection() {
    socketConnections_.clear();
    timerConnections_.clear();
    if (timer_) timer_->StopTimer();
    if (socket_) socket_->close();
}

std::string ReconnectingConnection::description(std::string_view last) const {
    std::string text = "server=" + server_ + "; port=" + std::to_string(port_) + "; ";
    text.append(last);
    return text;
}

bool ReconnectingConnection::unreachable(int32_t number) {
    namespace e = platform::sockerr;
    switch (number) {
    case e::AddressNotAvailable:
    case e::NetworkDown:
    case e::NetworkUnreachable:
    case e::NetworkReset:
    case e::ConnectionAborted:
    case e::ConnectionRefused:
    case e::HostNotFound:
    case e::TryAgain:
        return true;
    default:
        return false;
    }
}

void ReconnectingConnection::openSocket() {
    if (socket_) return;
    socket_ = platform::TcpSocket::create();
    socketConnections_.clear();
    socketConnections_.push_back(socket_->Connected.connect([this] { handlers_.onSocketConnected(); }));
    // The count is ignored, since getData takes everything unread. The bytes are held in a local,
    // so they stay valid if the handler closes the socket.
    socketConnections_.push_back(socket_->DataArrival.connect([this](int32_t) {
        if (!socket_) return;
        const std::string bytes = socket_->getData();
        handlers_.onDataArrival(bytes);
    }));
    socketConnections_.push_back(socket_->Closed.connect([this] { handlers_.onSocketClosed(); }));
    socketConnections_.push_back(socket_->Error.connect(
        [this](int32_t number, const std::string& description) { handlers_.onSocketError(number, description); }));
}

void ReconnectingConnection::connectSocket() {
    // Checked before the cast below, which would otherwise wrap: 65537 would become port 1.
    if (port_ < 0 || port_ > 65535)
        throw platform::Error(platform::errors::InvalidArgument, "", "Invalid port: " + std::to_string(port_));
    openSocket();
    socket_->connect(server_, static_cast<uint16_t>(port_));
}

bool ReconnectingConnection::send(std::string_view bytes) {
    if (!socket_) return false;
    // The true that follows says only that there was a socket, not that the bytes were delivered.
    socket_->sendData(bytes);
    return true;
}

bool ReconnectingConnection::closeSocket() {
    if (!socket_) return false;
    // Emptying the member first makes hasSocket false while close runs; the local keeps the socket
    // alive until it returns.
    auto socket = std::move(socket_);
    socket_.reset();
    socketConnections_.clear();
    socket->close();
    return true;
}

void ReconnectingConnection::startRetryTimer() {
    if (retrySecs_ == 0) return;
    if (!timer_) {
        // The interval is read only when the timer is made: a later non-zero value takes effect
        // after dropRetryTimer, while 0 prevents the next start at once.
        timer_ = chronel::createIntervalTimer(platform::Variant(retrySecs_), chronel::ExpiryTimeUnitSeconds, 0, false);
        timerConnections_.push_back(timer_->TimerExpired.connect([this] { handlers_.onRetryTimer(); }));
    }
    timer_->StartTimer();
}

void ReconnectingConnection::stopRetryTimer() {
    if (timer_) timer_->StopTimer();
}

void ReconnectingConnection::dropRetryTimer() {
    if (!timer_) return;
    timer_->StopTimer();
    timerConnections_.clear();
    timer_.reset();
}

bool ReconnectingConnection::retryPending() const {
    return timer_ && timer_->State() == chronel::TimerRunning;
}

} // namespace korvanesp
