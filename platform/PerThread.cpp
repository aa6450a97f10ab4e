#include "platform/PerThread.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

struct Service {
    int rank;
    void (*reset)();
};

// Filled while the program starts, read only afterwards.
std::vector<Service>& services() {
    static std::vector<Service> list;
    return list;
}

} // namespace

void registerThreadService(int rank, void (*reset)()) {
    auto& list = services();
    if (std::any_of(list.begin(), list.end(), [reset](const Service& s) { return s.reset == reset; })) return;
    // Kept in reset order; services of one rank in the order they registered.
    const auto at =
        std::upper_bound(list.begin(), list.end(), rank, [](int r, const Service& s) { return r > s.rank; });
    list.insert(at, Service{rank, reset});
}

void resetThreadServices() {
    for (const Service& s : services())
        s.reset();
}

} // namespace platform
