/*
 * Runs one QuoteTracker connection: it logs on, cuts the incoming bytes into frames and turns
 * level-1 records into ticks for their readers. A new socket first asks for the field
 * descriptions; their arrival triggers the logon, and an accepted logon makes the connection
 * usable. Bytes pass from receive through arrived and the decoder to dispatch, which picks a
 * handler by frame type. Callbacks may close the connection or change the tables at any point, so
 * closeSocket raises generation_ and the loops compare it after calling out. A handler that throws
 * ends in replyFailed, while a lost socket leads to the retry timer.
 */
#include "providers/quotetracker/QTAPI.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "platform/ScopeGuard.h"
#include "platform/TcpSocket.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "providers/quotetracker/Globals.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ReportingErrors.h"

#include <pugixml.hpp>

#include <cmath>
#include <exception>

namespace tickferry {

namespace {

// Ends a request. The byte never occurs in UTF-8 text and requestText refuses it, so no value can
// cut a request short.
constexpr char requestEnd = static_cast<char>(0xFF);

// The level-1 fields a record carried.
enum L1Fields : uint32_t {
    // One bit per field lets applyL1 tell a value of zero that was sent from a value that was not:
    // a record with only bid price and bid size has fields 1 + 2 = 3.
    FieldBidPrice = 1u << 0,
    FieldBidSize = 1u << 1,
    FieldAskPrice = 1u << 2,
    FieldAskSize = 1u << 3,
    FieldLastPrice = 1u << 4,
    FieldLastSize = 1u << 5,
    FieldHigh = 1u << 6,
    FieldLow = 1u << 7,
    FieldPrevClose = 1u << 8,
    FieldVolume = 1u << 9,
    FieldOpenInterest = 1u << 10,
    FieldTime = 1u << 11,
};

// A connection that is lost or cannot be made: the server unreachable, or reset by the peer (the program
// went away).
bool isConnectionFailure(int32_t number) {
    return korvanesp::ReconnectingConnection::unreachable(number) || number == platform::sockerr::ConnectionReset;
}

// Compares the text of the setting without resolving it, so a host name that maps to this machine
// still counts as remote and gets the clear-text warning.
bool isLoopback(const std::string& server) {
    return server.starts_with("127.") || platform::iequals(server, "localhost") || server == "::1";
}

// Parses an XML reply; a document type declaration (and with it any entity of its own) is refused.
bool parseReply(pugi::xml_document& doc, std::string_view body) {
    // pugixml skips a document type declaration by default; parse_doctype makes it a node, which
    // the loop below can then see and refuse.
    const auto result =
        doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!result) return false;
    for (const auto& node : doc.children())
        if (node.type() == pugi::node_doctype) return false;
    return true;
}

// Thrown out of a frame handler, this reaches replyFailed, so calling it costs the connection.
// Handlers report the specific cause before they call it.
[[noreturn]] void replyFails() {
    throw platform::Error(qterr::ReplyFailed, "", "The reply from QuoteTracker cannot be handled");
}

// Wraps the attribute as a text field, so numbers in XML go through the same conversion as numbers
// in level-1 records.
int32_t integerAttribute(std::string_view text) {
    FieldValue v;
    v.kind = ValueKind::Text;
    v.text = text;
    return toInt32(v);
}

// Only the record's side is folded, which saves a copy per record but requires entry to be in
// upper case already: "MSFT" matches "msft", whereas "msft" as the entry would match nothing.
bool sameSymbol(std::string_view entry, std::string_view record) {
    if (entry.size() != record.size()) return false;
    for (size_t i = 0; i < entry.size(); ++i) {
        char c = record[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (entry[i] != c) return false;
    }
    return true;
}

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters stay as they are.
// sameSymbol folds by the same rule, and the two must stay alike.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

// Makes text fit for the element content of a request: markup characters are escaped, while
// control bytes and the end byte throw. Quotes pass unchanged, which is why the symbol list has a
// check of its own. The role only names the value in the error text, so the value itself is not
// repeated there.
std::string requestText(std::string_view text, const char* role) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fall under the 0x20
        // test, refusing all non-ASCII text.
        const auto b = static_cast<unsigned char>(c);
        if (b == 0xFF || b < 0x20 || b == 0x7F)
            throw platform::Error(platform::errors::InvalidArgument, "",
                                  std::string("The ") + role + " holds a byte that a request cannot carry");
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

namespace {

// A symbol as it stands inside the quoted symbol list of a level-1 request, where a quote would end it
// and start a symbol of its own.
std::string quotedSymbolText(std::string_view symbol) {
    if (symbol.find('"') != std::string_view::npos)
        throw platform::Error(platform::errors::InvalidArgument, "",
                              "The symbol holds a byte that a request cannot carry");
    return requestText(symbol, "symbol");
}

} // namespace

QTAPI::QTAPI(platform::Passkey<QTAPI>) : l1_(InitialL1Entries), bars_(InitialBarEntries), ticks_(InitialTickEntries) {}

// The socket and the retry timer go with the connection, without a word.
QTAPI::~QTAPI() = default;

// The object must be owned by a shared_ptr from the start, because its methods call
// shared_from_this to stay alive while callbacks run.
std::shared_ptr<QTAPI> makeQTAPI(platform::LibraryKey) {
    return std::make_shared<QTAPI>(QTAPI::key());
}

// requestText is called only for its exception: an unusable password is refused here, with the old
// one kept, instead of failing later in the logon.
void QTAPI::password(const std::string& value) {
    (void)requestText(value, "password");
    password_ = value;
}

void QTAPI::clearPassword() {
    // Overwritten before it is released, so the text does not linger in freed memory.
    for (char& c : password_)
        c = '\0';
    password_.clear();
}

std::string QTAPI::connectionDescription() const {
    return connection_.description("providerKey=" + providerKey_);
}

bool QTAPI::reconnectPending() const {
    return connection_.retryPending();
}

// True when nothing will bring the connection back by itself: no socket, no retry due, and not
// ended on request. The last condition depends on handleFatal restoring disconnecting_.
bool QTAPI::givenUp() const {
    return state_ == ConnNotConnected && !connection_.hasSocket() && !reconnectPending() && !disconnecting_;
}

void QTAPI::logMessage(const std::string& message) {
    if (logLevel_ == 0 || logLevel_ < 1 || !consumer_) return;
    // The local copy keeps the consumer alive through the call, even if the callback replaces
    // consumer_.
    auto consumer = consumer_;
    consumer->NotifyListeners(platform::Variant(message), 1, shared_from_this());
}

// Reports the error first and then takes down a connection that is logged on. The state is read
// after the report because the consumer may already have disconnected from inside it; in that case
// there is nothing left to do.
void QTAPI::handleFatal(int32_t number, const char* procedure, const std::string& description) {
    auto self = shared_from_this();
    if (auto consumer = consumer_) {
        try {
            consumer->FatalServiceProviderError(number, platform::errorSource("Tickferry", "QTAPI", procedure),
                                                description, -1);
        } catch (const std::exception& e) {
            // The report itself failed: nobody is left to tell but the log.
            platform::log(platform::LogLevel::Error, platform::errorSource("Tickferry", "QTAPI", procedure), e.what());
        }
    }
    if (state_ == ConnConnected) {
        // Ended by the fault, not by its user: the connection has given up, and the pool may start it
        // again for its next user.
        const bool told = disconnecting_;
        disconnect();
        // disconnect() has set the flag, and if it stayed set givenUp() would answer false for a
        // connection that ended by a fault.
        disconnecting_ = told;
    }
}

// Turns a refused write into an exception, so callers need no check of their own and the failure
// reaches the error handler around them.
void QTAPI::send(std::string_view request) {
    if (!connection_.send(request))
        throw platform::Error(platform::errors::InvalidState, "", "Not connected to QuoteTracker");
}

void QTAPI::connect() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // Any earlier socket goes first, together with its half-read frame, so bytes of two
            // connections cannot mix in the decoder.
            closeSocket();
            connection_.connectSocket();
            logMessage("Connecting to QuoteTracker: " + connectionDescription());
        },
        fatalAt("connect"));
}

void QTAPI::disconnect() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // The flag, the timer and the state are settled before the close, since closing can
            // call history readers. With the flag set, a retry that still fires does nothing and a
            // late close event does not start a new one.
            disconnecting_ = true;
            connection_.stopRetryTimer();
            state_ = ConnNotConnected;
            closeSocket();
            ConnectionClosed(false);
        },
        fatalAt("disconnect"));
}

void QTAPI::closeSocket() {
    logMessage("Disconnecting from QuoteTracker: " + connectionDescription());
    // Tells loops further up the stack that their connection is gone. If a reader disconnects
    // inside its tick, the count goes from 5 to 6, and applyL1 and arrived, which remembered 5,
    // both stop instead of working on a decoder that has been reset.
    ++generation_;
    decoder_.reset();
    deferred_.clear();
    // Last: giving back the locks of cancelled requests calls their next readers, which must find the
    // connection gone.
    if (connection_.closeSocket()) endHistoryRequests();
}

void QTAPI::startReconnection() {
    connection_.startRetryTimer();
}

// Traps nothing of its own: connect does.
void QTAPI::onRetryTimer() {
    auto self = shared_from_this();
    if (disconnecting_) return;
    connect();
}

void QTAPI::onSocketConnected() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // Connecting means the socket is open but the logon is not yet accepted. replyFailed
            // relies on this to tell a failed logon from the loss of a working connection.
            state_ = ConnConnecting;
            decoder_.reset();
            Connecting();
            logMessage("Connecting to QT: " + connectionDescription());
            if (!connection_.hasSocket()) return; // a handler ended the attempt
            // The field table comes first because level-1 records are read by it. The logon is not
            // sent here but by handleFieldDescriptions, once the table has arrived.
            send("<RECDESC><ReqType>SNAP</ReqType></RECDESC>\xFF");
        },
        fatalAt("mSocket_Connect"));
}

void QTAPI::onDataArrival(std::string_view bytes) {
    receive(platform::libraryKey, bytes.data(), bytes.size());
}

// Errors from the frame handlers go to replyFailed and not to the usual fatalAt handler, because
// the socket has to be closed whether or not the logon was complete.
void QTAPI::receive(platform::LibraryKey, const char* data, size_t size) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] { arrived(data, size); },
        [this](int32_t number, const std::string& description) { replyFailed(number, description); });
}

void QTAPI::replyFailed(int32_t number, const std::string& description) {
    closeSocket();
    // A logon under way has ended with its socket: not connected (the pool starts it again for a new
    // user). A connected one stays so until the fatal-error step disconnects it.
    if (state_ == ConnConnecting) state_ = ConnNotConnected;
    // After a failed logon the state is already not connected, so handleFatal reports without
    // calling disconnect and no ConnectionClosed is raised. A logged-on connection is still marked
    // connected here and does get both.
    handleFatal(number, "mSocket_DataArrival", description);
}

void QTAPI::arrived(const char* data, size_t size) {
    // Bytes that arrive while a frame is being handled (a handler that runs the event loop) wait until the
    // frame is done: the frame's views point into the decoder's buffer.
    if (inReplyLoop_) {
        deferred_.append(data, size);
        return;
    }
    decoder_.append(data, size);
    inReplyLoop_ = true;
    // Reset by a guard so that a throwing handler clears it too; otherwise all later bytes would
    // collect in deferred_ and no frame would be handled again.
    platform::ScopeGuard done([this] { inReplyLoop_ = false; });
    const uint64_t generation = generation_;
    Frame frame;
    // The generation is tested before the decoder is asked: after a close its content no longer
    // belongs to the connection this loop started with.
    while (generation_ == generation && decoder_.next(frame)) {
        dispatch(frame);
        if (!deferred_.empty() && generation_ == generation) {
            // By now the frame's views are no longer needed, so the buffer may move. Appending
            // before the next frame is taken keeps the bytes in order of arrival.
            decoder_.append(deferred_.data(), deferred_.size());
            deferred_.clear();
        }
    }
}

// DE and LO carry the logon forward, in that order; L1 and S1 bodies share one layout and one
// handler. The body is a view into the decoder's buffer and is valid only during the call.
void QTAPI::dispatch(const Frame& frame) {
    const std::string_view t = frame.type;
    if (t == "L1" || t == "S1")
        handleL1(frame.body);
    else if (t == "DE")
        handleFieldDescriptions(frame.body);
    else if (t == "LO")
        handleLogon(frame.body);
    else if (t == "ER")
        handleError(frame.body);
    else if (t == "HO")
        handleHistoricBar(frame.body);
    else if (t == "HT")
        handleHistoricTick(frame.body);
    else if (t == "HE")
        handleHistoryEnd(frame.body);
    // Anything else is skipped whole.
}

void QTAPI::handleFieldDescriptions(std::string_view body) {
    pugi::xml_document doc;
    if (!parseReply(doc, body)) {
        // The consumer hears of this twice: here with the specific code, then through replyFails
        // as a fatal error that also closes the socket.
        if (auto consumer = consumer_)
            consumer->ServiceProviderError(FieldDescriptionCannotBeParsed, "Field descriptions XML cannot be parsed",
                                           -1);
        replyFails();
    }
    // Built aside and moved into place at the end, so a bad id halfway through leaves the previous
    // table whole. The index is the field id; ids the reply does not mention keep a default
    // descriptor.
    std::vector<FieldDescriptor> table(10);
    for (const pugi::xml_node field : doc.child("FIELDS").children("FIELD")) {
        const int32_t id = integerAttribute(field.attribute("ID").value());
        // Ids are 16-bit on the wire; a larger one would only grow the table without bound.
        if (id < 0 || id > 32767)
            throw platform::Error(qterr::ReplyFailed, "", "Field id " + std::to_string(id) + " is outside 0 to 32767");
        // Grows past the id with some room to spare: id 25 in a table of 10 gives 35 entries, so
        // ids 26 to 34 need no further resize.
        if (static_cast<size_t>(id) >= table.size()) table.resize(static_cast<size_t>(id) + 10);
        FieldDescriptor& d = table[static_cast<size_t>(id)];
        d.name = field.text().get();
        // The leading zero makes a missing or empty Size read as 0, while "8" becomes "08" and
        // keeps its value.
        d.size = integerAttribute(std::string("0") + field.attribute("Size").value());
        const std::string type = field.attribute("Type").value();
        if (platform::iequals(type, "int"))
            d.valueType = FieldValueInt;
        else if (platform::iequals(type, "float"))
            d.valueType = FieldValueFloat;
        else if (platform::iequals(type, "text"))
            d.valueType = FieldValueText;
        else if (platform::iequals(type, "char"))
            d.valueType = FieldValueChar;
        else
            d.valueType = FieldValueNone;
    }
    descriptors_ = std::move(table);
    // Given once per object, so reconnections do not repeat it, and before the password is sent.
    if (!warnedClearPassword_ && !isLoopback(server())) {
        warnedClearPassword_ = true;
        logMessage("Warning: the logon password goes to QuoteTracker in clear text over the network: " +
                   connectionDescription());
    }
    std::string login = "<LOGIN><PASSWORD>" + requestText(password_, "password") +
                        "</PASSWORD><AppName>KvTickferry</AppName><AppVer>1</AppVer></LOGIN>";
    login += requestEnd;
    send(login);
    for (char& c : login) // the request held the password
        c = '\0';
}

void QTAPI::handleLogon(std::string_view body) {
    pugi::xml_document doc;
    if (!parseReply(doc, body)) {
        if (auto consumer = consumer_)
            consumer->ServiceProviderError(LogonResponseCannotBeParsed, "Logon response XML cannot be parsed", -1);
        replyFails();
    }
    const pugi::xml_node login = doc.child("LOGIN");
    // pugixml gives an empty string for a missing element, so a reply without a status code falls
    // through to the unexpected-error branch and cannot count as success.
    const std::string code = login.child("STATUSCODE").text().get();
    if (code == "0") {
        // The program may have the client log on again on a live connection (another "DE"): that is no
        // new connection, and readers must not send their live requests a second time.
        if (state_ == ConnConnected) return;
        state_ = ConnConnected;
        // Raised after the state is set, because handlers may subscribe from inside it and an
        // unsubscribe sends its request only in the connected state.
        Connected();
        return;
    }
    // A refused logon is final: the connection is not connected, and no reconnection follows.
    state_ = ConnNotConnected;
    // With the state lowered beforehand, the exception from replyFails closes the socket without a
    // disconnect: ConnectFailed is the event that tells of a refusal, and its false says that no
    // retry follows.
    if (code == "1") {
        if (auto consumer = consumer_) consumer->ServiceProviderError(PasswordInvalid, "Logon password invalid", -1);
        logMessage("Failed to connect to QuoteTracker: logon password invalid: " + connectionDescription());
        ConnectFailed("logon password invalid", false);
        replyFails();
    }
    const std::string desc = login.child("STATUSDESC").text().get();
    if (auto consumer = consumer_) consumer->ServiceProviderError(UnexpectedError, code + ": " + desc, -1);
    ConnectFailed("Logon error " + code + ": " + desc, false);
    replyFails();
}

// An error frame is only logged and the connection goes on; just a body that cannot be parsed ends
// it.
void QTAPI::handleError(std::string_view body) {
    pugi::xml_document doc;
    if (!parseReply(doc, body)) {
        logMessage("QT API Error: XML cannot be parsed: " + std::string(body));
        replyFails();
    }
    const pugi::xml_node error = doc.child("ERROR");
    logMessage(std::string("QT API Error (") + error.child("ERRORCODE").text().get() +
               "): " + error.child("ERRORDESC").text().get());
}

void QTAPI::onSocketClosed() {
    auto self = shared_from_this();
    state_ = ConnNotConnected;
    closeSocket();
    // A close that was asked for ends here, before the retry timer can be started.
    if (disconnecting_) {
        ConnectionClosed(false);
        logMessage("Connection to QT closed: " + connectionDescription());
        return;
    }
    const bool retrying = connectionRetryIntervalSecs() != 0;
    // Started before the event is raised, so a handler that answers it with disconnect() finds the
    // timer and stops it.
    startReconnection();
    ConnectionClosed(retrying);
    logMessage(std::string("Connection to QT closed") + (retrying ? " (retrying)" : "") + ": " +
               connectionDescription());
}

void QTAPI::onSocketError(int32_t number, const std::string& description) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            const bool retrying = connectionRetryIntervalSecs() != 0;
            if (isConnectionFailure(number)) {
                // Any state but not connected counts as a lost connection, the logon phase
                // included: a reset while waiting for the logon reply raises ConnectionClosed,
                // while a server that cannot be reached at all raises ConnectFailed.
                if (state_ != ConnNotConnected) {
                    state_ = ConnNotConnected;
                    closeSocket();
                    startReconnection();
                    logMessage(std::string("Connection to QuoteTracker closed: ") + (retrying ? " (retrying)" : "") +
                               ": " + description + ": " + connectionDescription());
                    ConnectionClosed(retrying);
                } else {
                    closeSocket();
                    logMessage(std::string("Failed to connect to QuoteTracker") + (retrying ? " (retrying)" : "") +
                               ": " + description + ": " + connectionDescription());
                    ConnectFailed(description, retrying);
                    startReconnection();
                }
                return;
            }
            const std::string detail = "Socket error:\r\nNumber: " + std::to_string(number) +
                                       "\r\nDescription: " + description + "\r\nScode: " + std::to_string(number);
            logMessage("RuntimeException in Tickferry.QTAPI::mSocket_error\r\n" + detail);
            // Other socket errors are not retried. They are reported as fatal, which also
            // disconnects a connection that is logged on.
            handleFatal(qterr::SocketError, "mSocket_Error", detail);
        },
        fatalAt("mSocket_Error"));
}

// ---- level 1 ----

int32_t QTAPI::subscribeToL1Quotes(const std::shared_ptr<korvanesp::IContract>& contract,
                                   const std::shared_ptr<L1QuoteReceiver>& reader, int32_t currentHandle) {
    // Returns the entry's index as the handle, or -1 after a failure that handleFatal has already
    // reported; nothing is thrown to the caller for these errors.
    auto self = shared_from_this();
    try {
        if (!contract) throw platform::Error(platform::errors::InvalidArgument, "", "No contract supplied");
        // Stored in upper case because sameSymbol folds only the incoming side. The request is
        // also built before an entry is chosen, so a symbol that cannot be sent leaves the table
        // untouched.
        const std::string symbol = upper(contract->ProviderID(providerKey_));
        std::string request =
            "<L1Quotes><ReqType>SUB</ReqType><Symbols>\"" + quotedSymbolText(symbol) + "\"</Symbols></L1Quotes>";
        request += requestEnd;
        // A reader subscribing again (after a reconnection) keeps its entry, so nothing of its old
        // subscription can reach anyone else.
        if (currentHandle >= 0 && static_cast<size_t>(currentHandle) < l1_.size()) {
            L1QuoteRequestEntry& e = l1_[static_cast<size_t>(currentHandle)];
            if (e.inUse && !e.unsubscribed && e.symbol == symbol && e.reader.lock() == reader) {
                send(request);
                return currentHandle;
            }
        }
        const platform::Date now = platform::currentTime();
        size_t index = l1_.size();
        for (size_t i = 0; i < l1_.size(); ++i) {
            const L1QuoteRequestEntry& e = l1_[i];
            // Free means never used, cleared, or unsubscribed with its waiting time over. When
            // none qualifies, index still equals the old size, which is the first new entry after
            // the resize.
            if (!e.inUse || (e.unsubscribed && e.reuseTime <= now)) {
                index = i;
                break;
            }
        }
        if (index == l1_.size()) l1_.resize(l1_.size() + L1Growth);
        // A reused entry starts cleared: its first ticks must not carry another symbol's prices.
        L1QuoteRequestEntry& e = l1_[index];
        // The serial outlives the clearing. If applyL1 is delivering to this entry with serial 4
        // and it is taken again, it now reads 5 and the remaining ticks stop; starting over from
        // zero could repeat an old number.
        const uint32_t serial = e.serial + 1;
        e = L1QuoteRequestEntry{};
        e.serial = serial;
        e.inUse = true;
        e.symbol = symbol;
        e.reader = reader;
        try {
            send(request);
        } catch (...) {
            // A failed send frees the entry at once, with the serial moved on again. It is reached
            // by index because the table may have changed during the send.
            l1_[index] = L1QuoteRequestEntry{};
            l1_[index].serial = serial + 1;
            throw;
        }
        return static_cast<int32_t>(index);
    } catch (const platform::Error& e) {
        handleFatal(e.number(), "subscribeToL1Quotes", e.description());
    } catch (const std::exception& e) {
        handleFatal(platform::errors::Unexpected, "subscribeToL1Quotes", e.what());
    }
    return -1;
}

void QTAPI::unsubscribeFromL1Quotes(int32_t handle) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            if (handle < 0 || static_cast<size_t>(handle) >= l1_.size() || !l1_[static_cast<size_t>(handle)].inUse)
                throw platform::Error(platform::errors::InvalidArgument, "",
                                      "Invalid subscription handle " + std::to_string(handle));
            L1QuoteRequestEntry& e = l1_[static_cast<size_t>(handle)];
            // The entry stays in use for at least one minute (1/1440 of a day). Records already on
            // their way still find it, where applyL1 would otherwise throw for an unknown symbol
            // and cost the connection. Raising the serial stops a delivery that is under way.
            e.unsubscribed = true;
            ++e.serial;
            e.reuseTime = platform::currentTime() + 1.0 / 1440;
            e.reader.reset();
            // The program holds one subscription per symbol: it ends only with the symbol's last subscriber.
            bool shared = false;
            for (size_t i = 0; i < l1_.size() && !shared; ++i)
                shared = i != static_cast<size_t>(handle) && l1_[i].inUse && !l1_[i].unsubscribed &&
                         l1_[i].symbol == e.symbol;
            // With no connection there is no subscription on the program's side to end.
            if (!shared && state_ == ConnConnected && connection_.hasSocket()) {
                std::string request = "<L1Quotes><ReqType>UNSUB</ReqType><Symbols>\"" + quotedSymbolText(e.symbol) +
                                      "\"</Symbols></L1Quotes>";
                request += requestEnd;
                send(request);
            }
        },
        fatalAt("unsubscribeFromL1Quotes"));
}

// Converts by an offset worked out once per clock hour, since consecutive records mostly share
// one. Day 45000.4375 is 10:30, hour 1080010; the offset is taken at 10:00 and, one hour west of
// Eastern, is -1/24, giving 9:30. The 1e-9 keeps a time that rounding left just under a full hour
// from landing in the hour before.
platform::Date QTAPI::easternToLocalCached(platform::Date eastern) {
    const double hour = std::floor(eastern.days * 24.0 + 1e-9);
    if (hour != offsetHour_) {
        const platform::Date start(hour / 24.0);
        offset_ = gEasternToLocal(start).days - start.days;
        offsetHour_ = hour;
    }
    return platform::Date(eastern.days + offset_);
}

// A body can hold several records, each opened by field id 1, the symbol. Fields gather in record
// until the next symbol or the end of the body: 1=A, 2, 3, 1=B, 2 applies A at the second symbol
// and B after the loop. A field ahead of the first symbol, or a body without one, throws.
void QTAPI::handleL1(std::string_view body) {
    RecordReader reader(body, descriptors_);
    L1Record record;
    bool haveSymbol = false;
    int16_t id = 0;
    FieldValue value;
    while (reader.next(id, value)) {
        if (id == 1) {
            // False means the connection closed during a tick; the body's bytes can no longer be
            // relied on, so the rest is dropped.
            if (haveSymbol && !applyL1(record)) return; // a second symbol starts a record of its own
            record = L1Record{};
            record.symbol = toText(value, symbolScratch_);
            haveSymbol = true;
            continue;
        }
        if (!haveSymbol)
            throw platform::Error(qterr::ReplyFailed, "", "A level-1 record does not begin with its symbol");
        switch (id) {
        case 2:
            record.bidPrice = toDouble(value);
            record.fields |= FieldBidPrice;
            break;
        case 9:
            record.bidSize = toInt32(value);
            record.fields |= FieldBidSize;
            break;
        case 3:
            record.askPrice = toDouble(value);
            record.fields |= FieldAskPrice;
            break;
        case 10:
            record.askSize = toInt32(value);
            record.fields |= FieldAskSize;
            break;
        case 4:
            record.lastPrice = toDouble(value);
            record.fields |= FieldLastPrice;
            break;
        case 11:
            record.lastSize = toInt32(value);
            record.fields |= FieldLastSize;
            break;
        case 12:
            record.highPrice = toDouble(value);
            record.fields |= FieldHigh;
            break;
        case 13:
            record.lowPrice = toDouble(value);
            record.fields |= FieldLow;
            break;
        case 8:
            record.prevClosePrice = toDouble(value);
            record.fields |= FieldPrevClose;
            break;
        case 6:
            record.volume = toInt32(value);
            record.fields |= FieldVolume;
            break;
        case 28:
            record.openInterest = toInt32(value);
            record.fields |= FieldOpenInterest;
            break;
        case 15: {
            std::string text;
            // Text is used in place without a copy; other kinds are converted into the local
            // string, which has to outlive the view.
            const std::string_view t = value.kind == ValueKind::Text ? value.text : toText(value, text);
            record.timestamp = easternToLocalCached(parseQuoteTime(t));
            record.fields |= FieldTime;
            break;
        }
        default:
            break; // read and dropped
        }
    }
    if (!haveSymbol) throw platform::Error(qterr::ReplyFailed, "", "A level-1 record does not begin with its symbol");
    applyL1(record);
}

bool QTAPI::applyL1(const L1Record& r) {
    const uint32_t f = r.fields;
    bool found = false;
    // Every entry of the symbol stores the values and each subscribed one delivers them. Entries are found
    // by index again after each call out: a reader may subscribe (and grow the table), unsubscribe or end
    // the connection from inside its tick.
    const uint64_t generation = generation_;
    // The size is read anew on each pass, so an entry for this symbol that a reader adds at the
    // end during its tick is served by this record too.
    for (size_t i = 0; i < l1_.size(); ++i) {
        if (!l1_[i].inUse || !sameSymbol(l1_[i].symbol, r.symbol)) continue;
        found = true;
        L1QuoteRequestEntry& e = l1_[i];
        if (f & FieldBidPrice) e.bidPrice = r.bidPrice;
        if (f & FieldBidSize) e.bidSize = r.bidSize;
        if (f & FieldAskPrice) e.askPrice = r.askPrice;
        if (f & FieldAskSize) e.askSize = r.askSize;
        if (f & FieldLastPrice) e.lastPrice = r.lastPrice;
        if (f & FieldLastSize) e.lastSize = r.lastSize;
        if (f & FieldHigh) e.highPrice = r.highPrice;
        if (f & FieldLow) e.lowPrice = r.lowPrice;
        if (f & FieldPrevClose) e.prevClosePrice = r.prevClosePrice;
        if (f & FieldVolume) e.volume = r.volume;
        if (f & FieldOpenInterest) e.openInterest = r.openInterest;
        if (f & FieldTime) e.timestamp = r.timestamp;
        // An unsubscribed entry still takes the values and counts as found, but delivers nothing.
        if (e.unsubscribed) continue;
        // Holding the reader here keeps it alive through its whole run of ticks, even if it
        // unsubscribes in the first one.
        const auto receiver = e.reader.lock();
        if (!receiver) continue;
        // The values are copied first: the entry may move or be taken again while a tick is out.
        const uint32_t serial = e.serial;
        const double askPrice = e.askPrice, bidPrice = e.bidPrice, lastPrice = e.lastPrice, highPrice = e.highPrice,
                     lowPrice = e.lowPrice, prevClosePrice = e.prevClosePrice;
        const int32_t askSize = e.askSize, bidSize = e.bidSize, lastSize = e.lastSize, vol = e.volume,
                      oi = e.openInterest;
        Tick tick;
        tick.timestamp = e.timestamp;
        bool going = true;
        // Sends a tick when the record carried at least one of the given fields, filling in the
        // other from the entry. With a stored bid of 10.25 for 500, a record with only bid size
        // 300 delivers 10.25 for 300. A record with nothing but a time updates the entry and sends
        // no tick.
        auto emit = [&](uint32_t fields, TickTypes type, double price, int32_t size) {
            if (!going || (f & fields) == 0) return;
            tick.TickType = type;
            tick.Price = price;
            tick.size = size;
            receiver->notifyTick(tick);
            // Stops when the connection closed under the tick, or the entry was unsubscribed or taken again.
            going = generation_ == generation && l1_[i].serial == serial;
        };
        emit(FieldAskPrice | FieldAskSize, ask, askPrice, askSize);
        emit(FieldBidPrice | FieldBidSize, bid, bidPrice, bidSize);
        emit(FieldLastPrice | FieldLastSize, last, lastPrice, lastSize);
        emit(FieldHigh, high, highPrice, 0);
        emit(FieldLow, low, lowPrice, 0);
        emit(FieldPrevClose, prevClose, prevClosePrice, 0);
        emit(FieldVolume, volume, 0, vol);
        emit(FieldOpenInterest, openInterest, 0, oi);
        if (generation_ != generation) return false;
    }
    // Reached only when no entry in use has the symbol, not even one recently unsubscribed. The
    // exception passes through handleL1 and closes the connection.
    if (!found)
        throw platform::Error(platform::errors::InvalidArgument, "",
                              "No entry for symbol " + upper(r.symbol) + " exists");
    return true;
}

} // namespace tickferry
