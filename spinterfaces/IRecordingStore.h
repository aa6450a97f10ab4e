// The optional role of a provider's tick-file writer that goes on storing after it is closed (a database
// writer whose rows are stored by a worker): it says when everything it was given is stored. The replay
// controller asks a writer that has this role before it reports a replay complete; a writer without it
// has stored everything once it is closed.
#pragma once

namespace korvanesp {

class IRecordingStore {
public:
    virtual ~IRecordingStore() = default;
    // True once the writer is closed and every tick it was given is stored. Loop thread.
    virtual bool recordingStored() const = 0;

protected:
    IRecordingStore() = default;
    IRecordingStore(const IRecordingStore&) = default;
    IRecordingStore& operator=(const IRecordingStore&) = default;
};

} // namespace korvanesp
