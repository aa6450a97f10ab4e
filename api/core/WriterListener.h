// Receives the news of a tick-file or bar writer: ready, not ready, a new file.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

enum WriterNotifications : int32_t {
    WriterReady = 0,
    WriterNotReady = 1,
    WriterFileCreated = 2,
    WriterWriteOperationCompleted = 3,
};

struct WriterEvent {
    std::shared_ptr<platform::Object> source;
    WriterNotifications action = WriterReady;
    std::string filename;
};

class WriterListener {
public:
    virtual ~WriterListener() = default;
    virtual void notify(const WriterEvent&) {}
};

} // namespace korvane
