// What Tapemill takes from around it: where its message boxes go, its clock, its working folder, the makers
// of its providers and the runner of its folder chooser. The program passes the real ones; tests pass their
// own. User-interface thread only.
#pragma once
#include "platform/Date.h"

#include <functional>
#include <memory>
#include <string>

namespace korvanesp {
class ICommonServiceProvider;
}
namespace tapereel {
class TickfileServiceProvider;
}
namespace tickferry {
class QTTickfileServiceProvider;
}
namespace uicommon {
class ModalRunner;
}
namespace vaultine {
class HistDataServiceProvider;
class TickfileServiceProvider;
} // namespace vaultine

namespace tapemill {

enum class BoxIcon { None, Critical };

// Every message box's text, exactly (lines joined by CR LF), with its title.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void message(const std::string& text, const std::string& title, BoxIcon icon) = 0;
};

// The five providers, in the order they are registered. A maker that gives none stands for a provider that
// is not installed.
struct ProviderMakers {
    std::function<std::shared_ptr<vaultine::TickfileServiceProvider>()> tickStore;
    std::function<std::shared_ptr<tapereel::TickfileServiceProvider>()> tickfiles;
    std::function<std::shared_ptr<tickferry::QTTickfileServiceProvider>()> quoteTracker;
    std::function<std::shared_ptr<korvanesp::ICommonServiceProvider>()> contractInfo;
    std::function<std::shared_ptr<vaultine::HistDataServiceProvider>()> histData;
};
ProviderMakers realProviders();

struct Environment {
    std::shared_ptr<MessageSink> messages;
    std::function<platform::Date()> now = platform::Now;
    // The default output path; the current folder when empty.
    std::string workingFolder;
    ProviderMakers providers = realProviders();
    // Shows the output-folder chooser; none leaves the output path as it is.
    uicommon::ModalRunner* folderRunner = nullptr;
    // How long the end of a run waits for its writers to close and the database to hold every row.
    int32_t storageTimeoutMs = 30000;
};

} // namespace tapemill
