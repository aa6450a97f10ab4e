#include "dataobjects/utilities/cUtilities.h"

#include "platform/Error.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"

#include <charconv>
#include <cstddef>
#include <mutex>
#include <random>
#include <utility>

namespace doutilities {

namespace {

std::string source(std::string_view member) {
    return platform::errorSource("Utilities", "cUtilities", member);
}

// Hoare's quicksort with the middle element as pivot over positions Low..Hi of a sequence reached only
// through less(a, b) and swap(a, b). The pivot is read once, before the partitioning. The smaller part is
// sorted by recursion and the larger one by the loop, so that the depth stays logarithmic; the two parts
// are disjoint, so the order in which they are sorted does not change the result.
template <class Pivot, class PivotOf, class LessThanPivot, class PivotLessThan, class Swap>
void hoareSort(int32_t Low, int32_t Hi, PivotOf pivotOf, LessThanPivot lessThanPivot, PivotLessThan pivotLessThan,
               Swap swap) {
    while (Low < Hi) {
        const Pivot pivot = pivotOf(Low + (Hi - Low) / 2);
        int32_t i = Low;
        int32_t j = Hi;
        while (i <= j) {
            while (lessThanPivot(i, pivot) && i < Hi)
                ++i;
            while (pivotLessThan(pivot, j) && j > Low)
                --j;
            if (i <= j) {
                swap(i, j);
                ++i;
                --j;
            }
        }
        if (j - Low < Hi - i) {
            if (Low < j) hoareSort<Pivot>(Low, j, pivotOf, lessThanPivot, pivotLessThan, swap);
            Low = i;
        } else {
            if (i < Hi) hoareSort<Pivot>(i, Hi, pivotOf, lessThanPivot, pivotLessThan, swap);
            Hi = j;
        }
    }
}

void checkRange(size_t size, int32_t Low, int32_t Hi, std::string_view member) {
    if (Low < 0 || Hi < 0 || static_cast<size_t>(Low) >= size || static_cast<size_t>(Hi) >= size)
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, source(member));
}

struct SinkHolder {
    std::mutex mutex;
    MessageSink sink;
};

SinkHolder& sinkHolder() {
    static SinkHolder holder;
    return holder;
}

} // namespace

platform::Date getTimestamp() {
    return platform::currentTime();
}

std::string normaliseSingleQuotes(std::string_view sIn) {
    std::string out;
    out.reserve(sIn.size() + 8);
    int32_t position = 0; // of the current character, counted in code points from 1
    for (const char c : sIn) {
        // A UTF-8 continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++position;
        if (c == '\'') {
            // The next scan would start at position + 1, beyond the 16-bit positions of the contract.
            if (position >= INT16_MAX)
                platform::raiseRuntimeError(platform::vberr::Overflow, source("normaliseSingleQuotes"));
            out += "''";
        } else {
            out += c;
        }
    }
    return out;
}

MessageSink setMessageSink(MessageSink sink) {
    SinkHolder& holder = sinkHolder();
    std::lock_guard lock(holder.mutex);
    std::swap(holder.sink, sink);
    return sink;
}

void errorShow() {
    const platform::LastError& last = platform::lastError();
    const std::string text = "Error " + std::to_string(last.number) + ": " + last.description;
    MessageSink sink;
    {
        SinkHolder& holder = sinkHolder();
        std::lock_guard lock(holder.mutex);
        sink = holder.sink;
    }
    if (sink)
        sink(text);
    else
        platform::log(platform::LogLevel::Error, source("errorShow"), text);
}

int32_t generateID() {
    // Seeded once: a generator seeded from the clock at every call gives the same number to every call
    // within one tick of the clock.
    static std::mutex mutex;
    static std::mt19937 engine = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
        return std::mt19937(seed);
    }();
    static std::uniform_int_distribution<int32_t> range(1, 1999999999);
    std::lock_guard lock(mutex);
    return range(engine);
}

std::string generateTextID() {
    char digits[8];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), generateID(), 16);
    std::string text(digits, result.ptr);
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

platform::Variant Nz(const platform::Variant& value, const platform::Variant& newValue) {
    return value.isNull() ? newValue : value;
}

std::string getConnectionString() {
    return "Provider=MSDataShape.1;"
           "Persist Security Info=True;"
           "Data Source=localhost;"
           "User ID=\"\";"
           "Password=\"\";"
           "Integrated Security=SSPI;"
           "Initial Catalog=Trading;"
           "Data Provider=SQLOLEDB.1";
}

platform::Variant QuickSort(std::vector<int32_t>& index, const std::vector<std::shared_ptr<cSortEntry>>& data,
                            int32_t Low, int32_t Hi) {
    if (Low >= Hi) return {};
    // Every element the sort will read is checked first, so that a bad one leaves the index as it was.
    checkRange(index.size(), Low, Hi, "QuickSort");
    for (int32_t k = Low; k <= Hi; ++k) {
        const int32_t i = index[static_cast<size_t>(k)];
        if (i < 0 || static_cast<size_t>(i) >= data.size())
            platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, source("QuickSort"));
        if (!data[static_cast<size_t>(i)])
            platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("QuickSort"));
    }
    const auto keyAt = [&](int32_t k) -> const std::string& {
        return data[static_cast<size_t>(index[static_cast<size_t>(k)])]->key();
    };
    // The pivot is the entry itself, not its position: the swaps move positions under it.
    hoareSort<const cSortEntry*>(
        Low, Hi, [&](int32_t k) { return data[static_cast<size_t>(index[static_cast<size_t>(k)])].get(); },
        [&](int32_t k, const cSortEntry* pivot) { return keyAt(k) < pivot->key(); },
        [&](const cSortEntry* pivot, int32_t k) { return pivot->key() < keyAt(k); },
        [&](int32_t a, int32_t b) { std::swap(index[static_cast<size_t>(a)], index[static_cast<size_t>(b)]); });
    return {};
}

platform::Variant SortStringArray(std::vector<std::string>& data, int32_t Low, int32_t Hi) {
    if (Low >= Hi) return {};
    checkRange(data.size(), Low, Hi, "SortStringArray");
    // The pivot is a copy of the text: the swaps move the element it was taken from.
    hoareSort<std::string>(
        Low, Hi, [&](int32_t k) { return data[static_cast<size_t>(k)]; },
        [&](int32_t k, const std::string& pivot) { return data[static_cast<size_t>(k)] < pivot; },
        [&](const std::string& pivot, int32_t k) { return pivot < data[static_cast<size_t>(k)]; },
        [&](int32_t a, int32_t b) { std::swap(data[static_cast<size_t>(a)], data[static_cast<size_t>(b)]); });
    return {};
}

} // namespace doutilities
