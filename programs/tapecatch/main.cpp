// tapecatch: the data collector's front end (see Program.h and MainModule.h).
#include "platform/Error.h"
#include "programs/tapecatch/Program.h"

namespace {

// Until the program is tied to the collector engine: a collector that refuses to start.
class NoEngine : public tapecatch::Collector {
public:
    void shortNames(const std::vector<std::string>&) override {}
    void instruments(const std::vector<tapecatch::InstrumentSpecifier>&) override {}
    void server(const std::string&) override {}
    void port(int32_t) override {}
    void clientId(const std::string&) override {}
    void writeBars(bool) override {}
    void writeTicks(bool) override {}
    void outputPath(const std::string&) override {}
    void outputFormat(const std::string&) override {}
    void startCollection() override { throw platform::Error(5, "tapecatch", "No collector engine in this build"); }
    void stopCollection() override {}
    bool collecting() const override { return false; }
    std::vector<std::string> pendingWrites() const override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    return tapecatch::runProgram(argc, argv, [] { return std::make_shared<NoEngine>(); });
}
