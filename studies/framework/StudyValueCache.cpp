/*
 * Stores and reads back the rows of a value history, either in a fixed ring or in chunks that
 * grow. The header's inline paths take common values; what they decline arrives at addAnyValue or
 * updateAnyValue, where hold reduces a Variant to a number and a kind. A growing cache then packs
 * that into one word and its bar data into another, read against a shared run. Reads turn a ref
 * into an index and undo the packing. Each out-of-line add to a growing cache must end with
 * syncInPlace, because the inline path writes wherever that left nextRow_.
 */
#include "studies/framework/StudyValueCache.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "runtime/TasksGlobals.h"
#include "studies/framework/CacheReplayTask.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace indicore {

std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName) {
    std::shared_ptr<StudyValueCache> cache(new StudyValueCache());
    cache->initialise(cyclicSize, valueName);
    return cache;
}

void StudyValueCache::initialise(int32_t cyclicSize, const std::string& valueName) {
    cyclicSize_ = cyclicSize > 0 ? cyclicSize : 0;
    chunks_.clear();
    runs_.clear();
    lastRun_ = 0;
    blocks_.clear();
    // The spare points into the blocks just released, so it is cleared with them.
    rowSpare_ = Spare{};
    nextRow_ = nullptr;
    // With no room, the first row of a growing cache must go through addAnyValue, which makes the
    // first chunk and the first run. The inline path reads runs_.back() and relies on a run being
    // there.
    rowRoom_ = 0;
    others_.clear();
    ring_.assign(static_cast<size_t>(cyclicSize_), RingRow{0, 0, 0, 0, KindEmpty});
    plainRing_ = cyclicSize_ > 0;
    valueName_ = valueName;
    currentIndex_ = -1;
    count_ = 0;
}

// Turns a ref into a storage index. An empty cache has no valid ref, so even 0 raises. For
// example, a ring of 3 that has taken 5 values has its newest at index 1 and its oldest at 2: ref
// 0 gives (3 + 1 + 0) % 3 = 1, ref -2 gives 2, ref 1 gives (1 + 1) % 3 = 2 and ref 3 gives 1.
size_t StudyValueCache::refToIndex(int32_t ref) const {
    if (ref < 1 - count_ || ref > count_)
        throw platform::Error(platform::errors::InvalidArgument, "Indicore25.StudyValueCache::refToIndex",
                              std::to_string(ref) + " out of bounds");
    if (cyclicSize_ == 0) return static_cast<size_t>(ref <= 0 ? currentIndex_ + ref : ref - 1);
    if (ref <= 0) return static_cast<size_t>((cyclicSize_ + currentIndex_ + ref) % cyclicSize_);
    if (count_ >= cyclicSize_) return static_cast<size_t>((ref + currentIndex_) % cyclicSize_);
    // A ring not yet full has not wrapped, so its oldest row is still at index 0.
    return static_cast<size_t>(ref - 1);
}

// Reduces a value to what the row itself can keep, and puts it in others_ when the row cannot. The
// caller must pass how the row held its old value, since that decides whether an others_ entry is
// reused, cleared or left alone.
StudyValueCache::Held StudyValueCache::hold(const platform::Variant& value, size_t index, Held before) {
    Held held{0, KindOther};
    switch (value.VarType()) {
    case platform::vbDouble:
        // A growing cache's row cannot tell a double with a boxed value's bits from that value.
        if (cyclicSize_ == 0 && isBoxed(std::bit_cast<uint64_t>(platform::CDbl(value)))) break;
        held = Held{platform::CDbl(value), KindDouble};
        break;
    case platform::vbEmpty:
        held = Held{0, KindEmpty};
        break;
    case platform::vbLong:
        held = Held{static_cast<double>(platform::CLng(value)), KindLong};
        break;
    case platform::vbBoolean:
        held = Held{platform::CBool(value) ? 1.0 : 0.0, KindBoolean};
        break;
    default:
        break;
    }
    if (cyclicSize_ > 0) {
        // A ring keeps other values at the row's own position, so that overwriting a row lets its value go.
        if (held.kind == KindOther) {
            // Sized at the first such value, so a ring of plain numbers never pays for it.
            if (others_.empty()) others_.resize(static_cast<size_t>(cyclicSize_));
            // Stays false until initialise runs again: the plain path overwrites a row without
            // looking at others_ and would leave an old value held there.
            plainRing_ = false;
            others_[index] = value;
        } else if (before.kind == KindOther) {
            others_[index] = platform::Variant();
        }
        return held;
    }
    // In a growing cache the old number is the entry's position in others_. The entry is reused
    // for another such value, or emptied for a plain one. It is never erased, because that would
    // shift the positions other rows have stored.
    if (before.kind == KindOther) {
        auto& slot = others_[static_cast<size_t>(before.number)];
        if (held.kind != KindOther) {
            slot = platform::Variant();
            return held;
        }
        slot = value;
        return before;
    }
    if (held.kind == KindOther) {
        held.number = static_cast<double>(others_.size());
        others_.push_back(value);
    }
    return held;
}

// The reverse of hold. A Long passes through a double without loss, since a double holds every
// 32-bit integer exactly. The index matters only to a ring, whose others_ runs parallel to its
// rows.
platform::Variant StudyValueCache::heldValue(Held held, size_t index) const {
    switch (held.kind) {
    case KindDouble:
        return platform::Variant(held.number);
    case KindEmpty:
        return platform::Variant();
    case KindLong:
        return platform::Variant(static_cast<int32_t>(held.number));
    case KindBoolean:
        return platform::Variant(held.number != 0);
    default:
        return others_[cyclicSize_ > 0 ? index : static_cast<size_t>(held.number)];
    }
}

namespace {
// A block of huge-page size on a huge-page boundary, advised to be backed by huge pages.
void* mapHugeBlock(size_t bytes) {
    // Twice the size is mapped because any such range contains one aligned block of the wanted
    // size; the excess on both sides is given back.
    void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    // The mask rounds up to the next multiple of bytes, which must be a power of two. With 2 MiB
    // blocks and a start 0x1000 past a boundary, lead is 0x1FF000 and tail 0x1000.
    const size_t lead = ((start + bytes - 1) & ~(bytes - 1)) - start;
    char* const aligned = static_cast<char*>(mapped) + lead;
    if (lead > 0) munmap(mapped, lead);
    const size_t tail = bytes - lead;
    if (tail > 0) munmap(aligned + bytes, tail);
    // Advice only: without huge pages the block fills a page at a time, as a small one does.
    madvise(aligned, bytes, MADV_HUGEPAGE);
    return aligned;
}
} // namespace

void StudyValueCache::FreeBlock::operator()(void* block) const noexcept {
    // The flag records which allocator made the block, as neither can release the other's memory.
    if (mapped)
        munmap(block, kBlockBytes);
    else
        std::free(block);
}

// Hands out the next piece of the newest block, getting a new block when too little is left. A
// chunk is 16 bytes * 1024 rows = 16 KiB, so the first 64 chunks, 65536 rows, are allocated
// singly; after that each 2 MiB block yields exactly 128 chunks.
void* StudyValueCache::cutChunk(Spare& spare, size_t bytes) {
    if (spare.bytes < bytes) {
        const bool large = spare.chunksCut >= kSmallChunks;
        std::unique_ptr<void, FreeBlock> owned(large ? mapHugeBlock(kBlockBytes) : std::malloc(bytes),
                                               FreeBlock{large});
        if (!owned) throw std::bad_alloc();
        char* const block = static_cast<char*>(owned.get());
        blocks_.push_back(std::move(owned));
        spare.next = block;
        spare.bytes = large ? kBlockBytes : bytes;
    }
    void* chunk = spare.next;
    spare.next += bytes;
    spare.bytes -= bytes;
    ++spare.chunksCut;
    return chunk;
}

void StudyValueCache::addChunk() {
    // Both vectors get their room first, so neither push_back reallocates once a chunk has been
    // cut. Doubling keeps the cost of growth spread over many chunks.
    if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 16);
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() * 2 + 16);
    // Rows are plain bytes: the block's storage holds them as it is.
    chunks_.push_back(static_cast<Row*>(cutChunk(rowSpare_, kChunkBytes)));
}

// Unpacks a value word: the mark in the top 16 bits, the kind in the next 16, the payload in the
// low 32. A Long of -1 is stored as 0xFFFE0002FFFFFFFF, and casting its payload to int32_t
// restores the sign.
StudyValueCache::Held StudyValueCache::heldOf(uint64_t valueWord) const noexcept {
    if (!isBoxed(valueWord)) return Held{std::bit_cast<double>(valueWord), KindDouble};
    const auto kind = static_cast<uint32_t>(valueWord >> 32) & 0xFFFF;
    const auto payload = static_cast<uint32_t>(valueWord);
    switch (kind) {
    case KindLong:
        return Held{static_cast<double>(static_cast<int32_t>(payload)), KindLong};
    case KindBoolean:
        return Held{payload != 0 ? 1.0 : 0.0, KindBoolean};
    case KindOther:
        return Held{static_cast<double>(payload), KindOther};
    default:
        return Held{0, KindEmpty};
    }
}

// The reverse of heldOf. A KindDouble must not have the bits of a boxed value, which hold ensures
// by putting such a double aside.
uint64_t StudyValueCache::wordOf(Held held) noexcept {
    switch (held.kind) {
    case KindDouble:
        return std::bit_cast<uint64_t>(held.number);
    case KindLong:
        // Cast through int32_t first, because converting a negative double straight to an unsigned
        // type is undefined.
        return boxed(KindLong, static_cast<uint32_t>(static_cast<int32_t>(held.number)));
    case KindBoolean:
        return boxed(KindBoolean, held.number != 0 ? 1 : 0);
    case KindOther:
        return boxed(KindOther, static_cast<uint32_t>(held.number));
    default:
        return boxed(KindEmpty, 0);
    }
}

// Finds the run by trying the newest, then the last one found, then a binary search. There must be
// at least one run, and the first must begin at row 0, so the search never lands before it. With
// runs beginning at 0, 3 and 7, index 5 finds the run at 7 and steps back to the one at 3.
size_t StudyValueCache::runOf(size_t index) const noexcept {
    const size_t newest = runs_.size() - 1;
    if (runs_[newest].firstRow <= index) return newest;
    // lastRun_ is only a hint, checked against the run's bounds before it is used.
    if (lastRun_ < newest && runs_[lastRun_].firstRow <= index && index < runs_[lastRun_ + 1].firstRow) return lastRun_;
    const auto it =
        std::upper_bound(runs_.begin(), runs_.end(), index, [](size_t i, const Run& run) { return i < run.firstRow; });
    lastRun_ = static_cast<size_t>(it - runs_.begin()) - 1;
    return lastRun_;
}

uint64_t StudyValueCache::timeWordForNewRow(uint32_t index, int32_t barNumber, platform::Date timestamp,
                                            platform::Date barStartTime) {
    uint64_t timeWord = 0;
    if (!runs_.empty()) {
        Run& newest = runs_.back();
        if (encodeIn(newest, index, barNumber, timestamp, barStartTime, timeWord)) return timeWord;
        // A run of one row followed by the next bar becomes a stepping run, when its row fits one.
        const uint64_t start = std::bit_cast<uint64_t>(barStartTime.days);
        // A start equal to the base would give a step of 0, which marks the shared form.
        if (newest.step == 0 && index - newest.firstRow == 1 && int64_t{barNumber} == int64_t{newest.barNumber} + 1 &&
            start != newest.base) {
            Run stepping{newest.firstRow, newest.barNumber, newest.base, start - newest.base};
            Row& first = row(newest.firstRow);
            uint64_t firstWord = 0;
            const platform::Date firstTime = std::bit_cast<double>(first.timeWord);
            // Both rows are encoded before anything is changed, so a misfit in either leaves the
            // run and its first row as they were. A timestamp left at 0 beside a real start time
            // is such a misfit: the difference of their bits is too wide.
            if (encodeIn(stepping, newest.firstRow, newest.barNumber, firstTime, std::bit_cast<double>(newest.base),
                         firstWord) &&
                encodeIn(stepping, index, barNumber, timestamp, barStartTime, timeWord)) {
                newest = stepping;
                first.timeWord = firstWord;
                return timeWord;
            }
        }
    }
    if (runs_.size() == runs_.capacity()) runs_.reserve(runs_.size() * 2 + 16);
    // A new run begins in the shared form, where the time word is simply the timestamp's bits.
    runs_.push_back(Run{index, barNumber, std::bit_cast<uint64_t>(barStartTime.days), 0});
    return std::bit_cast<uint64_t>(timestamp.days);
}

void StudyValueCache::setBarData(size_t index, int32_t barNumber, platform::Date timestamp,
                                 platform::Date barStartTime) {
    const size_t at = runOf(index);
    const auto i = static_cast<uint32_t>(index);
    uint64_t timeWord = 0;
    if (encodeIn(runs_[at], i, barNumber, timestamp, barStartTime, timeWord)) {
        row(index).timeWord = timeWord;
        return;
    }
    // The row takes a run of its own; the rows after it keep theirs, begun again after it (a stepping run
    // begun k + 1 rows on gives each of them the same time word).
    const Run run = runs_[at];
    // One past the run's last row; the newest run ends at the count.
    const uint32_t end = at + 1 < runs_.size() ? runs_[at + 1].firstRow : static_cast<uint32_t>(count_);
    const Run own{i, barNumber, std::bit_cast<uint64_t>(barStartTime.days), 0};
    size_t next = at + 1;
    // A row that opens its run replaces that run's entry. Otherwise the old entry stays for the
    // rows before it, now ended by the inserted one.
    if (run.firstRow == i) {
        runs_[at] = own;
    } else {
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(next), own);
        ++next;
    }
    // Skipped when the row was the run's last. For example, changing row 6 of a stepping run over
    // rows 4 to 9 leaves 4 and 5 in the old run, gives 6 its own, and begins another at 7 with k =
    // 3: bar number plus 3, base plus 3 steps. Rows 7 to 9 need no rewriting.
    if (i + 1 < end) {
        const uint32_t k = i + 1 - run.firstRow;
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(next),
                     run.step == 0 ? Run{i + 1, run.barNumber, run.base, 0}
                                   : Run{i + 1, static_cast<int32_t>(int64_t{run.barNumber} + k),
                                         run.base + uint64_t{k} * run.step, run.step});
    }
    lastRun_ = 0;
    row(index).timeWord = std::bit_cast<uint64_t>(timestamp.days);
}

// Points the inline path at the slot after the newest row. After row 0 there is room for 1023
// more; after row 1023 the next slot would open a chunk, so the room is 0 and the next add comes
// out of line to make one.
void StudyValueCache::syncInPlace() noexcept {
    const auto next = static_cast<size_t>(currentIndex_ + 1);
    const size_t inChunk = next & (kChunkRows - 1);
    rowRoom_ = currentIndex_ >= 0 && inChunk != 0 ? static_cast<uint32_t>(kChunkRows - inChunk) : 0;
    nextRow_ = rowRoom_ != 0 ? &row(next) : nullptr;
}

void StudyValueCache::addOtherValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                                    platform::Date barStartTime) {
    addAnyValue(value, barNumber, timestamp, barStartTime);
}

void StudyValueCache::addAnyValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                                  platform::Date barStartTime) {
    if (cyclicSize_ > 0) {
        if (count_ < cyclicSize_) {
            ++currentIndex_;
            ++count_;
        } else {
            // A full ring wraps from its last row to 0 and overwrites the oldest, with the count
            // unchanged.
            currentIndex_ = currentIndex_ + 1 == cyclicSize_ ? 0 : currentIndex_ + 1;
        }
        const auto index = static_cast<size_t>(currentIndex_);
        RingRow& r = ring_[index];
        // Until a value of another kind has been held, no row needs letting go of.
        const Held held = hold(value, index, others_.empty() ? Held{0, KindEmpty} : Held{r.number, r.kind});
        r = RingRow{held.number, timestamp, barStartTime, barNumber, held.kind};
        return;
    }
    const auto index = static_cast<size_t>(currentIndex_ + 1);
    if (index >= (size_t{1} << 31))
        platform::raiseRuntimeError(platform::vberr::Overflow, "Indicore25.StudyValueCache::addValue");
    // True when the index is the first of a chunk not yet made, such as 1024 with one chunk
    // present. The chunk must exist before row(index) is used.
    if ((index >> kChunkShift) == chunks_.size()) addChunk();
    const Held held = hold(value, index, Held{0, KindEmpty});
    const uint64_t timeWord = timeWordForNewRow(static_cast<uint32_t>(index), barNumber, timestamp, barStartTime);
    row(index) = Row{wordOf(held), timeWord};
    // Counted only once the row is written, so an exception in a step above leaves the history as
    // readers saw it.
    ++currentIndex_;
    ++count_;
    syncInPlace();
}

StudyValue StudyValueCache::getStudyValue(int32_t ref) const {
    const size_t index = refToIndex(ref);
    if (cyclicSize_ > 0) {
        const RingRow& r = ring_[index];
        return StudyValue{heldValue(Held{r.number, r.kind}, index), r.barNumber, r.timestamp, r.barStartTime};
    }
    // The value comes from the row alone, while the bar data also needs the row's run.
    const BarData bar = barData(index);
    return StudyValue{heldValue(heldOf(row(index).valueWord), index), bar.barNumber, bar.timestamp, bar.barStartTime};
}

platform::Variant StudyValueCache::getValue(int32_t ref) const {
    const size_t index = refToIndex(ref);
    if (cyclicSize_ > 0) return heldValue(Held{ring_[index].number, ring_[index].kind}, index);
    // No run is looked up here, so this costs less than getStudyValue when only the value is
    // wanted.
    return heldValue(heldOf(row(index).valueWord), index);
}

void StudyValueCache::updateAnyValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                                     platform::Date barStartTime, int32_t ref) {
    const size_t index = refToIndex(ref);
    if (cyclicSize_ > 0) {
        RingRow& r = ring_[index];
        // The old kind and number let hold release or reuse what the row kept in others_.
        const Held held = hold(value, index, Held{r.number, r.kind});
        r.number = held.number;
        r.kind = held.kind;
        if (barNumber > 0) r.barNumber = barNumber;
        if (timestamp > 0) r.timestamp = timestamp;
        if (barStartTime > 0) r.barStartTime = barStartTime;
        return;
    }
    Row& r = row(index);
    r.valueWord = wordOf(hold(value, index, heldOf(r.valueWord)));
    // With nothing above 0 given, the time word and the runs stay untouched.
    if (barNumber > 0 || timestamp > 0 || barStartTime > 0) {
        const BarData bar = barData(index);
        // Parts not given are filled from the row's present data, because setBarData encodes all
        // three together. Passing only a timestamp thus keeps the bar number and start time.
        setBarData(index, barNumber > 0 ? barNumber : bar.barNumber, timestamp > 0 ? timestamp : bar.timestamp,
                   barStartTime > 0 ? barStartTime : bar.barStartTime);
    }
}

std::shared_ptr<tasks::TaskCompletion> StudyValueCache::replayValues(const std::shared_ptr<platform::Object>& target,
                                                                     const std::shared_ptr<Study>& sourceStudy,
                                                                     int32_t numberOfValuesToReplay,
                                                                     TaskDiscriminators discriminator,
                                                                     const std::string& taskName,
                                                                     const platform::Variant& taskData) {
    // Zero is accepted; ReplayAll is the one other value let through besides positive counts.
    if (numberOfValuesToReplay < 0 && numberOfValuesToReplay != ReplayAll)
        throw platform::Error(platform::errors::InvalidArgument, "Indicore.StudyValueCache:replayValues",
                              "numberOfValuesToReplay must be >=0 or set to ReplayNumbers.ReplayAll");
    // shared_from_this needs the cache to be owned by a shared_ptr already, as
    // CreateStudyValueCache arranges.
    auto task = CreateCacheReplayTask(shared_from_this(), target, sourceStudy, numberOfValuesToReplay, discriminator);
    // A caller that gives no name gets a generated one.
    const std::string name = taskName.empty() ? velmora::generateGUIDString() : taskName;
    return tasks::startTask(task, tasks::PriorityNormal, name, taskData);
}

} // namespace indicore
