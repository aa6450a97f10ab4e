// For tests that stop the database server: a PostgreSQL server of the test's own (tools/pgtestserver.sh),
// and a relay in front of it that can swallow the answer to a commit, as a server stopped between
// committing and answering would.
#pragma once
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ledgerlytest {

// A server in a folder of its own under /tmp (short: the socket's path has a length limit); stopped and
// removed when the object goes. Empty connectionString() when it could not be started.
class OwnServer {
public:
    OwnServer() {
        std::string pattern = "/tmp/tkpgo-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        std::string address = script("start");
        while (!address.empty() && address.back() == '\n')
            address.pop_back();
        address_ = address;
    }
    ~OwnServer() {
        if (!folder_.empty()) script("stop");
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    std::string connectionString() const { return address_.empty() ? "" : address_ + " dbname=postgres"; }
    const std::string& folder() const { return folder_; }
    // Stops the server keeping its data (its clients lose their sessions), and starts it again.
    bool halt() { return run("halt"); }
    bool resume() { return run("resume"); }

private:
    bool run(const char* mode) const {
        return std::system((std::string(TK_PGTESTSERVER) + " " + mode + " '" + folder_ + "'").c_str()) == 0;
    }
    std::string script(const char* mode) const {
        std::string out;
        if (FILE* pipe =
                popen((std::string(TK_PGTESTSERVER) + " " + mode + " '" + folder_ + "'").c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            if (pclose(pipe) != 0) out.clear();
        }
        return out;
    }

    std::string folder_;
    std::string address_;
};

// Relays the sessions of a Unix socket of its own to the server's socket, reading the server's messages
// (a type byte and a 4-byte big-endian length counting itself). Once armed, the next answer to a statement
// that committed (a COMMIT, or an INSERT outside a transaction, the server then ready and idle) is not
// passed on: the relay runs the given step (stopping the server) and then cuts that session, so the client
// never hears that its rows were stored.
class CommitSwallowingRelay {
public:
    explicit CommitSwallowingRelay(const OwnServer& server)
        : upstream_(server.folder() + "/.s.PGSQL.5432"), serverAddress_(server.connectionString()) {
        std::string pattern = "/tmp/tkpgx-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(folder_ + "/.s.PGSQL.5433");
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            return;
        thread_ = std::thread([this] { relay(); });
    }
    ~CommitSwallowingRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& s : sessions_)
            closeSession(s);
        if (listener_ >= 0) ::close(listener_);
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    CommitSwallowingRelay(const CommitSwallowingRelay&) = delete;
    CommitSwallowingRelay& operator=(const CommitSwallowingRelay&) = delete;

    // The server's string with the relay's folder and port in place of the server's.
    std::string connectionString() const {
        std::string text = serverAddress_;
        const std::string host = "host=" + std::filesystem::path(upstream_).parent_path().string();
        text.replace(text.find(host), host.size(), "host=" + folder_);
        text.replace(text.find("port=5432"), 9, "port=5433");
        return text;
    }
    void swallowNextCommitAnswer(std::function<void()> beforeCut) {
        std::lock_guard lock(mutex_);
        beforeCut_ = std::move(beforeCut);
        armed_ = true;
    }
    bool swallowed() const { return swallowed_; }

private:
    struct Session {
        int client = -1;
        int server = -1;
        std::string fromServer; // bytes of a message not yet whole
        bool holding = false;   // armed, and a statement that stores has completed: held until ready
        std::string held;
    };

    static sockaddr_un addressOf(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        return address;
    }
    static bool sendAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    static void closeSession(Session& s) {
        if (s.client >= 0) ::close(s.client);
        if (s.server >= 0) ::close(s.server);
        s.client = s.server = -1;
    }

    // False when the session is to be cut.
    bool fromServer(Session& s, const char* data, size_t size) {
        s.fromServer.append(data, size);
        while (s.fromServer.size() >= 5) {
            const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s.fromServer[i])); };
            const size_t length = 1 + ((byte(1) << 24) | (byte(2) << 16) | (byte(3) << 8) | byte(4));
            if (s.fromServer.size() < length) break;
            const std::string message = s.fromServer.substr(0, length);
            s.fromServer.erase(0, length);
            const bool stores =
                message[0] == 'C' && (message.compare(5, 6, "COMMIT") == 0 || message.compare(5, 6, "INSERT") == 0);
            if (stores && !s.holding) {
                std::lock_guard lock(mutex_);
                s.holding = armed_;
            }
            if (!s.holding) {
                if (!sendAll(s.client, message.data(), message.size())) return false;
                continue;
            }
            s.held += message;
            if (message[0] != 'Z') continue;
            // Ready for the next statement: idle means that what the statement did is committed.
            if (message.size() > 5 && message[5] == 'I') {
                std::function<void()> step;
                {
                    std::lock_guard lock(mutex_);
                    armed_ = false;
                    step = std::move(beforeCut_);
                }
                if (step) step();
                swallowed_ = true;
                return false;
            }
            s.holding = false;
            if (!sendAll(s.client, s.held.data(), s.held.size())) return false;
            s.held.clear();
        }
        return true;
    }

    void relay() {
        char buffer[65536];
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const auto& s : sessions_) {
                fds.push_back({s.client, POLLIN, 0});
                fds.push_back({s.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = 0; i < sessions_.size(); ++i) {
                Session& s = sessions_[i];
                for (const bool client : {true, false}) {
                    const pollfd& p = fds[1 + 2 * i + (client ? 0 : 1)];
                    if (s.client < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                    const ssize_t n = ::recv(client ? s.client : s.server, buffer, sizeof buffer, 0);
                    const bool keep = n > 0 && (client ? sendAll(s.server, buffer, static_cast<size_t>(n))
                                                       : fromServer(s, buffer, static_cast<size_t>(n)));
                    if (!keep) closeSession(s);
                }
            }
            std::erase_if(sessions_, [](const Session& s) { return s.client < 0; });
            if (fds[0].revents & POLLIN) {
                Session s;
                s.client = ::accept(listener_, nullptr, nullptr);
                s.server = ::socket(AF_UNIX, SOCK_STREAM, 0);
                const sockaddr_un address = addressOf(upstream_);
                if (s.client >= 0 &&
                    ::connect(s.server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    sessions_.push_back(s);
                else
                    closeSession(s); // the server is down: so is the session
            }
        }
    }

    std::string upstream_;
    std::string serverAddress_;
    std::string folder_;
    int listener_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> swallowed_{false};
    std::mutex mutex_;
    bool armed_ = false;
    std::function<void()> beforeCut_;
    std::vector<Session> sessions_; // the relay thread's alone
};

} // namespace ledgerlytest
