/*
 * Plays the answering side of a quote connection for tests. Incoming bytes go to clientBytes,
 * which cuts them into requests, and replies gather in output_ until takeOutput hands them over.
 * History requests are answered from barHistory and tickHistory at once, or wait in heldHistory
 * until answerHeld releases them. Data replies are built with QtRecord, which appends fields to a
 * body in call order, and qtFrame puts the type and length in front.
 */
#include "testing/fakes/FakeQuoteProgram.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Shifting, not copying memory, puts the lowest byte first on any host. At most 8 bytes make
// sense, since a wider shift of a 64-bit value is undefined.
void putLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

// The length counts the four header bytes too: a 3-byte body gives 7, sent as 07 00. It is kept to
// 16 bits, so bodies must stay under 65532 bytes for it to be true.
std::string qtFrame(std::string_view type, std::string_view body) {
    std::string out(type.substr(0, 2));
    putLittleEndian(out, (body.size() + 4) & 0xFFFF, 2);
    out += body;
    return out;
}

QtRecord& QtRecord::id(int16_t value) {
    putLittleEndian(body_, static_cast<uint16_t>(value), 2);
    return *this;
}

QtRecord& QtRecord::text(int16_t fieldId, std::string_view value) {
    id(fieldId);
    body_ += value;
    body_ += '\0';
    return *this;
}

// Cuts or pads with spaces to exactly size bytes and writes no terminator, so the reader must know
// the width from the field list.
QtRecord& QtRecord::fixedText(int16_t fieldId, std::string_view value, size_t size) {
    id(fieldId);
    std::string padded(value.substr(0, size));
    padded.resize(size, ' ');
    body_ += padded;
    return *this;
}

// Sends the bit pattern of the double, not a converted number; memcpy reads it without breaking
// aliasing rules.
QtRecord& QtRecord::number(int16_t fieldId, double value) {
    id(fieldId);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putLittleEndian(body_, bits, 8);
    return *this;
}

QtRecord& QtRecord::integer(int16_t fieldId, int32_t value) {
    id(fieldId);
    putLittleEndian(body_, static_cast<uint32_t>(value), 4);
    return *this;
}

// Eight bytes on the wire, the low half first.
QtRecord& QtRecord::wideInteger(int16_t fieldId, int32_t value, int32_t high) {
    id(fieldId);
    putLittleEndian(body_, static_cast<uint32_t>(value), 4);
    putLittleEndian(body_, static_cast<uint32_t>(high), 4);
    return *this;
}

QtRecord& QtRecord::byte(int16_t fieldId, uint8_t value) {
    id(fieldId);
    body_ += static_cast<char>(value);
    return *this;
}

QtRecord& QtRecord::raw(std::string_view bytes) {
    body_ += bytes;
    return *this;
}

// The ids and types here must agree with what qtBarFrame and qtTickFrame write; the DateTime size
// of 14 is the width they pass to fixedText.
std::string defaultFieldsXml() {
    return "<FIELDS>"
           "<FIELD ID=\"1\" Type=\"text\">Symbol</FIELD>"
           "<FIELD ID=\"2\" Type=\"float\">Bid</FIELD>"
           "<FIELD ID=\"3\" Type=\"float\">Ask</FIELD>"
           "<FIELD ID=\"4\" Type=\"float\">Last</FIELD>"
           "<FIELD ID=\"6\" Type=\"int\">Volume</FIELD>"
           "<FIELD ID=\"7\" Type=\"float\">Open</FIELD>"
           "<FIELD ID=\"8\" Type=\"float\">PrevClose</FIELD>"
           "<FIELD ID=\"9\" Type=\"int\">BidSize</FIELD>"
           "<FIELD ID=\"10\" Type=\"int\">AskSize</FIELD>"
           "<FIELD ID=\"11\" Type=\"int\">LastSize</FIELD>"
           "<FIELD ID=\"12\" Type=\"float\">High</FIELD>"
           "<FIELD ID=\"13\" Type=\"float\">Low</FIELD>"
           "<FIELD ID=\"15\" Type=\"text\" Size=\"14\">DateTime</FIELD>"
           "<FIELD ID=\"28\" Type=\"int\">OpenInterest</FIELD>"
           "<FIELD ID=\"31\" Type=\"float\">Close</FIELD>"
           "</FIELDS>";
}

namespace {

// Gives the text of the first such element, or an empty string when its opening tag is absent.
std::string element(const std::string& request, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t a = request.find(open);
    if (a == std::string::npos) return "";
    const size_t b = request.find(close, a);
    return request.substr(a + open.size(), b - a - open.size());
}

} // namespace

// Turns both layouts into yyyymmddhhmmss so that plain string comparison orders them by time:
// "2026/03/05 14:30:00" and "05032026143000" both become "20260305143000". The length alone picks
// the layout; other lengths come back unchanged.
std::string qtSortableTime(std::string_view t) {
    if (t.size() == 19) // yyyy/mm/dd hh:mm:ss
        return std::string(t.substr(0, 4)) + std::string(t.substr(5, 2)) + std::string(t.substr(8, 2)) +
               std::string(t.substr(11, 2)) + std::string(t.substr(14, 2)) + std::string(t.substr(17, 2));
    if (t.size() == 14) // DDMMYYYYHHMMSS
        return std::string(t.substr(4, 4)) + std::string(t.substr(2, 2)) + std::string(t.substr(0, 2)) +
               std::string(t.substr(8, 6));
    return std::string(t);
}

std::string qtBarFrame(std::string_view symbol, const QtBar& bar) {
    return QtRecord()
        .text(1, symbol)
        .fixedText(15, bar.time, 14)
        .number(7, bar.open)
        .number(12, bar.high)
        .number(13, bar.low)
        .number(31, bar.close)
        .integer(6, bar.volume)
        .frame("HO");
}

// A zero price or volume means the field is left out of the record, not sent as 0.
std::string qtTickFrame(std::string_view symbol, const QtTick& tick) {
    QtRecord r;
    r.text(1, symbol);
    if (tick.bid != 0) r.number(2, tick.bid);
    if (tick.ask != 0) r.number(3, tick.ask);
    if (tick.last != 0) r.number(4, tick.last);
    if (tick.volume != 0) r.integer(6, tick.volume);
    r.fixedText(15, tick.time, 14);
    return r.frame("HT");
}

std::string qtEndFrame(std::string_view symbol) {
    return QtRecord().text(1, symbol).frame("HE");
}

// Releases the oldest requests first and stops early when fewer than count are held.
void FakeQuoteProgram::answerHeld(size_t count) {
    while (count-- > 0 && !heldHistory.empty()) {
        const std::string request = heldHistory.front();
        heldHistory.erase(heldHistory.begin());
        answerHistory(request);
    }
}

// Bars are chosen from FROM up to but not including TO, while ticks at TO are included. An unknown
// symbol gets just the end frame.
void FakeQuoteProgram::answerHistory(const std::string& request) {
    const std::string symbol = element(request, "Symbol");
    const std::string from = qtSortableTime(element(request, "FROM"));
    const std::string to = qtSortableTime(element(request, "TO"));
    size_t frames = 0;
    // Zero means no limit.
    auto more = [&] { return stopAfterFrames == 0 || frames < stopAfterFrames; };
    if (element(request, "ReqType") == "OHLC") {
        std::vector<QtBar> chosen;
        for (const auto& [s, bars] : barHistory)
            if (s == symbol)
                for (const auto& b : bars)
                    if (qtSortableTime(b.time) >= from && qtSortableTime(b.time) < to) chosen.push_back(b);
        // Drops from the front, so with history stored oldest first the latest bars stay: 5 chosen
        // and a limit of 2 leaves the last two. This must come before the reversal, which would
        // put the newest in front.
        if (barsPerReply != 0 && chosen.size() > barsPerReply)
            chosen.erase(chosen.begin(), chosen.end() - static_cast<std::ptrdiff_t>(barsPerReply));
        if (newestFirst) std::reverse(chosen.begin(), chosen.end());
        for (const auto& b : chosen) {
            if (!more()) return;
            output_ += qtBarFrame(symbol, b);
            ++frames;
        }
    } else {
        for (const auto& [s, ticks] : tickHistory)
            if (s == symbol)
                for (const auto& t : ticks)
                    if (qtSortableTime(t.time) >= from && qtSortableTime(t.time) <= to) {
                        if (!more()) return;
                        output_ += qtTickFrame(symbol, t);
                        ++frames;
                    }
    }
    // Reaching the limit also withholds the end frame: with 3 matching bars, a stopAfterFrames of
    // 3 sends them without an end, and 4 sends them with one.
    if (!more()) return;
    output_ += qtEndFrame(symbol);
}

// Counts across all connections, each request once however often it contains the text.
size_t FakeQuoteProgram::requestsWith(std::string_view text) const {
    size_t n = 0;
    for (const auto& r : allRequests)
        if (r.find(text) != std::string::npos) ++n;
    return n;
}

// Drops half-read requests, held history and unsent output of the previous connection; allRequests
// and the connection count carry on.
void FakeQuoteProgram::connectionOpened() {
    ++connections;
    requests.clear();
    received.clear();
    heldHistory.clear();
    pending_.clear();
    output_.clear();
}

void FakeQuoteProgram::clientBytes(std::string_view bytes) {
    received += bytes;
    pending_ += bytes;
    // A request ends at byte FF. One call may bring several requests or part of one; an unfinished
    // tail stays in pending_ for the next call.
    for (size_t end = pending_.find('\xFF'); end != std::string::npos; end = pending_.find('\xFF')) {
        const std::string request = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        requests.push_back(request);
        allRequests.push_back(request);
        if (request.starts_with("<RECDESC>") && answerRecDesc) sendXml("DE", fieldsXml);
        if (request.starts_with("<LOGIN>")) {
            // A set logonCode overrides the password check; otherwise a matching password gives
            // status 0 and anything else 1.
            if (!logonCode.empty()) {
                sendXml("LO", "<LOGIN><STATUSCODE>" + logonCode + "</STATUSCODE><STATUSDESC>" + logonDesc +
                                  "</STATUSDESC></LOGIN>");
            } else {
                const std::string expected = "<PASSWORD>" + password + "</PASSWORD>";
                sendXml("LO", std::string("<LOGIN><STATUSCODE>") +
                                  (request.find(expected) != std::string::npos ? "0" : "1") + "</STATUSCODE></LOGIN>");
            }
        }
        if (request.starts_with("<GetHistory>")) {
            if (holdHistory)
                heldHistory.push_back(request);
            else
                answerHistory(request);
        }
        // Runs after the built-in handling, so whatever the hook adds to the output follows the
        // standard reply.
        if (onRequest) onRequest(*this, request);
    }
}

// Leaves output_ empty, so each byte is handed over once.
std::string FakeQuoteProgram::takeOutput() {
    return std::exchange(output_, std::string());
}

} // namespace testsupport
