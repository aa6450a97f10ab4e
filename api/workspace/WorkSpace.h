// A group of tickers that a client runs together. Each workspace owns its ticker collection and listens to
// it; it gathers, for the client's displays, the order plexes and executions of its tickers: it follows each
// ticker's main position manager's order contexts, their active plexes and the ticker's executions. An execution that
// disappears from a watched collection is a fatal error, reported through the root. Made only by WorkSpaces::add; holds
// the root weakly.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "velmora/CollectionChangeListener.h"

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class Executions;
class KorvaneAPI;
class OrderPlexes;
class Tickers;
class WorkSpaces;

class WorkSpace : public platform::Object,
                  public velmora::CollectionChangeListener,
                  public std::enable_shared_from_this<WorkSpace> {
public:
    explicit WorkSpace(platform::Passkey<WorkSpaces>);

    // Every execution reported on the workspace's tickers.
    const std::shared_ptr<korvane::Executions>& Executions() const { return executions_; }
    const std::string& name() const { return name_; }
    // The collection keeps the name given to add; removal goes by the workspace itself.
    void name(std::string_view value) { name_ = std::string(value); }
    // Every order plex that became active in an order context of one of its tickers; plexes stay listed
    // after they complete.
    const std::shared_ptr<korvane::OrderPlexes>& OrderPlexes() const { return orderPlexes_; }
    const std::shared_ptr<korvane::Tickers>& Tickers() const { return tickers_; }

    void Change(const velmora::CollectionChangeEvent& ev) override;

    // library-only
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<KorvaneAPI> value);
    void listenToTickers(platform::LibraryKey);

private:
    const std::shared_ptr<velmora::CollectionChangeListener>& forwarder();

    std::string name_;
    std::shared_ptr<korvane::Tickers> tickers_;
    std::shared_ptr<korvane::OrderPlexes> orderPlexes_;
    std::shared_ptr<korvane::Executions> executions_;
    std::weak_ptr<KorvaneAPI> root_;
    std::shared_ptr<velmora::CollectionChangeListener> forwarder_;
};

} // namespace korvane
