#include "dataobjects/trading/AccessorEngine.h"

#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/ErrorText.h"
#include "platform/Log.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace ledgerly {

namespace {
constexpr int PermanentAttempts = 3;
constexpr int MaxDelayFactor = 30;
// Writes waiting together are stored in one transaction: a commit costs far more than a row.
constexpr size_t MaxWritesACommit = 256;
const std::string CrLf = "\r\n";
// The id of the transaction under way, and later what became of it: "committed", "aborted", "in progress",
// or null once the server has forgotten it.
constexpr dbaccess::Sql CurrentTransaction = "SELECT txid_current()";
constexpr dbaccess::Sql TransactionStatus = "SELECT txid_status($1)";

// "<class><what>" CR LF first CR LF second: the layout of every event text.
std::string eventText(const std::string& className, std::string_view what, std::string_view first,
                      std::string_view second) {
    std::string text = className;
    text += what;
    text += CrLf;
    text += first;
    text += CrLf;
    text += second;
    return text;
}
} // namespace

// The released engines, until their queues are stored.
struct ReleasedEngines {
    std::mutex mutex;
    std::vector<std::unique_ptr<AccessorEngine>> engines;

    // The program ends: those still storing stop after the statement they are in.
    ~ReleasedEngines() { stopAll(); }
    void stopAll() {
        std::vector<std::unique_ptr<AccessorEngine>> all;
        {
            std::lock_guard lock(mutex);
            all.swap(engines);
        }
    }
    // Joins the engines that have finished; how many are left.
    size_t reap() {
        std::vector<std::unique_ptr<AccessorEngine>> done;
        size_t left = 0;
        {
            std::lock_guard lock(mutex);
            for (auto it = engines.begin(); it != engines.end();) {
                if ((*it)->finished()) {
                    done.push_back(std::move(*it));
                    it = engines.erase(it);
                } else {
                    ++it;
                }
            }
            left = engines.size();
        }
        return left; // done goes here: each worker has returned, so its join is immediate
    }
};

namespace {
ReleasedEngines& releasedEngines() {
    static ReleasedEngines engines;
    return engines;
}

// Stops the released engines as the program ends, while what their workers use is still there: made
// after the first line an engine logs (and after the list), it goes before the log's own objects.
struct ExitGuard {
    ExitGuard() { releasedEngines(); }
    ~ExitGuard() { releasedEngines().stopAll(); }
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;
};
} // namespace

void AccessorEngine::note(platform::LogLevel level, const std::string& text) const {
    platform::log(level, className_, text);
    static const ExitGuard guard;
}

size_t drainingAccessors() {
    return releasedEngines().reap();
}

AccessorEngine::AccessorEngine(std::string className, platform::EventLoop& loop, Callbacks callbacks)
    : className_(std::move(className)), loop_(loop), callbacks_(std::make_shared<Callbacks>(std::move(callbacks))) {}

AccessorEngine::~AccessorEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    // Calls already posted find no callbacks (a released engine's were emptied on the loop's thread, and
    // it may go on another).
    if (!released_) *callbacks_ = Callbacks{};
}

void AccessorEngine::start() {
    worker_ = std::thread([this] { run(); });
}

void AccessorEngine::release(std::unique_ptr<AccessorEngine> engine) {
    if (!engine || !engine->worker_.joinable()) return;
    {
        std::lock_guard lock(engine->mutex_);
        engine->released_ = true;
    }
    engine->wake_.notify_all();
    // Calls posted before now find no callbacks: the loop's thread is this one.
    *engine->callbacks_ = Callbacks{};
    auto& released = releasedEngines();
    released.reap();
    std::lock_guard lock(released.mutex);
    released.engines.push_back(std::move(engine));
}

bool AccessorEngine::finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

void AccessorEngine::submit(dbaccess::Command command, uint64_t fetchTicket) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{std::move(command), fetchTicket});
    }
    wake_.notify_all();
}

void AccessorEngine::post(std::function<void(Callbacks&)> fn) {
    // Under the lock: once released, the engine may outlive the loop, and must not reach it.
    std::lock_guard lock(mutex_);
    if (released_) return;
    loop_.postFromAnyThread([callbacks = callbacks_, fn = std::move(fn)] { fn(*callbacks); });
}

bool AccessorEngine::over() const {
    return stopping_ || (released_ && queue_.empty());
}

bool AccessorEngine::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, delay, [this] { return over(); });
}

std::chrono::milliseconds AccessorEngine::nextDelay() {
    delay_ = delay_.count() == 0 ? firstDelay_ : std::min(delay_ * 2, firstDelay_ * MaxDelayFactor);
    return delay_;
}

bool AccessorEngine::connect(bool again) {
    bool reported = false;
    // A server that is starting up refuses the login, and may be up by the time the layer asks why: after
    // an outage, such a refusal is taken for a passing one a few times before the engine gives up.
    int permanentLeft = again ? PermanentAttempts : 1;
    for (;;) {
        bool released = false;
        {
            std::lock_guard lock(mutex_);
            if (over()) return false;
            released = released_;
        }
        if (connection_) connection_->Close();
        connection_.reset();
        try {
            // Let go, the engine stores its writes where it was storing them, whatever the settings now say.
            if (!released || !openedWith_) openedWith_ = scaffa::config().setting("connectionstring");
            connection_ = dbaccess::openConnection(*openedWith_);
            return true;
        } catch (const dbaccess::DbException& e) {
            const std::string text =
                eventText(className_, ": connection error", e.description(), errorBlock(e.detail()));
            note(platform::LogLevel::Warning, text);
            if (!reported) {
                reported = true;
                post([number = e.number(), text](Callbacks& c) {
                    if (c.connectFailed) c.connectFailed(number, text);
                });
            }
            if (e.errorClass() != dbaccess::ErrorClass::Transient && --permanentLeft == 0) return false;
        } catch (const platform::Error& e) { // the settings file could not be read
            const std::string text = eventText(className_, ": connection error", e.description(), "");
            if (!reported)
                post([number = e.number(), text](Callbacks& c) {
                    if (c.connectFailed) c.connectFailed(number, text);
                });
            return false;
        }
        if (!pause(nextDelay())) return false;
    }
}

void AccessorEngine::storeWrites(size_t count, std::string& errorText) {
    unsure_.reset();
    bool begun = false;
    bool committing = false;
    std::optional<int64_t> transaction;
    try {
        connection_->beginTransaction();
        begun = true;
        if (connection_->backend() == dbaccess::Backend::PostgreSQL)
            transaction = connection_->execute(CurrentTransaction).rows.at(0).at(0).asInteger();
        for (size_t n = 0; n < count; ++n) {
            Job* job = nullptr;
            {
                std::lock_guard lock(mutex_);
                job = &queue_[n];
            }
            connection_->execute(job->command);
        }
        committing = true;
        connection_->commitTransaction();
    } catch (const dbaccess::DbException&) {
        errorText = adoErrorText(*connection_);
        if (committing && transaction) {
            // The server may have committed before the answer was lost; a failed commit there has ended
            // the transaction either way. Which it was is asked once connected again.
            unsure_ = UnsureCommit{*transaction, count};
        } else if (begun) {
            try {
                if (connection_->isOpen()) connection_->rollbackTransaction();
            } catch (const dbaccess::DbException&) { // the connection went: so did the transaction
            }
            connection_->errors().Clear();
        }
        throw;
    }
}

void AccessorEngine::removeHead(size_t count, size_t& singly) {
    std::lock_guard lock(mutex_);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    singly -= std::min(singly, count);
}

bool AccessorEngine::settleUnsure(size_t& singly) {
    if (!unsure_) return true;
    const auto status = connection_->execute(TransactionStatus, {dbaccess::Value(unsure_->transaction)});
    const dbaccess::Value& state = status.rows.at(0).at(0);
    const std::string text = state.isNull() ? std::string() : state.asText();
    if (text == "in progress") return false; // not decided yet: asked again after the next pause
    if (text == "committed") {
        note(platform::LogLevel::Info,
             std::to_string(unsure_->writes) + " writes whose commit went unanswered had been stored");
        removeHead(unsure_->writes, singly);
    } else if (text != "aborted") {
        note(platform::LogLevel::Warning,
             "The server no longer knows whether " + std::to_string(unsure_->writes) +
                 " writes whose commit went unanswered were stored: they are written again");
    }
    unsure_.reset();
    return true;
}

bool AccessorEngine::reconnect(size_t& singly) {
    for (;;) {
        if (!pause(nextDelay()) || !connect(true)) return false;
        try {
            if (settleUnsure(singly)) return true;
        } catch (const dbaccess::DbException& e) {
            note(platform::LogLevel::Warning,
                 "The outcome of an unanswered commit could not be read: " + e.description());
            if (e.errorClass() != dbaccess::ErrorClass::Transient) {
                unsure_.reset(); // unknowable: written again rather than lost
                return true;
            }
        }
    }
}

void AccessorEngine::run() {
    work();
    connection_.reset();
    std::lock_guard lock(mutex_);
    finished_ = true;
}

void AccessorEngine::work() {
    if (!connect()) return;
    delay_ = std::chrono::milliseconds(0);
    post([](Callbacks& c) {
        if (c.ready) c.ready();
    });
    bool recovering = false; // since a failure: ready follows the next command that runs
    size_t singly = 0;       // commands to run one at a time, after their transaction failed
    bool outage = false;     // a transient failure has been reported and not yet passed
    auto recovered = [&] {
        if (!recovering) return;
        recovering = false;
        outage = false;
        delay_ = std::chrono::milliseconds(0);
        post([](Callbacks& c) {
            if (c.ready) c.ready();
        });
    };
    // A failure of the command at the head: told, given up or kept, then a new connection. False when
    // stopping or failed for good.
    auto failed = [&](Job& job, const dbaccess::DbException& e, const std::string& errorText) {
        const bool transient = e.errorClass() == dbaccess::ErrorClass::Transient || !connection_->isOpen();
        const char* what = job.fetchTicket ? ": fetch error" : ": execution error";
        const std::string text = eventText(className_, what, e.description(), errorText);
        note(platform::LogLevel::Warning, text);
        const bool report = !transient || !outage;
        if (transient) outage = true;
        std::string givenUp;
        if (!transient && ++job.permanentFailures >= PermanentAttempts) {
            givenUp = eventText(className_, what,
                                job.command.CommandText + " was given up after " + std::to_string(PermanentAttempts) +
                                    " attempts",
                                e.description());
            removeHead(1, singly);
        }
        if (report)
            post([number = e.number(), text](Callbacks& c) {
                if (c.error) c.error(number, text);
                if (c.notReady) c.notReady();
            });
        if (!givenUp.empty()) {
            note(platform::LogLevel::Error, givenUp);
            post([number = e.number(), givenUp](Callbacks& c) {
                if (c.error) c.error(number, givenUp);
            });
        }
        recovering = true;
        if (!reconnect(singly)) return false;
        bool empty = false;
        {
            std::lock_guard lock(mutex_);
            empty = queue_.empty();
        }
        if (empty) recovered(); // nothing left to run before ready
        return true;
    };
    for (;;) {
        Job* job = nullptr;
        size_t writes = 0; // writes waiting at the head of the queue
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || released_ || !queue_.empty(); });
            if (stopping_) return;
            if (queue_.empty()) return; // released, and every write stored
            if (released_ && queue_.front().fetchTicket != 0) {
                queue_.pop_front(); // nobody is left to read its rows
                continue;
            }
            job = &queue_.front(); // only this thread removes jobs; the deque keeps the element in place
            while (writes < queue_.size() && writes < MaxWritesACommit && queue_[writes].fetchTicket == 0)
                ++writes;
        }
        if (writes >= 2 && singly == 0) {
            std::string errorText;
            try {
                storeWrites(writes, errorText);
                removeHead(writes, singly);
                recovered();
                continue;
            } catch (const dbaccess::DbException& e) {
                if (unsure_) { // unanswered: settled once connected again, before anything runs
                    if (!failed(*job, e, errorText)) return;
                    continue;
                }
                // Nothing of them was stored: they run again one by one, so that a failure is met, told
                // and retried for its own command as ever.
                singly = writes;
            }
        }
        std::string errorText;
        try {
            if (job->fetchTicket == 0) {
                storeWrites(1, errorText);
                removeHead(1, singly);
            } else {
                dbaccess::ResultSet result = connection_->execute(job->command);
                const uint64_t ticket = job->fetchTicket;
                {
                    std::lock_guard lock(mutex_);
                    queue_.pop_front();
                }
                post([ticket, rows = std::make_shared<dbaccess::ResultSet>(std::move(result))](Callbacks& c) {
                    if (c.fetched) c.fetched(ticket, *rows);
                });
            }
            recovered();
        } catch (const dbaccess::DbException& e) {
            if (job->fetchTicket != 0) errorText = adoErrorText(*connection_);
            if (!failed(*job, e, errorText)) return;
        }
    }
}

} // namespace ledgerly
