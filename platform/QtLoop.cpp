#include "platform/QtLoop.h"

#include "platform/Error.h"
#include "platform/TcpSocket.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

// The Windows socket error number for a Qt socket error; 0 when the peer closed an established connection.
int32_t windowsSocketError(QAbstractSocket::SocketError error, const QString& text, bool connected) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return sockerr::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return connected ? 0 : sockerr::ConnectionReset;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return sockerr::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return sockerr::TimedOut;
    case QAbstractSocket::SocketAccessError:
        return sockerr::AccessDenied;
    case QAbstractSocket::SocketResourceError:
        return sockerr::NoBufferSpace;
    case QAbstractSocket::AddressInUseError:
        return sockerr::AddressInUse;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return sockerr::AddressNotAvailable;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return sockerr::AddressFamilyNotSupported;
    case QAbstractSocket::OperationError:
        return sockerr::InvalidArgument;
    case QAbstractSocket::NetworkError:
        // Qt folds several system errors into this one; its (untranslated) text tells them apart.
        if (text.contains(QLatin1String("timed out"), Qt::CaseInsensitive)) return sockerr::TimedOut;
        if (text.contains(QLatin1String("host unreachable"), Qt::CaseInsensitive)) return sockerr::HostUnreachable;
        if (text.contains(QLatin1String("network unreachable"), Qt::CaseInsensitive))
            return sockerr::NetworkUnreachable;
        if (text.contains(QLatin1String("reset"), Qt::CaseInsensitive)) return sockerr::ConnectionReset;
        return sockerr::NetworkDown;
    default:
        return sockerr::ConnectionAborted;
    }
}

// A client socket on QTcpSocket. Qt's signals are never passed straight to the socket's handlers: each is
// turned into a queued call on the loop, because a handler may close, reconnect or release the socket,
// which Qt does not allow from inside its own signals. Calls queued before a close or reconnect, or for a
// back end that has gone, are dropped.
class QtSocketBackend : public SocketBackend {
public:
    QtSocketBackend(QObject* context, SocketBackendEvents& events) : context_(context), events_(events) {}
    ~QtSocketBackend() override { dropSocket(); }

    void connect(const std::string& host, uint16_t port) override {
        close();
        socket_ = new QTcpSocket();
        socket_->setProxy(QNetworkProxy::NoProxy);
        const uint64_t generation = generation_;
        QObject::connect(socket_, &QAbstractSocket::connected, socket_, [this, generation] {
            connected_ = true;
            deliver(generation, [](QtSocketBackend& b) { b.events_.backendConnected(); });
        });
        QObject::connect(socket_, &QIODevice::readyRead, socket_, [this, generation] {
            QByteArray bytes = socket_->readAll();
            if (bytes.isEmpty()) return;
            deliver(generation, [data = std::string(bytes.constData(), size_t(bytes.size()))](QtSocketBackend& b) {
                b.events_.backendDataArrived(data.data(), data.size());
            });
        });
        QObject::connect(socket_, &QAbstractSocket::errorOccurred, socket_,
                         [this, generation](QAbstractSocket::SocketError error) {
                             const int32_t number = windowsSocketError(error, socket_->errorString(), connected_);
                             if (number == 0)
                                 reportClosed(generation);
                             else
                                 reportError(generation, number);
                         });
        QObject::connect(socket_, &QAbstractSocket::disconnected, socket_,
                         [this, generation] { reportClosed(generation); });
        socket_->connectToHost(QString::fromStdString(host), port);
    }

    void send(const char* data, size_t size) override {
        if (socket_) socket_->write(data, qint64(size));
    }

    void close() override {
        dropSocket();
        ++generation_;
    }

private:
    template <class F> void deliver(uint64_t generation, F fn) {
        if (!context_) return; // the loop has gone
        QMetaObject::invokeMethod(
            context_.data(),
            [weak = std::weak_ptr<int>(alive_), self = this, generation, fn = std::move(fn)] {
                if (weak.expired() || self->generation_ != generation) return;
                // The handlers may release the socket and this back end: nothing touches it afterwards.
                EventLoop::invokeGuarded([&] { fn(*self); }, "platform.TcpSocket");
            },
            Qt::QueuedConnection);
    }
    void reportClosed(uint64_t generation) {
        if (std::exchange(ended_, true)) return;
        deliver(generation, [](QtSocketBackend& b) { b.events_.backendClosed(); });
    }
    void reportError(uint64_t generation, int32_t number) {
        if (std::exchange(ended_, true)) return;
        deliver(generation, [number](QtSocketBackend& b) { b.events_.backendError(number); });
    }

    void dropSocket() {
        QTcpSocket* socket = std::exchange(socket_, nullptr);
        connected_ = false;
        ended_ = false;
        if (!socket) return;
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0 && context_) {
            // Bytes sent just before closing still go out: the socket closes once they are written and is
            // deleted then, or with the loop at the latest.
            socket->setParent(context_.data());
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            return;
        }
        socket->abort();
        delete socket; // safe: no Qt signal of this socket is being emitted (handlers run from queued calls)
    }

    QPointer<QObject> context_;
    SocketBackendEvents& events_;
    QTcpSocket* socket_ = nullptr;
    bool connected_ = false;
    bool ended_ = false; // Closed or Error reported for this connection
    uint64_t generation_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace

struct QtLoop::Impl {
    QObject context; // receives queued calls and owns the timers
    std::unordered_map<TimerId, QTimer*> timers;
    TimerId nextId = 1;
    QEventLoop* running = nullptr; // the innermost runFor
    bool quitRequested = false;
};

QtLoop::QtLoop() {
    if (!QCoreApplication::instance())
        throw Error(vberr::ObjectNotSet, "platform.QtLoop", "The application object must exist before the loop");
    impl_ = std::make_unique<Impl>();
}

QtLoop::~QtLoop() {
    retire();
}

void QtLoop::post(std::function<void()> fn) {
    if (!fn) return;
    QMetaObject::invokeMethod(
        &impl_->context, [fn = std::move(fn)] { invokeGuarded(fn, "platform.QtLoop:post"); }, Qt::QueuedConnection);
}

void QtLoop::postFromAnyThread(std::function<void()> fn) {
    if (!fn) return;
    QMetaObject::invokeMethod(
        &impl_->context, [fn = std::move(fn)] { invokeGuarded(fn, "platform.QtLoop:postFromAnyThread"); },
        Qt::QueuedConnection);
}

void QtLoop::doEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

uint32_t QtLoop::minimumPeriod() const {
    return 1;
}
uint32_t QtLoop::maximumPeriod() const {
    return 1000000;
}

EventLoop::TimerId QtLoop::setEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) {
    if (!callback || delayMs < minimumPeriod() || delayMs > maximumPeriod()) return 0;
    TimerId id = impl_->nextId++;
    if (impl_->nextId == 0) impl_->nextId = 1;
    auto* timer = new QTimer(&impl_->context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!periodic);
    timer->setInterval(int(delayMs));
    auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, periodic, shared] {
        auto keep = shared; // the callback may kill its own timer
        if (!periodic) killEvent(id);
        invokeGuarded(*keep, "platform.QtLoop:timer");
    });
    impl_->timers.emplace(id, timer);
    timer->start();
    return id;
}

bool QtLoop::killEvent(TimerId id) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return false;
    QTimer* timer = it->second;
    impl_->timers.erase(it);
    timer->stop();
    timer->deleteLater(); // it may be the one whose timeout is running
    return true;
}

Date QtLoop::now() const {
    return Now();
}

int64_t QtLoop::monotonicMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<SocketBackend> QtLoop::createSocketBackend(SocketBackendEvents& events) {
    return std::make_unique<QtSocketBackend>(&impl_->context, events);
}

bool QtLoop::runFor(int timeoutMs) {
    if (std::exchange(impl_->quitRequested, false)) return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    deadline.start(timeoutMs);
    QEventLoop* outer = std::exchange(impl_->running, &loop);
    const int result = loop.exec();
    impl_->running = outer;
    return result == 0;
}

void QtLoop::quit() {
    if (impl_->running)
        impl_->running->exit(0);
    else if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
    else
        impl_->quitRequested = true; // for the next runFor
}

} // namespace platform
