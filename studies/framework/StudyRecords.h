// The records and enumerations that the study framework's contracts share: the value event that flows
// from a study to its dependants and listeners, a cached value, the descriptor of a raw input, the
// entries of the study list and of the thread's study table, and the numbers of a replay request.
// Records are plain values; the objects they refer to are held by counted references.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "studies/framework/Inlining.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace periodix {
class SessionBuilder;
}

namespace indicore {

class Study;
class InputStudy;
class StudyManager;

namespace detail {
inline uint64_t loadWord(const char* p) noexcept {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
// The first n bytes of a word, for n up to 8.
inline constexpr uint64_t kFirstBytes[9] = {
    0, 0xff, 0xffff, 0xffffff, 0xffffffff, 0xffffffffff, 0xffffffffffff, 0xffffffffffffff, 0xffffffffffffffff};
// Every string keeps at least 16 bytes at data() (its inline buffer, or a heap block of more than 15),
// so the first word of a short name can be read whole and the bytes past its end masked off.
static_assert(sizeof(std::string) == 32, "a string with a 16-byte inline buffer");
inline uint64_t firstWord(const std::string& s) noexcept {
    return loadWord(s.data()) & kFirstBytes[s.size() < 8 ? s.size() : 8];
}
} // namespace detail

// Exact comparison of two value names, inline: the names are short and compared several times per
// value, so they are compared a word at a time (overlapping words cover a length between two sizes).
inline bool sameName(const std::string& a, const std::string& b) noexcept {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n <= 8) return ((detail::loadWord(x) ^ detail::loadWord(y)) & detail::kFirstBytes[n]) == 0;
    for (size_t i = 0; i + 8 <= n; i += 8)
        if (detail::loadWord(x + i) != detail::loadWord(y + i)) return false;
    return detail::loadWord(x + n - 8) == detail::loadWord(y + n - 8);
}

// library-only: a name that a reused record is checked against before every value (a receiver may have
// renamed the record): its length and first word are kept, so that a short name is checked without
// reading it again. It refers to the name, which must outlive it unchanged.
class KnownName {
public:
    KnownName() = default;
    explicit KnownName(const std::string& name) noexcept
        : name_(&name), size_(name.size()), mask_(name.size() <= 8 ? detail::kFirstBytes[name.size()] : 0),
          word_(name.size() <= 8 ? detail::firstWord(name) : 1) {}
    const std::string& name() const noexcept { return *name_; }
    // Whether s is the name. (A longer name has no mask and a word that no masked word equals.)
    bool isIn(const std::string& s) const noexcept {
        return s.size() == size_ &&
               ((detail::loadWord(s.data()) & mask_) == word_ || (size_ > 8 && sameName(s, *name_)));
    }

private:
    const std::string* name_ = nullptr;
    size_t size_ = 0;
    uint64_t mask_ = 0;
    uint64_t word_ = 0;
};

// library-only: which of a publisher's outputs have a receiver, by position, asked on every value: the
// first 64 are bits of one word.
class TakenOutputs {
public:
    void reset(size_t count) {
        low_ = 0;
        high_.assign(count > 64 ? count - 64 : 0, 0);
        size_ = count;
    }
    void set(size_t output) {
        if (output < 64)
            low_ |= uint64_t{1} << output;
        else
            high_[output - 64] = 1;
    }
    bool test(int32_t output) const noexcept {
        const auto i = static_cast<uint32_t>(output); // a negative one is beyond them all
        if (i < 64) [[likely]]
            return ((low_ >> i) & 1) != 0;
        return i - 64 < high_.size() && high_[i - 64] != 0;
    }
    size_t size() const noexcept { return size_; }

private:
    uint64_t low_ = 0;
    std::vector<char> high_;
    size_t size_ = 0;
};

// The name that stands for a study's default value (the value definition marked isDefault).
inline constexpr const char* DefaultValueName = "$DEFAULT";

enum ReplayNumbers : int32_t { ReplayAll = -1, ReplayAsRequired = -2 };

// What a finished replay task attaches.
enum TaskDiscriminators : int32_t { TaskAddStudy = 0, TaskAddStudyValueListener = 1 };

enum StudyInputTypes : int32_t {
    InputTypeNone = 0,
    InputTypeInteger = 1,
    InputTypeReal = 2,
    InputTypeString = 3,
    InputTypeDate = 4,
    InputTypeBoolean = 5,
};

enum StudyParameterTypes : int32_t {
    ParameterTypeNone = 0,
    ParameterTypeInteger = 1,
    ParameterTypeReal = 2,
    ParameterTypeString = 3,
    ParameterTypeDate = 4,
    ParameterTypeBoolean = 5,
};

enum StudyValueTypes : int32_t {
    ValueTypeNone = 0,
    ValueTypeInteger = 1,
    ValueTypeReal = 2,
    ValueTypeString = 3,
    ValueTypeDate = 4,
    ValueTypeBoolean = 5,
};

enum StudyValueModes : int32_t { ValueModeNone = 0, ValueModeLine = 1, ValueModeBar = 2, ValueModeText = 3 };

enum StudyDefaultRegions : int32_t { DefaultRegionNone = 0, DefaultRegionCustom = 1 };

// The publisher named by a value event. It refers to the publisher without keeping it alive, so that a
// study can set its outgoing record up once and keep it; the publisher outlives every delivery of its
// values. A receiver that keeps the source takes a counted reference: converted to a shared_ptr (or by
// lock) it holds the publisher, or nothing once the publisher is gone.
class EventSource {
public:
    EventSource() = default;
    EventSource(std::nullptr_t) {}
    template <class T>
    requires std::is_convertible_v<T*, platform::Object*> EventSource(const std::shared_ptr<T>& object)
        : object_(object.get()), weak_(object) {}
    EventSource(const EventSource& other) : object_(other.object_), weak_(other.weak()) {}
    EventSource& operator=(const EventSource& other) {
        if (this != &other) {
            object_ = other.object_;
            weak_ = other.weak();
            lender_ = nullptr;
        }
        return *this;
    }
    // library-only: names the same publisher as other, which must outlive this source's use (a working
    // copy of a record inside one delivery), without counting a reference.
    void borrow(platform::LibraryKey, const EventSource& other) noexcept {
        object_ = other.object_;
        lender_ = !object_ ? nullptr : other.lender_ ? other.lender_ : &other;
        weak_.reset();
    }

    platform::Object* get() const noexcept { return object_; }
    platform::Object* operator->() const noexcept { return object_; }
    platform::Object& operator*() const noexcept { return *object_; }
    // An empty source neither holds nor borrows anything.
    explicit operator bool() const noexcept { return object_ != nullptr; }
    std::shared_ptr<platform::Object> lock() const { return object_ ? weak().lock() : nullptr; }
    operator std::shared_ptr<platform::Object>() const { return lock(); }
    void reset() noexcept {
        object_ = nullptr;
        lender_ = nullptr;
        weak_.reset();
    }

    friend bool operator==(const EventSource& a, const EventSource& b) noexcept { return a.object_ == b.object_; }
    friend bool operator==(const EventSource& a, std::nullptr_t) noexcept { return a.object_ == nullptr; }
    template <class T> friend bool operator==(const EventSource& a, const std::shared_ptr<T>& b) noexcept {
        return a.object_ == static_cast<const platform::Object*>(b.get());
    }

private:
    const std::weak_ptr<platform::Object>& weak() const noexcept { return lender_ ? lender_->weak_ : weak_; }

    platform::Object* object_ = nullptr;
    std::weak_ptr<platform::Object> weak_;
    const EventSource* lender_ = nullptr;
};

// One published value. Passed by reference along a chain of receivers, which may change it.
struct StudyValueEvent {
    EventSource source; // the publishing study; empty for raw input values
    platform::Variant value;
    std::string valueName;
    platform::Date timestamp = 0;
    int32_t barNumber = 0;
    platform::Date barStartTime = 0;
};

// Lets go of what the record's value holds (text, an object, an array), leaving plain numbers in place:
// a reused record must keep nothing alive between values.
INDICORE_INLINING(always) inline void releaseValue(StudyValueEvent& ev) {
    // Text, an object or an array: every kind above a Date but the Boolean.
    const platform::VbVarType kind = ev.value.VarType();
    if (kind > platform::vbDate && kind != platform::vbBoolean) ev.value = platform::Variant();
}

// One cached value; an empty value means there is none at that position.
struct StudyValue {
    platform::Variant value;
    int32_t barNumber = 0;
    platform::Date timestamp = 0;
    platform::Date barStartTime = 0;
};

struct InputDescriptor {
    std::shared_ptr<Study> source; // the input study the input feeds
    std::string inputName;
    std::string description;
    StudyInputTypes inputType = InputTypeNone;
    bool isDefault = false;
    double tickSize = 0;
};

struct StudyListEntry {
    std::string name;
    std::string StudyLibrary; // the name of the library that offers the study
};

// A row of the thread's study table: a source (only Study, studyName and studyID set) or a study.
struct StudyTableEntry {
    std::shared_ptr<StudyManager> studyMgr;
    std::shared_ptr<InputStudy> inpStudy;
    std::shared_ptr<periodix::SessionBuilder> sessionBldr;
    std::shared_ptr<indicore::Study> Study;
    std::string studyName;
    std::string libName;
    std::string studyID;
    std::string underlyingStudyID;
    std::vector<std::string> inputValueNames;
    int32_t numberOfCachedValues = 0;
    bool studyStarted = false;
};

// Published for clients; nothing in the framework takes or returns it.
struct studyEntry {
    std::shared_ptr<indicore::Study> Study;
    std::string studyName;
    std::string libName;
    std::string studyID;
    std::string underlyingStudyID;
    std::vector<std::string> inputValueNames;
    int32_t numberOfCachedValues = 0;
    bool studyStarted = false;
};

} // namespace indicore
