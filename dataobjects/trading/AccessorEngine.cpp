#include "dataobjects/trading/AccessorEngine.h"

#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/ErrorText.h"
#include "platform/Log.h"

#include <algorithm>
#include <string_view>

namespace ledgerly {

namespace {
constexpr int PermanentAttempts = 3;
constexpr int MaxDelayFactor = 30;
// Writes waiting together are stored in one transaction: a commit costs far more than a row.
constexpr size_t MaxWritesACommit = 256;
const std::string CrLf = "\r\n";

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

AccessorEngine::AccessorEngine(std::string className, platform::EventLoop& loop, Callbacks callbacks)
    : className_(std::move(className)), loop_(loop), callbacks_(std::make_shared<Callbacks>(std::move(callbacks))) {}

AccessorEngine::~AccessorEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    // Calls already posted find no callbacks.
    *callbacks_ = Callbacks{};
}

void AccessorEngine::start() {
    worker_ = std::thread([this] { run(); });
}

void AccessorEngine::submit(dbaccess::Command command, uint64_t fetchTicket) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{std::move(command), fetchTicket});
    }
    wake_.notify_all();
}

void AccessorEngine::post(std::function<void(Callbacks&)> fn) {
    loop_.postFromAnyThread([callbacks = callbacks_, fn = std::move(fn)] { fn(*callbacks); });
}

bool AccessorEngine::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, delay, [this] { return stopping_; });
}

std::chrono::milliseconds AccessorEngine::nextDelay() {
    delay_ = delay_.count() == 0 ? firstDelay_ : std::min(delay_ * 2, firstDelay_ * MaxDelayFactor);
    return delay_;
}

bool AccessorEngine::connect() {
    bool reported = false;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
        }
        if (connection_) connection_->Close();
        connection_.reset();
        try {
            connection_ = dbaccess::openConnection(scaffa::config().setting("connectionstring"));
            return true;
        } catch (const dbaccess::DbException& e) {
            const std::string text =
                eventText(className_, ": connection error", e.description(), errorBlock(e.detail()));
            platform::log(platform::LogLevel::Warning, className_, text);
            if (!reported) {
                reported = true;
                post([number = e.number(), text](Callbacks& c) {
                    if (c.connectFailed) c.connectFailed(number, text);
                });
            }
            if (e.errorClass() != dbaccess::ErrorClass::Transient) return false;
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

bool AccessorEngine::runWrites(size_t count) {
    try {
        connection_->beginTransaction();
        for (size_t n = 0; n < count; ++n) {
            Job* job = nullptr;
            {
                std::lock_guard lock(mutex_);
                job = &queue_[n];
            }
            connection_->execute(job->command);
        }
        connection_->commitTransaction();
    } catch (const dbaccess::DbException&) {
        try {
            if (connection_->isOpen()) connection_->rollbackTransaction();
        } catch (const dbaccess::DbException&) { // the connection went: so did the transaction
        }
        connection_->errors().Clear();
        return false;
    }
    std::lock_guard lock(mutex_);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
}

void AccessorEngine::run() {
    if (!connect()) return;
    delay_ = std::chrono::milliseconds(0);
    post([](Callbacks& c) {
        if (c.ready) c.ready();
    });
    bool recovering = false; // since a failure: ready follows the next command that runs
    size_t singly = 0;       // commands to run one at a time, after their transaction failed
    bool outage = false;     // a transient failure has been reported and not yet passed
    for (;;) {
        Job* job = nullptr;
        size_t writes = 0; // writes waiting at the head of the queue
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = &queue_.front(); // only this thread removes jobs; the deque keeps the element in place
            while (writes < queue_.size() && writes < MaxWritesACommit && queue_[writes].fetchTicket == 0)
                ++writes;
        }
        if (writes >= 2 && singly == 0) {
            if (runWrites(writes)) {
                if (recovering) {
                    recovering = false;
                    outage = false;
                    delay_ = std::chrono::milliseconds(0);
                    post([](Callbacks& c) {
                        if (c.ready) c.ready();
                    });
                }
                continue;
            }
            // Nothing of them was stored: they run again one by one, so that a failure is met, told and
            // retried for its own command as ever.
            singly = writes;
        }
        try {
            dbaccess::ResultSet result = connection_->execute(job->command);
            const uint64_t ticket = job->fetchTicket;
            {
                std::lock_guard lock(mutex_);
                queue_.pop_front();
            }
            if (singly != 0) --singly;
            if (ticket != 0)
                post([ticket, rows = std::make_shared<dbaccess::ResultSet>(std::move(result))](Callbacks& c) {
                    if (c.fetched) c.fetched(ticket, *rows);
                });
            if (recovering) {
                recovering = false;
                outage = false;
                delay_ = std::chrono::milliseconds(0);
                post([](Callbacks& c) {
                    if (c.ready) c.ready();
                });
            }
            continue;
        } catch (const dbaccess::DbException& e) {
            const bool transient = e.errorClass() == dbaccess::ErrorClass::Transient || !connection_->isOpen();
            const char* what = job->fetchTicket ? ": fetch error" : ": execution error";
            const std::string text = eventText(className_, what, e.description(), adoErrorText(*connection_));
            platform::log(platform::LogLevel::Warning, className_, text);
            bool report = !transient || !outage;
            if (transient) outage = true;
            std::string givenUp;
            if (!transient && ++job->permanentFailures >= PermanentAttempts) {
                givenUp = eventText(className_, what,
                                    job->command.CommandText + " was given up after " +
                                        std::to_string(PermanentAttempts) + " attempts",
                                    e.description());
                std::lock_guard lock(mutex_);
                queue_.pop_front();
                if (singly != 0) --singly;
            }
            if (report)
                post([number = e.number(), text](Callbacks& c) {
                    if (c.error) c.error(number, text);
                    if (c.notReady) c.notReady();
                });
            if (!givenUp.empty()) {
                platform::log(platform::LogLevel::Error, className_, givenUp);
                post([number = e.number(), givenUp](Callbacks& c) {
                    if (c.error) c.error(number, givenUp);
                });
            }
            recovering = true;
        }
        if (!pause(nextDelay()) || !connect()) return;
        bool empty = false;
        {
            std::lock_guard lock(mutex_);
            empty = queue_.empty();
        }
        if (empty) { // the failed command was given up: nothing to run before ready
            recovering = false;
            outage = false;
            delay_ = std::chrono::milliseconds(0);
            post([](Callbacks& c) {
                if (c.ready) c.ready();
            });
        }
    }
}

} // namespace ledgerly
