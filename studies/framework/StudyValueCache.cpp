#include "studies/framework/StudyValueCache.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "runtime/TasksGlobals.h"
#include "studies/framework/CacheReplayTask.h"
#include "velmora/UtilityGlobals.h"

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
    segmentChunks_.clear();
    segmentCount_ = 0;
    blocks_.clear();
    rowSpare_ = Spare{};
    segmentSpare_ = Spare{};
    nextRow_ = nullptr;
    rowRoom_ = 0;
    newestSegment_ = nullptr;
    newestSegmentIndex_ = 0;
    nextSegment_ = nullptr;
    segmentRoom_ = 0;
    others_.clear();
    ring_.assign(static_cast<size_t>(cyclicSize_), RingRow{0, 0, 0, 0, KindEmpty});
    plainRing_ = cyclicSize_ > 0;
    valueName_ = valueName;
    currentIndex_ = -1;
    count_ = 0;
}

size_t StudyValueCache::refToIndex(int32_t ref) const {
    if (ref < 1 - count_ || ref > count_)
        throw platform::Error(platform::errors::InvalidArgument, "Indicore25.StudyValueCache::refToIndex",
                              std::to_string(ref) + " out of bounds");
    if (cyclicSize_ == 0) return static_cast<size_t>(ref <= 0 ? currentIndex_ + ref : ref - 1);
    if (ref <= 0) return static_cast<size_t>((cyclicSize_ + currentIndex_ + ref) % cyclicSize_);
    if (count_ >= cyclicSize_) return static_cast<size_t>((ref + currentIndex_) % cyclicSize_);
    return static_cast<size_t>(ref - 1);
}

StudyValueCache::Held StudyValueCache::hold(const platform::Variant& value, size_t index, Held before) {
    Held held{0, KindOther};
    switch (value.VarType()) {
    case platform::vbDouble:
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
            if (others_.empty()) others_.resize(static_cast<size_t>(cyclicSize_));
            plainRing_ = false;
            others_[index] = value;
        } else if (before.kind == KindOther) {
            others_[index] = platform::Variant();
        }
        return held;
    }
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
    void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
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
    if (mapped)
        munmap(block, kBlockBytes);
    else
        std::free(block);
}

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
    if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 16);
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() * 2 + 16);
    // Rows are plain bytes: the block's storage holds them as it is.
    chunks_.push_back(static_cast<Row*>(cutChunk(rowSpare_, kChunkBytes)));
}

uint32_t StudyValueCache::segmentFor(int32_t barNumber, platform::Date barStartTime, uint32_t near) {
    if (near < segmentCount_ && segmentAt(near).is(barNumber, barStartTime)) return near;
    if ((segmentCount_ & (kChunkRows - 1)) == 0) {
        // A row keeps its segment's position in 29 bits.
        if (segmentCount_ >= (uint32_t{1} << 29))
            platform::raiseRuntimeError(platform::vberr::Overflow, "Indicore25.StudyValueCache::addValue");
        if (segmentChunks_.size() == segmentChunks_.capacity()) segmentChunks_.reserve(segmentChunks_.size() * 2 + 16);
        if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() * 2 + 16);
        segmentChunks_.push_back(static_cast<Segment*>(cutChunk(segmentSpare_, kSegmentChunkBytes)));
    }
    const uint32_t segment = segmentCount_++;
    segmentAt(segment).set(barNumber, barStartTime);
    return segment;
}

void StudyValueCache::syncInPlace() noexcept {
    const auto next = static_cast<size_t>(currentIndex_ + 1);
    const size_t inChunk = next & (kChunkRows - 1);
    rowRoom_ = currentIndex_ >= 0 && inChunk != 0 ? static_cast<uint32_t>(kChunkRows - inChunk) : 0;
    nextRow_ = rowRoom_ != 0 ? &row(next) : nullptr;
    if (currentIndex_ >= 0) {
        newestSegmentIndex_ = row(static_cast<size_t>(currentIndex_)).segment();
        newestSegment_ = &segmentAt(newestSegmentIndex_);
    }
    const uint32_t segmentsInChunk = segmentCount_ & (kChunkRows - 1);
    segmentRoom_ = segmentsInChunk != 0 ? static_cast<uint32_t>(kChunkRows - segmentsInChunk) : 0;
    nextSegment_ = segmentRoom_ != 0 ? &segmentAt(segmentCount_) : nullptr;
}

void StudyValueCache::addAnyValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                                  platform::Date barStartTime) {
    if (cyclicSize_ > 0) {
        if (count_ < cyclicSize_) {
            ++currentIndex_;
            ++count_;
        } else {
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
    if ((index >> kChunkShift) == chunks_.size()) addChunk();
    const uint32_t near = currentIndex_ < 0 ? UINT32_MAX : row(static_cast<size_t>(currentIndex_)).segment();
    const Held held = hold(value, index, Held{0, KindEmpty});
    row(index).set(held.number, timestamp, segmentFor(barNumber, barStartTime, near), held.kind);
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
    const Row& r = row(index);
    const Segment& bar = segmentAt(r.segment());
    return StudyValue{heldValue(Held{r.number(), r.kind()}, index), bar.barNumber(), r.timestamp(), bar.barStartTime()};
}

platform::Variant StudyValueCache::getValue(int32_t ref) const {
    const size_t index = refToIndex(ref);
    if (cyclicSize_ > 0) return heldValue(Held{ring_[index].number, ring_[index].kind}, index);
    const Row& r = row(index);
    return heldValue(Held{r.number(), r.kind()}, index);
}

void StudyValueCache::updateValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                                  platform::Date barStartTime, int32_t ref) {
    const size_t index = refToIndex(ref);
    if (cyclicSize_ > 0) {
        RingRow& r = ring_[index];
        const Held held = hold(value, index, Held{r.number, r.kind});
        r.number = held.number;
        r.kind = held.kind;
        if (barNumber > 0) r.barNumber = barNumber;
        if (timestamp > 0) r.timestamp = timestamp;
        if (barStartTime > 0) r.barStartTime = barStartTime;
        return;
    }
    Row& r = row(index);
    const Held held = hold(value, index, Held{r.number(), r.kind()});
    uint32_t segment = r.segment();
    if (barNumber > 0 || barStartTime > 0) {
        const Segment bar = segmentAt(segment);
        segment = segmentFor(barNumber > 0 ? barNumber : bar.barNumber(),
                             barStartTime > 0 ? barStartTime : bar.barStartTime(), segment);
    }
    r.set(held.number, timestamp > 0 ? timestamp : r.timestamp(), segment, held.kind);
    syncInPlace();
}

std::shared_ptr<tasks::TaskCompletion> StudyValueCache::replayValues(const std::shared_ptr<platform::Object>& target,
                                                                     const std::shared_ptr<Study>& sourceStudy,
                                                                     int32_t numberOfValuesToReplay,
                                                                     TaskDiscriminators discriminator,
                                                                     const std::string& taskName,
                                                                     const platform::Variant& taskData) {
    if (numberOfValuesToReplay < 0 && numberOfValuesToReplay != ReplayAll)
        throw platform::Error(platform::errors::InvalidArgument, "Indicore.StudyValueCache:replayValues",
                              "numberOfValuesToReplay must be >=0 or set to ReplayNumbers.ReplayAll");
    auto task = CreateCacheReplayTask(shared_from_this(), target, sourceStudy, numberOfValuesToReplay, discriminator);
    const std::string name = taskName.empty() ? velmora::generateGUIDString() : taskName;
    return tasks::startTask(task, tasks::PriorityNormal, name, taskData);
}

} // namespace indicore
