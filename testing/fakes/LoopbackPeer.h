// A fake peer's core served on a listening socket on 127.0.0.1 (port 0: the system picks one), for tests on
// the Qt loop. One client at a time: a new connection replaces the old. The core is driven on the serving
// thread under mutex(); a test locks it around every use of core(). The core takes connectionOpened(),
// clientBytes(bytes) and takeOutput(), and its pieceSize (0: whole) cuts what it sends into arrivals.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace testsupport {

template <class Core> class LoopbackPeer {
public:
    template <class... Args> explicit LoopbackPeer(Args&&... args) : core_(std::forward<Args>(args)...) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listenFd_ < 0) throw std::runtime_error("socket failed");
        int yes = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0) {
            ::close(listenFd_);
            throw std::runtime_error("bind/listen failed");
        }
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listenFd_ >= 0) ::close(listenFd_);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t port() const { return port_; }
    std::mutex& mutex() { return mutex_; }
    Core& core() { return core_; } // lock mutex() around every use
    // Closes the client's connection at the next turn of the serving thread.
    void drop() { dropRequested_ = true; }

private:
    void serve() {
        int client = -1;
        char buffer[4096];
        while (!stop_) {
            pollfd fds[2] = {{listenFd_, POLLIN, 0}, {client, POLLIN, 0}};
            ::poll(fds, client >= 0 ? 2 : 1, 5);
            if (fds[0].revents & POLLIN) {
                const int accepted = ::accept(listenFd_, nullptr, nullptr);
                if (accepted >= 0) {
                    if (client >= 0) ::close(client);
                    client = accepted;
                    std::lock_guard lock(mutex_);
                    core_.connectionOpened();
                }
                continue;
            }
            if (client < 0) continue;
            if (dropRequested_.exchange(false)) {
                ::close(client);
                client = -1;
                continue;
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(client);
                    client = -1;
                    continue;
                }
                std::lock_guard lock(mutex_);
                core_.clientBytes(std::string_view(buffer, static_cast<size_t>(n)));
            }
            std::string out;
            size_t piece = 0;
            {
                std::lock_guard lock(mutex_);
                out = core_.takeOutput();
                piece = core_.pieceSize;
            }
            for (size_t i = 0; i < out.size();) {
                const size_t len = piece ? std::min(piece, out.size() - i) : out.size() - i;
                const ssize_t sent = ::send(client, out.data() + i, len, MSG_NOSIGNAL);
                if (sent <= 0) break;
                i += static_cast<size_t>(sent);
            }
        }
        if (client >= 0) ::close(client);
    }

    Core core_;
    std::mutex mutex_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropRequested_{false};
    std::thread thread_;
};

} // namespace testsupport
