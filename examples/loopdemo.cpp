// A short example on the real event loop: a posted call, a one-shot and a periodic timer, and a socket
// that sends a line to a loopback echo server and reads it back. Exits 0 when all of it happened.
#include "platform/Event.h"
#include "platform/QtLoop.h"
#include "platform/TcpSocket.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    bool posted = false, oneShot = false, echoed = false;
    int ticks = 0;
    auto finishIfDone = [&] {
        if (posted && oneShot && ticks >= 3 && echoed) loop.quit();
    };

    loop.post([&] {
        std::puts("posted call ran");
        posted = true;
    });
    loop.setEvent(10, false, [&] {
        std::puts("one-shot timer fired after 10 ms");
        oneShot = true;
        finishIfDone();
    });
    const auto periodic = loop.setEvent(20, true, [&] {
        std::printf("periodic timer tick %d\n", ++ticks);
        finishIfDone();
    });

    // The echo server: whatever a client sends comes straight back.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        QObject::connect(peer, &QIODevice::readyRead, [peer] { peer->write(peer->readAll()); });
    });

    auto socket = platform::TcpSocket::create();
    std::string reply;
    platform::Connection connected = socket->Connected.connect([&] {
        std::printf("socket connected to 127.0.0.1:%u\n", unsigned(socket->remotePort()));
        socket->sendData("hello, loop\n");
    });
    platform::Connection data = socket->DataArrival.connect([&](int32_t) {
        reply += socket->getData();
        if (reply.back() != '\n') return;
        std::printf("echo received: %s", reply.c_str());
        socket->close();
        echoed = true;
        finishIfDone();
    });
    platform::Connection failed = socket->Error.connect([&](int32_t number, const std::string& text) {
        std::printf("socket error %d: %s\n", number, text.c_str());
        loop.quit();
    });
    socket->connect("127.0.0.1", server.serverPort());

    const bool finished = loop.runFor(5000);
    loop.killEvent(periodic);
    std::puts(finished && echoed ? "done" : "timed out");
    return finished && echoed ? 0 : 1;
}
