// A group of tickers that a client runs together. Each workspace owns its ticker collection and listens to
// it; it gathers, for the client's displays, the order plexes and executions of its tickers as the order
// side of the library reports them. Made only by WorkSpaces::add; holds the root weakly.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "velmora/CollectionChangeListener.h"

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class KorvaneAPI;
class Tickers;
class WorkSpaces;

class WorkSpace : public platform::Object,
                  public velmora::CollectionChangeListener,
                  public std::enable_shared_from_this<WorkSpace> {
public:
    explicit WorkSpace(platform::Passkey<WorkSpaces>);

    const std::string& name() const { return name_; }
    // The collection keeps the name given to add; removal goes by the workspace itself.
    void name(std::string_view value) { name_ = std::string(value); }
    const std::shared_ptr<korvane::Tickers>& Tickers() const { return tickers_; }

    void Change(const velmora::CollectionChangeEvent& ev) override;

    // library-only
    void korvaneAPI(std::weak_ptr<KorvaneAPI> value);
    void listenToTickers();

private:
    std::string name_;
    std::shared_ptr<korvane::Tickers> tickers_;
    std::weak_ptr<KorvaneAPI> root_;
};

} // namespace korvane
