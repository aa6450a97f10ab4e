#include "testing/fakes/FakeWorkstation.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

std::string wireBytes(const Fields& fields) {
    std::string out;
    for (const auto& f : fields) {
        out += f;
        out.push_back('\0');
    }
    return out;
}

std::string showNul(std::string_view bytes) {
    std::string out;
    for (char c : bytes)
        if (c == '\0')
            out += "\xC2\xB7";
        else
            out.push_back(c);
    return out;
}

std::vector<Fields> FakeWorkstation::messagesWithId(const std::string& id) const {
    std::vector<Fields> out;
    for (const auto& m : allMessages)
        if (!m.empty() && m[0] == id) out.push_back(m);
    return out;
}

void FakeWorkstation::connectionOpened() {
    ++connections;
    clientVersion = -1;
    clientId = 0;
    handshakeSeen = false;
    messages.clear();
    received.clear();
    pending_.clear();
    current_.clear();
    output_.clear();
}

namespace {
int32_t number(const std::string& s) {
    try {
        return std::stoi(s);
    } catch (...) {
        return -1;
    }
}
} // namespace

// The client's messages as the protocol has them: id, version, then the payload fields.
size_t FakeWorkstation::fieldsNeeded(int32_t sv, const Fields& sofar) {
    if (sofar.empty()) return 1;
    switch (number(sofar[0])) {
    case 1: { // market data: ticker id and eight contract fields, the local symbol from version 2
        size_t n = 10 + (sv >= 2 ? 1 : 0);
        if (sv >= 8 && sofar.size() > 4 && sofar[4] == "BAG") {
            if (sofar.size() <= n) return n + 1; // the leg count
            const int32_t legs = number(sofar[n]);
            return n + 1 + 4 * static_cast<size_t>(legs < 0 ? 0 : legs);
        }
        return n;
    }
    case 3: { // place order: the rows the server version asks for (no combination legs)
        size_t n = 8 + 1 + 1 + 12;
        if (sv >= 15) ++n;
        if (sv >= 14) ++n;
        if (sv >= 2) ++n;
        if (sv >= 4) ++n;
        if (sv >= 5) n += 5;
        if (sv >= 7) ++n;
        if (sv >= 9) ++n;
        if (sv >= 10) ++n;
        if (sv >= 11) ++n;
        if (sv >= 12) ++n;
        if (sv >= 13) n += 4;
        if (sv >= 18) n += 2;
        if (sv >= 19) n += 16;
        if (sv >= 22) ++n;
        if (sv >= 26) n += 2 + (sv >= 28 ? 2 : 1) + 1 + (sv == 26 ? 2 : 0) + 1;
        return n;
    }
    case 4:  // cancel order: order id
    case 25: // cancel historical data: request id
        return 3;
    case 9: // contract data: symbol ... local symbol
        return 10;
    case 20: { // historical data: id, contract, end and bar size from 20, duration, flags, legs
        const size_t n = 13 + (sv >= 20 ? 2 : 0) + 3 + (sv >= 17 ? 1 : 0);
        if (sofar.size() <= n) return n + 1;
        const int32_t legs = number(sofar[n]);
        return n + 1 + 4 * static_cast<size_t>(legs < 0 ? 0 : legs);
    }
    case 2:  // cancel market data: ticker id
    case 11: // cancel market depth: ticker id
    case 12: // news: all messages
    case 14: // server log level
    case 15: // auto open orders: bind
    case 18: // advisor data type
        return 3;
    case 5:  // open orders
    case 13: // cancel news
    case 16: // all open orders
    case 17: // managed accounts
        return 2;
    case 6:
        return sv >= 9 ? 4 : 3; // account data: subscribe, account code from 9
    case 7:
        return sv >= 9 ? 9 : 2; // executions: the filter from 9
    case 10:
        return 11; // market depth: ticker id, contract with local symbol
    case 19:
        return 4; // advisor data type and document
    default:
        return 0;
    }
}

void FakeWorkstation::clientBytes(std::string_view bytes) {
    received += bytes;
    pending_ += bytes;
    size_t nul;
    while ((nul = pending_.find('\0')) != std::string::npos) {
        std::string field = pending_.substr(0, nul);
        pending_.erase(0, nul + 1);
        if (!protocolError.empty()) continue;
        if (clientVersion < 0) {
            clientVersion = number(field);
            continue;
        }
        if (!handshakeSeen) {
            clientId = number(field);
            handshakeSeen = true;
            if (answerHandshake) {
                send({std::to_string(serverVersion)});
                if (serverVersion >= 20) send({twsTime});
            }
            continue;
        }
        current_.push_back(std::move(field));
        const size_t need = fieldsNeeded(serverVersion, current_);
        if (need == 0) {
            protocolError = "unknown message id " + current_[0];
            continue;
        }
        if (current_.size() >= need) {
            Fields m = std::move(current_);
            current_.clear();
            messages.push_back(m);
            allMessages.push_back(m);
            if (onMessage) onMessage(*this, m);
        }
    }
}

std::string FakeWorkstation::takeOutput() {
    std::string out = std::move(output_);
    output_.clear();
    return out;
}

} // namespace testsupport
