// The machinery the tick and bar data accessors share: a connection of their own on a worker thread,
// commands run there one after another in the order they were given, and what happens reported back on
// the loop's thread through the accessor's callbacks.
//
// Rules:
// - The connection is opened with the settings store's "connectionstring", read at each opening (once
//   released, the engine keeps the string it last opened with, so its writes go where they were bound). A
//   failed opening is reported once through connectFailed; a busy database or an unreachable server is
//   tried again (after 1 s, doubling to 30 s) without end; any other failure to open leaves the engine
//   failed, its commands kept but never run (when reconnecting, after three such failures in a row).
// - Commands wait in a queue and run in order; a failed command stays at the head and runs again before
//   the ones behind it, so nothing given is lost or reordered; commands given while (re)connecting join
//   the queue. Writes waiting together are stored in one transaction; when it fails, nothing of it is
//   stored and they run again one by one, so that the failure is met and handled for its own command.
// - A failure of a command: error with "<class>: execution error" (or "fetch error"), CR LF, the
//   description, CR LF and the connection's error text; then notReady; then a new connection after the
//   retry delay and the same command again, and ready once it has run. A busy or locked database or a lost
//   connection is retried without end and reported once per outage; any other failure is given up after
//   three attempts, with an error that says so, and the queue goes on.
// - Writes are stored in transactions. On PostgreSQL a commit whose answer never came (the connection
//   lost while it was under way) is looked up after reconnecting by its transaction's id: writes the
//   server committed are not run again, so a rerun stores nothing twice. Should the server no longer
//   know the transaction, the writes run again: a row stored twice rather than a row lost.
// - release() lets an engine go without dropping its queue: it goes on storing every write queued (through
//   outages, as ever; fetches are dropped), reports nothing more, and is stopped and joined once its queue
//   is empty (at once when nothing is queued, even while it connects). drainingAccessors() tells how many
//   released engines still have writes to store.
// Destroying the engine stops the worker (it finishes the statement it is in) and drops what is queued:
// only the released engines still held when the program ends are destroyed so.
#pragma once
#include "dbaccess/Connection.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ledgerly {

class AccessorEngine {
public:
    // Called on the loop's thread, in the order things happened.
    struct Callbacks {
        std::function<void(int32_t, const std::string&)> connectFailed;
        std::function<void(int32_t, const std::string&)> error;
        std::function<void()> notReady;
        std::function<void()> ready;
        std::function<void(uint64_t, dbaccess::ResultSet&)> fetched; // a fetch's ticket and its rows
    };

    // className names the accessor in texts ("TickDataAccessor"). The loop must outlive the engine, or
    // its release.
    AccessorEngine(std::string className, platform::EventLoop& loop, Callbacks callbacks);
    ~AccessorEngine();
    AccessorEngine(const AccessorEngine&) = delete;
    AccessorEngine& operator=(const AccessorEngine&) = delete;

    void start();
    // fetchTicket: 0 for a write, else the ticket that fetched() hands back with the rows.
    void submit(dbaccess::Command command, uint64_t fetchTicket = 0);

    // Lets the engine go on its own until every write queued is stored (loop thread; the accessors call
    // it as they go). From then on no callback is called and nothing more is posted to the loop.
    static void release(std::unique_ptr<AccessorEngine> engine);

    // library-only: the first retry delay (1 s); tests shorten it. Doubling, at most 30 times it.
    void firstRetryDelay(std::chrono::milliseconds delay) { firstDelay_ = delay; }

private:
    struct Job {
        dbaccess::Command command;
        uint64_t fetchTicket;
        int permanentFailures = 0;
    };
    // Writes whose commit was sent and not answered: the transaction's id and how many writes, from the
    // head of the queue, it held.
    struct UnsureCommit {
        int64_t transaction;
        size_t writes;
    };
    friend struct ReleasedEngines;
    void run();
    void work();
    // Stores the first count commands, all writes, in one transaction; raises the failure, with the
    // connection's error text as it stood then in errorText and nothing of them stored (or, should the
    // commit go unanswered, unsure_ set).
    void storeWrites(size_t count, std::string& errorText);
    void removeHead(size_t count, size_t& singly);
    // After a failure: waits, connects again and settles an unanswered commit; false when stopping or
    // failed for good.
    bool reconnect(size_t& singly);
    // Whether the unanswered commit is settled (its writes removed when the server committed them).
    bool settleUnsure(size_t& singly);
    // False when stopping or failed for good; again: a reconnection after a failure.
    bool connect(bool again = false);
    bool finished();
    // Stopping, or released with nothing left to store (mutex_ held).
    bool over() const;
    bool pause(std::chrono::milliseconds delay); // false when over()
    std::chrono::milliseconds nextDelay();
    void post(std::function<void(Callbacks&)> fn);
    void note(platform::LogLevel level, const std::string& text) const; // the log, from any thread

    const std::string className_;
    platform::EventLoop& loop_;
    std::shared_ptr<Callbacks> callbacks_; // shared with the posted calls; emptied when the engine goes
    std::chrono::milliseconds firstDelay_{1000};
    std::chrono::milliseconds delay_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    bool released_ = false; // guarded by mutex_: posts stop, the worker ends once the queue is empty
    bool finished_ = false; // the worker has returned

    std::shared_ptr<dbaccess::Connection> connection_; // the worker's alone
    std::optional<std::string> openedWith_;            // the worker's alone: the string of the last opening
    std::optional<UnsureCommit> unsure_;               // the worker's alone
    std::thread worker_;
};

// How many released accessors still have writes to store (any thread).
size_t drainingAccessors();

} // namespace ledgerly
