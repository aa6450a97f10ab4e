// sampleworkstation [--speed N] [--once] [tickfile]
//
// Listens on 127.0.0.1 (a port of the system's choosing, printed at the start) as the broker's workstation,
// answers contract details for whatever it is asked, and streams the tick file's records (by default the
// sample morning) to every market-data subscription, N times faster than they were recorded (default 30),
// from the start again at the end unless --once. Ends on Ctrl-C.
#include "testing/fakes/SampleWorkstation.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

int usage() {
    std::fprintf(stderr, "usage: sampleworkstation [--speed N] [--once] [tickfile]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    double speed = 30;
    bool once = false;
    std::string file = SAMPLEWORKSTATION_TICKFILE;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--speed" && i + 1 < argc) {
            speed = std::atof(argv[++i]);
            if (!(speed > 0)) return usage();
        } else if (arg == "--once") {
            once = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            file = arg;
        }
    }
    try {
        const auto ticks = testsupport::readSampleTicks(file);
        if (ticks.empty()) {
            std::fprintf(stderr, "no ticks in %s\n", file.c_str());
            return 1;
        }
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        testsupport::SocketWorkstation workstation{23};
        {
            std::lock_guard lock(workstation.mutex());
            testsupport::answerAsSampleSource(workstation.core());
        }
        std::printf("listening on 127.0.0.1 port %u, %zu ticks from %s at %gx\n",
                    static_cast<unsigned>(workstation.port()), ticks.size(), file.c_str(), speed);
        std::fflush(stdout);

        size_t next = 0;
        size_t sent = 0;
        while (!stopRequested) {
            size_t reached = 0;
            {
                std::lock_guard lock(workstation.mutex());
                reached = testsupport::sampleSubscriptions(workstation.core()).size();
            }
            if (reached == 0) { // nobody listens yet: the morning waits
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            const auto& tick = ticks[next];
            {
                std::lock_guard lock(workstation.mutex());
                testsupport::sendSampleTick(workstation.core(), tick);
            }
            ++sent;
            if (++next == ticks.size()) {
                std::printf("%zu ticks sent\n", sent);
                std::fflush(stdout);
                if (once) break;
                next = 0;
                continue;
            }
            // The recorded gap to the next record, at the chosen speed, at most a second.
            const double gapMs = std::clamp((ticks[next].timestamp - tick.timestamp) * 86400000.0 / speed, 0.0, 1000.0);
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(gapMs * 1000)));
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sampleworkstation: %s\n", e.what());
        return 1;
    }
}
