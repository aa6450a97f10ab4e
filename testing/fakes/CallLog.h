// The calls a fake received, one line of text each, in order. Several fakes (and a test's own listeners)
// may share one log, so that a test sees the order of calls across objects.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

using CallLog = std::vector<std::string>;

inline std::shared_ptr<CallLog> makeCallLog() {
    return std::make_shared<CallLog>();
}

} // namespace testsupport
