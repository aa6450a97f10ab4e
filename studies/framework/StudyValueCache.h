// The history of one named value of one study: for each value, the value with its bar number,
// timestamp and bar start time, held compactly (a Double, Long, Boolean or Empty value takes no Variant;
// a growing cache keeps a value in 16 bytes, the bar data of many rows shared: rows of one bar, or rows
// of one bar each whose bars follow one another). Either a ring of a fixed number of
// rows that overwrites its oldest, or a store that grows without bound; chosen once at set-up. Rows are addressed by
// ref: 0 the newest, -1 the one before, back to 1 - count; 1 the oldest, count the newest. An object value is held by
// reference. Made only by the framework (CreateStudyValueCache, study foundations, bar series).
// User-interface thread only; a replay task may read it between its own steps.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "studies/framework/Inlining.h"
#include "studies/framework/StudyRecords.h"

#include <bit>
#include <concepts>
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
        // The common case inline: a Double or a Long, into a ring that has held only such values, or into a
        // growing cache whose newest run of bars takes the row, while the newest chunk has room. Any other
        // value goes out of line (an Empty still in place).
        const platform::VbVarType type = value.VarType();
        if (type == platform::vbDouble) [[likely]] {
            if (addNumberInPlace(platform::CDbl(value), barNumber, timestamp, barStartTime)) return;
        } else if (type == platform::vbLong) {
            const int32_t n = platform::CLng(value);
            if (plainRing_) {
                addToPlainRing(static_cast<double>(n), KindLong, barNumber, timestamp, barStartTime);
                return;
            }
            if (addToGrowingInPlace(boxed(KindLong, static_cast<uint32_t>(n)), barNumber, timestamp, barStartTime))
                return;
        } else if (type == platform::vbEmpty) {
            addEmpty(barNumber, timestamp, barStartTime);
            return;
        } else {
            addOtherValue(value, barNumber, timestamp, barStartTime);
            return;
        }
        addAnyValue(value, barNumber, timestamp, barStartTime);
    }
    // The same for a Double, with no Variant on the way: what it keeps and gives back is what
    // addValue(platform::Variant(value), ...) would. Only a double takes it (a Long stays a Long).
    template <class D>
    requires std::same_as<D, double>
    void addValue(D value, int32_t barNumber = 0, platform::Date timestamp = 0, platform::Date barStartTime = 0) {
        if (addNumberInPlace(value, barNumber, timestamp, barStartTime)) [[likely]]
            return;
        addAnyValue(platform::Variant(value), barNumber, timestamp, barStartTime);
    }
    // The same for a Long: what it keeps and gives back is what addValue(platform::Variant(value), ...)
    // would.
    template <class L>
    requires std::same_as<L, int32_t>
    void addValue(L value, int32_t barNumber = 0, platform::Date timestamp = 0, platform::Date barStartTime = 0) {
        if (plainRing_) [[likely]] {
            addToPlainRing(static_cast<double>(value), KindLong, barNumber, timestamp, barStartTime);
            return;
        }
        if (addToGrowingInPlace(boxed(KindLong, static_cast<uint32_t>(value)), barNumber, timestamp, barStartTime))
            return;
        addAnyValue(platform::Variant(value), barNumber, timestamp, barStartTime);
    }

    // The same for Empty, with no Variant on the way: a study with nothing to show yet, often on every bar
    // (an output that needs a setting not given), is held in the row itself, as addAnyValue would hold it.
    INDICORE_INLINING(always)
    void addEmpty(int32_t barNumber = 0, platform::Date timestamp = 0, platform::Date barStartTime = 0) {
        if (plainRing_) [[likely]] {
            addToPlainRing(0, KindEmpty, barNumber, timestamp, barStartTime);
            return;
        }
        if (addToGrowingInPlace(boxed(KindEmpty, 0), barNumber, timestamp, barStartTime)) return;
        addAnyValue(platform::Variant(), barNumber, timestamp, barStartTime);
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
                     platform::Date barStartTime = 0, int32_t ref = 0) {
        // The common case inline: a study's newest value changing on a later tick of its bar, a Double or
        // a Long over a row that holds no value aside, the bar data fitting where the row's run holds it.
        if (ref == 0 && count_ > 0) [[likely]] {
            const platform::VbVarType type = value.VarType();
            if (type == platform::vbDouble) {
                if (updateNewestInPlace(platform::CDbl(value), KindDouble, barNumber, timestamp, barStartTime)) return;
            } else if (type == platform::vbLong) {
                if (updateNewestInPlace(static_cast<double>(platform::CLng(value)), KindLong, barNumber, timestamp,
                                        barStartTime))
                    return;
            } else if (type == platform::vbEmpty) {
                // A study still warming up, on every tick of its bar.
                if (updateNewestInPlace(0, KindEmpty, barNumber, timestamp, barStartTime)) return;
            }
        }
        updateAnyValue(value, barNumber, timestamp, barStartTime, ref);
    }
    // The same for a Double, with no Variant on the way: what it keeps is what
    // updateValue(platform::Variant(value), ...) would. Only a double takes it (a Long stays a Long).
    template <class D>
    requires std::same_as<D, double>
    void updateValue(D value, int32_t barNumber = 0, platform::Date timestamp = 0, platform::Date barStartTime = 0,
                     int32_t ref = 0) {
        if (ref == 0 && count_ > 0 && updateNewestInPlace(value, KindDouble, barNumber, timestamp, barStartTime))
            [[likely]]
            return;
        updateAnyValue(platform::Variant(value), barNumber, timestamp, barStartTime, ref);
    }
    // The same for a Long: what it keeps is what updateValue(platform::Variant(value), ...) would.
    template <class L>
    requires std::same_as<L, int32_t>
    void updateValue(L value, int32_t barNumber = 0, platform::Date timestamp = 0, platform::Date barStartTime = 0,
                     int32_t ref = 0) {
        if (ref == 0 && count_ > 0 &&
            updateNewestInPlace(static_cast<double>(value), KindLong, barNumber, timestamp, barStartTime)) [[likely]]
            return;
        updateAnyValue(platform::Variant(value), barNumber, timestamp, barStartTime, ref);
    }

private:
    friend std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName);
    friend class StudyFoundation; // marks a study's output caches with their positions
    friend class StudyBase;       // publishes to them
    StudyValueCache() = default;
    void initialise(int32_t cyclicSize, const std::string& valueName); // library-only
    size_t refToIndex(int32_t ref) const;
    void addAnyValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                     platform::Date barStartTime);
    // updateValue for any value and row.
    void updateAnyValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                        platform::Date barStartTime, int32_t ref);
    // addValue for any value but a Double, a Long or Empty: out of line, to keep the inline paths small.
    void addOtherValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                       platform::Date barStartTime);
    void addToPlainRing(double number, uint32_t kind, int32_t barNumber, platform::Date timestamp,
                        platform::Date barStartTime) noexcept {
        // While a ring fills, its newest row is the last counted, so a next row below the count is one of a
        // full ring short of its end: most values take it on that one compare.
        int32_t index = currentIndex_ + 1;
        if (index >= count_) [[unlikely]] {
            if (count_ < cyclicSize_)
                ++count_;
            else
                index = 0;
        }
        currentIndex_ = index;
        ring_[static_cast<size_t>(index)] = RingRow{number, timestamp, barStartTime, barNumber, kind};
    }
    // A row whose value word is word, when the newest chunk has room and the newest run takes it.
    bool addToGrowingInPlace(uint64_t word, int32_t barNumber, platform::Date timestamp,
                             platform::Date barStartTime) noexcept {
        uint64_t timeWord;
        if (rowRoom_ == 0 || !encodeInNewestRun(barNumber, timestamp, barStartTime, timeWord)) return false;
        nextRow_->valueWord = word;
        nextRow_->timeWord = timeWord;
        ++nextRow_;
        --rowRoom_;
        ++currentIndex_;
        ++count_;
        return true;
    }
    bool addNumberInPlace(double number, int32_t barNumber, platform::Date timestamp,
                          platform::Date barStartTime) noexcept {
        if (plainRing_) {
            addToPlainRing(number, KindDouble, barNumber, timestamp, barStartTime);
            return true;
        }
        // A double whose bits look like a boxed value is held aside.
        const auto word = std::bit_cast<uint64_t>(number);
        return !isBoxed(word) && addToGrowingInPlace(word, barNumber, timestamp, barStartTime);
    }
    // updateValue of the newest row (the cache not empty) with a Double, a Long (number, as kind) or Empty,
    // when the row holds no value aside and the bar data, taken where given above 0, fits the row's run as
    // it stands: written in place as the general path would leave it. Otherwise nothing is changed.
    bool updateNewestInPlace(double number, uint32_t kind, int32_t barNumber, platform::Date timestamp,
                             platform::Date barStartTime) noexcept {
        const auto index = static_cast<size_t>(currentIndex_);
        if (cyclicSize_ > 0) {
            RingRow& r = ring_[index];
            if (r.kind == KindOther) return false;
            r.number = number;
            r.kind = kind;
            if (barNumber > 0) r.barNumber = barNumber;
            if (timestamp > 0) r.timestamp = timestamp;
            if (barStartTime > 0) r.barStartTime = barStartTime;
            return true;
        }
        Row& r = row(index);
        if (isBoxed(r.valueWord) && ((r.valueWord >> 32) & 0xFFFF) == KindOther) return false;
        uint64_t word;
        if (kind == KindDouble) {
            word = std::bit_cast<uint64_t>(number);
            // A double whose bits look like a boxed value is held aside.
            if (isBoxed(word)) return false;
        } else if (kind == KindLong) {
            word = boxed(KindLong, static_cast<uint32_t>(static_cast<int32_t>(number)));
        } else {
            word = boxed(KindEmpty, 0);
        }
        if (barNumber > 0 || timestamp > 0 || barStartTime > 0) {
            // The newest row is always in the newest run.
            const Run& run = runs_.back();
            const auto i = static_cast<uint32_t>(index);
            const BarData bar = decode(run, i, r.timeWord);
            uint64_t timeWord;
            if (!encodeIn(run, i, barNumber > 0 ? barNumber : bar.barNumber, timestamp > 0 ? timestamp : bar.timestamp,
                          barStartTime > 0 ? barStartTime : bar.barStartTime, timeWord))
                return false;
            r.timeWord = timeWord;
        }
        r.valueWord = word;
        return true;
    }

    // How a row holds its value: a Double, a Long or a Boolean in the row itself, Empty as a mark, any
    // other value (text, object, Null, Currency, Date, array) aside in others_.
    enum Kind : uint32_t { KindDouble, KindEmpty, KindLong, KindBoolean, KindOther };
    struct Held {
        double number;
        uint32_t kind;
    };
    // A ring's row keeps the bar's data itself: its rows are overwritten in place.
    struct RingRow {
        double number; // for KindOther, the value is others_ at the row's own position
        platform::Date timestamp;
        platform::Date barStartTime;
        int32_t barNumber;
        uint32_t kind;
    };

    // A growing cache's row, 16 bytes. The value word is a Double's own bits, or a boxed value: bits in a
    // range of NaNs that no arithmetic makes (a Double with such bits is held aside as an other value),
    // with the kind and 32 bits of payload (a Long, a Boolean, the position in others_). The time word
    // holds the timestamp, or, in a run of one row a bar, the bar start time and the timestamp as
    // differences (see Run).
    struct Row {
        uint64_t valueWord;
        uint64_t timeWord;
    };
    static_assert(sizeof(Row) == 16);
    static constexpr uint64_t kBoxMark = 0xFFFE;
    static constexpr bool isBoxed(uint64_t word) noexcept { return (word >> 48) == kBoxMark; }
    static constexpr uint64_t boxed(uint32_t kind, uint32_t payload) noexcept {
        return kBoxMark << 48 | uint64_t{kind} << 32 | payload;
    }
    // The bar data of consecutive rows from firstRow on, up to the next run's first row. Two forms:
    // - shared (step 0): every row is of the bar barNumber starting at base (as bits); the time word is
    //   the timestamp's bits;
    // - stepping: the k-th row of the run is of bar barNumber + k, and its bar start time's bits are
    //   base + k * step + r, its timestamp's bits those plus d, where the time word holds r in its top
    //   kResidualBits and d in the rest, both signed. Bars of a regular length take a small r; a row
    //   that does not fit starts a run of its own.
    // Every value is held as an exact difference of bits, so what comes back is bit for bit what was given.
    struct Run {
        uint32_t firstRow;
        int32_t barNumber;
        uint64_t base;
        uint64_t step;
    };
    static constexpr int kResidualBits = 20;
    static constexpr int kOffsetBits = 64 - kResidualBits;
    static constexpr bool fitsSigned(int64_t v, int bits) noexcept {
        return v >= -(int64_t{1} << (bits - 1)) && v < (int64_t{1} << (bits - 1));
    }
    // The time word for a row of the given bar data as the row at index of run, when the run can hold it.
    static bool encodeIn(const Run& run, uint32_t index, int32_t barNumber, platform::Date timestamp,
                         platform::Date barStartTime, uint64_t& timeWord) noexcept {
        const uint64_t start = std::bit_cast<uint64_t>(barStartTime.days);
        const uint64_t time = std::bit_cast<uint64_t>(timestamp.days);
        if (run.step == 0) {
            if (barNumber != run.barNumber || start != run.base) return false;
            timeWord = time;
            return true;
        }
        const uint32_t k = index - run.firstRow;
        if (int64_t{barNumber} != int64_t{run.barNumber} + k) return false;
        const auto residual = static_cast<int64_t>(start - (run.base + uint64_t{k} * run.step));
        const auto offset = static_cast<int64_t>(time - start);
        if (!fitsSigned(residual, kResidualBits) || !fitsSigned(offset, kOffsetBits)) return false;
        timeWord = static_cast<uint64_t>(residual) << kOffsetBits |
                   (static_cast<uint64_t>(offset) & ((uint64_t{1} << kOffsetBits) - 1));
        return true;
    }
    bool encodeInNewestRun(int32_t barNumber, platform::Date timestamp, platform::Date barStartTime,
                           uint64_t& timeWord) const noexcept {
        return encodeIn(runs_.back(), static_cast<uint32_t>(count_), barNumber, timestamp, barStartTime, timeWord);
    }
    struct BarData {
        int32_t barNumber;
        platform::Date timestamp;
        platform::Date barStartTime;
    };
    static BarData decode(const Run& run, uint32_t index, uint64_t timeWord) noexcept {
        if (run.step == 0)
            return BarData{run.barNumber, std::bit_cast<double>(timeWord), std::bit_cast<double>(run.base)};
        const uint32_t k = index - run.firstRow;
        const auto residual = static_cast<uint64_t>(static_cast<int64_t>(timeWord) >> kOffsetBits);
        const auto offset = static_cast<uint64_t>(static_cast<int64_t>(timeWord << kResidualBits) >> kResidualBits);
        const uint64_t start = run.base + uint64_t{k} * run.step + residual;
        return BarData{static_cast<int32_t>(int64_t{run.barNumber} + k), std::bit_cast<double>(start + offset),
                       std::bit_cast<double>(start)};
    }

    static constexpr size_t kChunkShift = 10;
    static constexpr size_t kChunkRows = size_t{1} << kChunkShift;

    Row& row(size_t index) const { return chunks_[index >> kChunkShift][index & (kChunkRows - 1)]; }
    // The run that holds the row at index.
    size_t runOf(size_t index) const noexcept;
    BarData barData(size_t index) const noexcept {
        return decode(runs_[runOf(index)], static_cast<uint32_t>(index), row(index).timeWord);
    }
    // Stores value for the row at index whose value was held as before (its others_ entry reused or let go).
    Held hold(const platform::Variant& value, size_t index, Held before);
    platform::Variant heldValue(Held held, size_t index) const;
    // A growing cache's row value as held, and back.
    Held heldOf(uint64_t valueWord) const noexcept;
    static uint64_t wordOf(Held held) noexcept;
    // Sets the bar data of the row at index, splitting its run when the run cannot hold it.
    void setBarData(size_t index, int32_t barNumber, platform::Date timestamp, platform::Date barStartTime);
    // The time word of the newest row, a row at index not yet counted, with its run chosen or begun.
    uint64_t timeWordForNewRow(uint32_t index, int32_t barNumber, platform::Date timestamp,
                               platform::Date barStartTime);
    // After rows changed out of line: where the next row goes.
    void syncInPlace() noexcept;

    // Blocks of memory that the chunks of rows are cut from: one chunk each while the cache is small,
    // then blocks of a huge page each, so that filling a long history takes few page faults and nothing
    // is ever copied.
    struct FreeBlock {
        bool mapped = false;
        void operator()(void* block) const noexcept;
    };
    static constexpr size_t kChunkBytes = sizeof(Row) * kChunkRows;
    static constexpr size_t kSmallChunks = 64;
    static constexpr size_t kBlockBytes = size_t{2} << 20;
    struct Spare {
        char* next = nullptr; // the part of the newest block that no chunk has taken yet
        size_t bytes = 0;
        size_t chunksCut = 0;
    };
    void* cutChunk(Spare& spare, size_t bytes);
    void addChunk();

    std::vector<Row*> chunks_;
    std::vector<Run> runs_;
    mutable size_t lastRun_ = 0; // where the last look-up found its row: reads go in order
    std::vector<std::unique_ptr<void, FreeBlock>> blocks_;
    Spare rowSpare_;
    // A growing cache's in-place adding: the slot of the next row and the rows left in its chunk (0 when
    // the next row opens a chunk, or before the first row).
    Row* nextRow_ = nullptr;
    uint32_t rowRoom_ = 0;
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
    // The foundation whose output the cache is while no one takes it, else kTakenBySome: a publisher asks
    // in one compare whether there is anything to do (never with a foundation of none).
    static constexpr char kTakenBySome = 0;
    const void* takenByNoOneOf_ = &kTakenBySome;
    std::string valueName_;
};

// A cyclicSize of 0 or below makes a cache that grows without bound.
std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName);

} // namespace indicore
