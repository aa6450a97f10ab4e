// The history of one named value of one study: for each value, the value with its bar number,
// timestamp and bar start time, held compactly (a Double, Long, Boolean or Empty value takes no Variant,
// and in a growing cache the rows of one bar share their bar number and start time). Either a ring of a fixed number of
// rows that overwrites its oldest, or a store that grows without bound; chosen once at set-up. Rows are addressed by
// ref: 0 the newest, -1 the one before, back to 1 - count; 1 the oldest, count the newest. An object value is held by
// reference. Made only by the framework (CreateStudyValueCache, study foundations, bar series).
// User-interface thread only; a replay task may read it between its own steps.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tasks {
class TaskCompletion;
}

namespace indicore {

class Study;

class StudyValueCache : public platform::Object, public std::enable_shared_from_this<StudyValueCache> {
public:
    int32_t count() const { return count_; }
    int32_t cyclicSize() const { return cyclicSize_; }
    const std::string& valueName() const { return valueName_; }

    void addValue(const platform::Variant& value, int32_t barNumber = 0, platform::Date timestamp = 0,
                  platform::Date barStartTime = 0) {
        // The common case inline: a Double or a Long, into a ring that has held only such values, or for
        // the bar of the newest row of a growing cache, or for a new bar (one value a bar is as common as
        // many), while the newest chunks have room.
        const platform::VbVarType type = value.VarType();
        if (type == platform::vbDouble || type == platform::vbLong) [[likely]] {
            const double number =
                type == platform::vbDouble ? platform::CDbl(value) : static_cast<double>(platform::CLng(value));
            const uint32_t kind = type == platform::vbDouble ? KindDouble : KindLong;
            if (plainRing_) {
                if (count_ < cyclicSize_) {
                    ++currentIndex_;
                    ++count_;
                } else {
                    currentIndex_ = currentIndex_ + 1 == cyclicSize_ ? 0 : currentIndex_ + 1;
                }
                ring_[static_cast<size_t>(currentIndex_)] = RingRow{number, timestamp, barStartTime, barNumber, kind};
                return;
            }
            if (rowRoom_ != 0 &&
                (newestSegment_->is(barNumber, barStartTime) || addSegmentInPlace(barNumber, barStartTime))) {
                nextRow_->set(number, timestamp, newestSegmentIndex_, kind);
                ++nextRow_;
                --rowRoom_;
                ++currentIndex_;
                ++count_;
                return;
            }
        }
        addAnyValue(value, barNumber, timestamp, barStartTime);
    }

private:
    // library-only: for a study's output, whether a dependant (kDependants) or a listener (kListeners)
    // of the study takes it, kept up to date by the study's foundation; 0 for any other cache.
    static constexpr uint8_t kDependants = 1;
    static constexpr uint8_t kListeners = 2;
    uint8_t receivers() const noexcept { return receivers_; }
    // library-only: where the publishing study keeps what it needs to publish this output, set on its
    // first value; nothing once the output's study has let go of the cache.
    void* publisherSlot() const noexcept { return publisherSlot_; }
    void publisherSlot(void* slot) const noexcept { publisherSlot_ = slot; }

public:
    // A copy of the whole row (an object value as the same reference).
    StudyValue getStudyValue(int32_t ref = 0) const;
    platform::Variant getValue(int32_t ref = 0) const;
    // Starts a replay of the newest values to a study or a study-value listener; the caller registers
    // for the completion. numberOfValuesToReplay is n >= 0 or ReplayAll.
    std::shared_ptr<tasks::TaskCompletion>
    replayValues(const std::shared_ptr<platform::Object>& target, const std::shared_ptr<Study>& sourceStudy,
                 int32_t numberOfValuesToReplay, TaskDiscriminators discriminator = TaskAddStudy,
                 const std::string& taskName = {}, const platform::Variant& taskData = {});
    // Replaces the value of the row at ref; bar number, timestamp and bar start time only when above 0.
    void updateValue(const platform::Variant& value, int32_t barNumber = 0, platform::Date timestamp = 0,
                     platform::Date barStartTime = 0, int32_t ref = 0);

private:
    friend std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName);
    friend class StudyFoundation; // marks a study's output caches with their positions
    friend class StudyBase;       // publishes to them
    StudyValueCache() = default;
    void initialise(int32_t cyclicSize, const std::string& valueName); // library-only
    size_t refToIndex(int32_t ref) const;
    void addAnyValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                     platform::Date barStartTime);

    // How a row holds its value: a Double, a Long or a Boolean in the row itself, Empty as a mark, any
    // other value (text, object, Null, Currency, Date, array) aside in others_.
    enum Kind : uint32_t { KindDouble, KindEmpty, KindLong, KindBoolean, KindOther };
    struct Held {
        double number;
        uint32_t kind;
    };
    // A bar number and bar start time that the rows of one bar share, in 12 bytes (a study of bars has one
    // segment per row).
    class Segment {
    public:
        void set(int32_t barNumber, platform::Date barStartTime) noexcept {
            std::memcpy(words_, &barNumber, 4);
            std::memcpy(words_ + 1, &barStartTime, 8);
        }
        bool is(int32_t barNumber, platform::Date barStartTime) const noexcept {
            return this->barNumber() == barNumber && this->barStartTime() == barStartTime;
        }
        int32_t barNumber() const noexcept {
            int32_t n;
            std::memcpy(&n, words_, 4);
            return n;
        }
        platform::Date barStartTime() const noexcept {
            platform::Date t;
            std::memcpy(&t, words_ + 1, 8);
            return t;
        }

    private:
        uint32_t words_[3];
    };
    static_assert(sizeof(Segment) == 12);
    // A growing cache's row: 20 bytes, the bar's data shared through its segment. Rows live in chunks
    // that never move, so growing copies nothing.
    class Row {
    public:
        void set(double number, platform::Date timestamp, uint32_t segment, uint32_t kind) noexcept {
            std::memcpy(words_, &number, 8);
            std::memcpy(words_ + 2, &timestamp, 8);
            words_[4] = segment << 3 | kind;
        }
        double number() const noexcept { // for KindOther, the position in others_
            double d;
            std::memcpy(&d, words_, 8);
            return d;
        }
        platform::Date timestamp() const noexcept {
            platform::Date t;
            std::memcpy(&t, words_ + 2, 8);
            return t;
        }
        uint32_t segment() const noexcept { return words_[4] >> 3; }
        uint32_t kind() const noexcept { return words_[4] & 7; }

    private:
        uint32_t words_[5];
    };
    static_assert(sizeof(Row) == 20);
    // A ring's row keeps the bar's data itself: its rows are overwritten, the segments would not be.
    struct RingRow {
        double number; // for KindOther, the value is others_ at the row's own position
        platform::Date timestamp;
        platform::Date barStartTime;
        int32_t barNumber;
        uint32_t kind;
    };
    static constexpr size_t kChunkShift = 10;
    static constexpr size_t kChunkRows = size_t{1} << kChunkShift;

    Row& row(size_t index) const { return chunks_[index >> kChunkShift][index & (kChunkRows - 1)]; }
    Segment& segmentAt(uint32_t index) const { return segmentChunks_[index >> kChunkShift][index & (kChunkRows - 1)]; }
    // Stores value for the row at index whose value was held as before (its others_ entry reused or let go).
    Held hold(const platform::Variant& value, size_t index, Held before);
    platform::Variant heldValue(Held held, size_t index) const;
    uint32_t segmentFor(int32_t barNumber, platform::Date barStartTime, uint32_t near);
    // A new segment for the newest row, when the newest chunk of segments has room.
    bool addSegmentInPlace(int32_t barNumber, platform::Date barStartTime) noexcept {
        if (segmentRoom_ == 0) return false;
        nextSegment_->set(barNumber, barStartTime);
        newestSegment_ = nextSegment_++;
        --segmentRoom_;
        newestSegmentIndex_ = segmentCount_++;
        return true;
    }
    // After rows or segments changed out of line: where the next row and segment go, and the newest
    // row's segment.
    void syncInPlace() noexcept;

    // Blocks of memory that the chunks of rows and of segments are cut from: one chunk each while the
    // cache is small, then blocks of a huge page each, so that filling a long history takes few page
    // faults and nothing is ever copied.
    struct FreeBlock {
        bool mapped = false;
        void operator()(void* block) const noexcept;
    };
    static constexpr size_t kChunkBytes = sizeof(Row) * kChunkRows;
    static constexpr size_t kSegmentChunkBytes = sizeof(Segment) * kChunkRows;
    static constexpr size_t kSmallChunks = 64;
    static constexpr size_t kBlockBytes = size_t{2} << 20;
    // Where the chunks of one kind are cut from: rows and segments each have their own, so that a cache
    // with few bars takes no large block for its segments.
    struct Spare {
        char* next = nullptr; // the part of the newest block that no chunk has taken yet
        size_t bytes = 0;
        size_t chunksCut = 0;
    };
    void* cutChunk(Spare& spare, size_t bytes);
    void addChunk();

    std::vector<Row*> chunks_;
    std::vector<Segment*> segmentChunks_;
    uint32_t segmentCount_ = 0;
    std::vector<std::unique_ptr<void, FreeBlock>> blocks_;
    Spare rowSpare_;
    Spare segmentSpare_;
    // A growing cache's in-place adding: the slot of the next row and the rows left in its chunk (0 when
    // the next row opens a chunk, or before the first row), the newest row's segment, and the slot of the
    // next segment with the segments left in its chunk.
    Row* nextRow_ = nullptr;
    uint32_t rowRoom_ = 0;
    const Segment* newestSegment_ = nullptr;
    uint32_t newestSegmentIndex_ = 0;
    Segment* nextSegment_ = nullptr;
    uint32_t segmentRoom_ = 0;
    std::vector<RingRow> ring_;
    std::vector<platform::Variant> others_;
    int32_t currentIndex_ = -1;
    int32_t count_ = 0;
    int32_t cyclicSize_ = 0;
    // A ring whose rows have held only values kept in the row (others_ unused).
    bool plainRing_ = false;
    // The study foundation whose output the cache is, and its position among that foundation's outputs;
    // the foundation lets go of both when it lets go of the cache.
    const void* outputOf_ = nullptr;
    int32_t output_ = -1;
    mutable void* publisherSlot_ = nullptr;
    uint8_t receivers_ = 0;
    std::string valueName_;
};

// A cyclicSize of 0 or below makes a cache that grows without bound.
std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName);

} // namespace indicore
