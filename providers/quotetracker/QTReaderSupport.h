// What the quote program's readers do alike when they take a pooled connection and when a member of
// theirs fails. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTServiceProvider.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tickferry {

// Takes the pool's connection for settings into qtapi, gives it the registry and the log level, and hears
// its Connected, ConnectFailed(description, retrying) and ConnectionClosed(reconnecting) through
// connections. qtapi is set first, so that a reader failing part-way still gives the connection back.
template <class OnConnected, class OnConnectFailed, class OnConnectionClosed>
void takeConnection(std::shared_ptr<QTAPI>& qtapiOut, const QTConnectionSettings& settings,
                    const std::shared_ptr<korvanesp::ICommonServiceConsumer>& registry,
                    std::vector<platform::Connection>& connections, OnConnected onConnected,
                    OnConnectFailed onConnectFailed, OnConnectionClosed onConnectionClosed) {
    auto qtapi = gGetQTAPI(platform::libraryKey, settings.server, settings.port, settings.password,
                           settings.providerKey, settings.connectionRetryIntervalSecs, settings.keepConnection);
    qtapiOut = qtapi;
    qtapi->serviceConsumer(registry);
    qtapi->logLevel(settings.logLevel);
    connections.push_back(qtapi->Connected.connect(std::move(onConnected)));
    connections.push_back(qtapi->ConnectFailed.connect(std::move(onConnectFailed)));
    connections.push_back(qtapi->ConnectionClosed.connect(std::move(onConnectionClosed)));
}

} // namespace tickferry
