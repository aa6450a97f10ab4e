/*
 * Runs an event loop on a simulated clock, with scripted peers in place of a network. Time stands
 * still until advance() or advanceMicros() moves it, stopping at each due timer on the way and
 * running posted calls in between. Socket events travel through the same queue of posted calls, so
 * they keep their order relative to other work. Calls from other threads wait in a locked inbox
 * until the loop next runs its queue; the queue and the timers themselves have no lock.
 */
#include "platform/ManualLoop.h"

#include "platform/Error.h"
#include "platform/TcpSocket.h"

#include <algorithm>

namespace platform {

namespace {
// The microseconds in 24 hours, since a Date counts in days.
constexpr double MicrosPerDay = 86'400'000'000.0;
} // namespace

// The client side of a scripted connection. Everything the peer does reaches the client through posted
// calls, so that events arrive on a later turn of the loop as they would from a network. A call posted
// before the client closed, reconnected or went away is dropped.
class ManualSocketBackend : public SocketBackend {
public:
    ManualSocketBackend(ManualLoop& loop, SocketBackendEvents& events)
        : loop_(loop), loopAlive_(loop.liveness()), events_(events) {}
    ~ManualSocketBackend() override { detach(); }

    void connect(const std::string& host, uint16_t port) override;
    void send(const char* data, size_t size) override {
        if (peer_) peer_->received_.append(data, size);
    }
    // The new generation makes calls posted earlier drop themselves when their turn comes, so no
    // event of the old connection follows a close.
    void close() override {
        detach();
        ++generation_;
    }

private:
    friend class ScriptedPeer;

    // Unlinks both sides, but clears the peer's pointer only if it still names this backend, as
    // another client may have taken its place.
    void detach() {
        if (peer_ && peer_->client_ == this) peer_->client_ = nullptr;
        peer_.reset();
    }
    // fn runs on a later turn of the loop, as the last thing that touches this backend: the event it
    // raises may release the socket and with it the backend.
    template <class F> void deliver(F fn) {
        if (loopAlive_.expired()) return; // the loop has gone: nothing will ever run again
        loop_.post([weak = std::weak_ptr<int>(alive_), self = this, generation = generation_, fn = std::move(fn)] {
            // The weak pointer must be tested first: once it has expired, self is dangling and its
            // generation cannot be read.
            if (weak.expired() || self->generation_ != generation) return;
            fn(*self);
        });
    }
    void attemptConnect(const std::string& host, const std::string& address);

    ManualLoop& loop_;
    std::weak_ptr<const void> loopAlive_;
    SocketBackendEvents& events_;
    std::shared_ptr<ScriptedPeer> peer_;
    uint64_t generation_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

void ManualSocketBackend::connect(const std::string& host, uint16_t port) {
    // Closing first ends the old connection and raises the generation before deliver() records it;
    // the other way round, the attempt would cancel itself.
    close();
    deliver([host, address = host + ":" + std::to_string(port)](ManualSocketBackend& b) {
        b.attemptConnect(host, address);
    });
}

void ManualSocketBackend::attemptConnect(const std::string& host, const std::string& address) {
    // Failures and peers are looked up when the attempt runs, not when connect() is called, so a
    // script may still set them up in between. A failed host wins over a peer listening there.
    if (auto failed = loop_.failedHosts_.find(host); failed != loop_.failedHosts_.end()) {
        events_.backendError(failed->second);
        return;
    }
    auto found = loop_.peers_.find(address);
    if (found == loop_.peers_.end()) {
        events_.backendError(sockerr::ConnectionRefused);
        return;
    }
    std::shared_ptr<ScriptedPeer> peer = found->second;
    if (!peer->accept_) {
        events_.backendError(peer->refuseError_);
        return;
    }
    if (peer->client_) peer->dropClient(0); // the peer serves one client at a time
    peer->client_ = this;
    peer_ = peer;
    ++peer->connections_;
    // Comes last, with both links already in place: the handler may send at once or release this
    // backend.
    events_.backendConnected();
}

// ---- ScriptedPeer

void ScriptedPeer::acceptConnections(bool accept, int32_t refuseError) {
    accept_ = accept;
    refuseError_ = refuseError;
}

bool ScriptedPeer::connected() const {
    return client_ != nullptr;
}

// Empties the buffer, so each call gives what has arrived since the one before. A new connection
// does not clear it.
std::string ScriptedPeer::takeReceived() {
    return std::exchange(received_, std::string());
}

void ScriptedPeer::send(std::string_view bytes) {
    if (!client_)
        throw Error(sockerr::NotConnected, "platform.ScriptedPeer:send", socketErrorText(sockerr::NotConnected));
    // The bytes are copied because delivery happens on a later turn, when the caller's buffer may
    // be gone.
    client_->deliver([data = std::string(bytes)](ManualSocketBackend& b) {
        b.events_.backendDataArrived(data.data(), data.size());
    });
}

void ScriptedPeer::drop() {
    dropClient(0);
}

void ScriptedPeer::fail(int32_t error) {
    dropClient(error);
}

void ScriptedPeer::dropClient(int32_t error) {
    // The peer counts as disconnected at once, while the client hears of it on a later turn. Its
    // generation is left alone, so data sent before the drop still arrives, ahead of the closing
    // event.
    ManualSocketBackend* client = std::exchange(client_, nullptr);
    if (!client) return;
    client->peer_.reset();
    client->deliver([error](ManualSocketBackend& b) {
        if (error == 0)
            b.events_.backendClosed();
        else
            b.events_.backendError(error);
    });
}

// ---- ManualLoop

ManualLoop::ManualLoop(Date start) : wallBase_(start) {}

ManualLoop::~ManualLoop() {
    retire();
    // Destroying a posted call or a timer callback may run client code that posts or arms again.
    auto posted = std::move(posted_);
    auto timers = std::move(timers_);
    // Declared outside the locked block so that the calls are destroyed after the mutex is
    // released; one that posts from its destructor would otherwise lock it again.
    std::deque<std::function<void()>> inbox;
    {
        std::lock_guard lock(inboxMutex_);
        inbox.swap(inbox_);
    }
    posted_.clear();
    timers_.clear();
}

void ManualLoop::post(std::function<void()> fn) {
    if (fn) posted_.push_back(std::move(fn));
}

void ManualLoop::postFromAnyThread(std::function<void()> fn) {
    if (!fn) return;
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(std::move(fn));
}

void ManualLoop::runPosted(bool includeNew) {
    {
        std::lock_guard lock(inboxMutex_);
        for (auto& fn : inbox_)
            posted_.push_back(std::move(fn));
        inbox_.clear();
    }
    // Without includeNew, the calls queued at the start set the limit: if the first of three posts
    // another, three run and the fourth waits. With it, the queue runs until empty, so a call that
    // keeps reposting itself would not let this return.
    size_t budget = includeNew ? SIZE_MAX : posted_.size();
    while (budget-- > 0 && !posted_.empty()) {
        std::function<void()> fn = std::move(posted_.front());
        // Taken off the queue before it runs, so that a call which runs the loop itself does not
        // meet itself again.
        posted_.pop_front();
        invokeGuarded(fn, "platform.ManualLoop:post");
    }
}

// Leaves the clock where it is and fires just the timers already due.
void ManualLoop::doEvents() {
    runPosted(false);
    while (fireNextDue(micros_)) {
    }
}

void ManualLoop::runPending() {
    runPosted(true);
}

void ManualLoop::setPeriods(uint32_t minimumMs, uint32_t maximumMs) {
    if (minimumMs > maximumMs)
        throw Error(vberr::InvalidProcedureCall, "platform.ManualLoop:setPeriods",
                    runtimeErrorText(vberr::InvalidProcedureCall));
    minPeriod_ = minimumMs;
    maxPeriod_ = maximumMs;
}

EventLoop::TimerId ManualLoop::setEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) {
    // A periodic event of 0 ms would fire for ever within one advance.
    if (!callback || delayMs < minPeriod_ || delayMs > maxPeriod_ || (periodic && delayMs == 0)) return 0;
    TimerId id = nextTimerId_++;
    if (nextTimerId_ == 0) nextTimerId_ = 1;
    // Widened to 64 bits before multiplying, as a long delay in microseconds overflows 32 bits.
    timers_.push_back(Timer{id, micros_ + int64_t(delayMs) * 1000, delayMs, periodic, nextSequence_++,
                            std::make_shared<std::function<void()>>(std::move(callback))});
    return id;
}

bool ManualLoop::killEvent(TimerId id) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) return false;
    auto callback = std::move(it->callback); // destroyed after the table is consistent again
    timers_.erase(it);
    return true;
}

// Fires the earliest timer due by untilMicros, the one set first on a tie, and returns false when
// there is none. The clock moves to the timer's due time, so the callback sees the moment it was
// set for.
bool ManualLoop::fireNextDue(int64_t untilMicros) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->dueMicros > untilMicros) continue;
        if (next == timers_.end() || it->dueMicros < next->dueMicros ||
            (it->dueMicros == next->dueMicros && it->sequence < next->sequence))
            next = it;
    }
    if (next == timers_.end()) return false;
    micros_ = std::max(micros_, next->dueMicros);
    // Shares ownership so that the callback survives killing its own timer. The table is updated
    // before the call, because the callback may set or kill events and so invalidate next.
    std::shared_ptr<std::function<void()>> callback = next->callback;
    // The next due time counts from the last one, so a 100 ms timer fires at 100, 200 and 300
    // within an advance of 350.
    if (next->periodic)
        next->dueMicros += int64_t(next->periodMs) * 1000;
    else
        timers_.erase(next);
    invokeGuarded(*callback, "platform.ManualLoop:timer");
    runPosted(true);
    return true;
}

void ManualLoop::advance(int64_t milliseconds) {
    if (milliseconds < 0)
        throw Error(vberr::InvalidProcedureCall, "platform.ManualLoop:advance",
                    runtimeErrorText(vberr::InvalidProcedureCall));
    advanceMicros(milliseconds * 1000);
}

void ManualLoop::advanceMicros(int64_t microseconds) {
    if (microseconds < 0)
        throw Error(vberr::InvalidProcedureCall, "platform.ManualLoop:advanceMicros",
                    runtimeErrorText(vberr::InvalidProcedureCall));
    const int64_t target = micros_ + microseconds;
    // Posted calls go first because they may arm timers that fall due within this step.
    runPosted(true);
    while (fireNextDue(target)) {
    }
    micros_ = std::max(micros_, target); // a callback may have moved the clock on itself
    runPosted(true);
}

Date ManualLoop::now() const {
    ++wallClockReads_;
    return wallBase_ + double(micros_ - wallBaseMicros_) / MicrosPerDay;
}

// Shifts the wall clock alone: timers run on micros_, so their remaining delays do not change.
void ManualLoop::setNow(Date wallTime) {
    wallBase_ = wallTime;
    wallBaseMicros_ = micros_;
}

std::unique_ptr<SocketBackend> ManualLoop::createSocketBackend(SocketBackendEvents& events) {
    return std::make_unique<ManualSocketBackend>(*this, events);
}

std::shared_ptr<ScriptedPeer> ManualLoop::listen(const std::string& host, uint16_t port) {
    // The same host and port give the same peer. The text must match what the client passes to
    // connect(), letter case included.
    auto& peer = peers_[host + ":" + std::to_string(port)];
    if (!peer) peer = std::shared_ptr<ScriptedPeer>(new ScriptedPeer());
    return peer;
}

// Applies to all ports of the host until called again with 0; connections already made are not
// touched.
void ManualLoop::failHost(const std::string& host, int32_t error) {
    if (error == 0)
        failedHosts_.erase(host);
    else
        failedHosts_[host] = error;
}

} // namespace platform
