// library-only: an execution's id as an execution keeps it. A session keeps every execution it sees, and
// the simulated exchange names each one with two eight-digit upper-case hex numbers and ".01.01"
// ("0000B3C7.02A1F3C0.01.01"): such an id is kept as its two numbers in the holder's own word, costing no
// heap block at all; any other text is kept as SharedChars. Either form reads back exactly the text given.
#pragma once
#include "api/orders/SharedText.h"
#include "platform/Text.h"
#include "velmora/NumberText.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

class ExecutionId final {
public:
    ExecutionId() { new (bytes_) SharedChars(); }
    explicit ExecutionId(std::string_view value) {
        if (const uint64_t packed = pack(value))
            std::memcpy(bytes_, &packed, sizeof packed);
        else
            new (bytes_) SharedChars(value);
    }
    ExecutionId(const ExecutionId& other) {
        if (other.packed())
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        else
            new (bytes_) SharedChars(other.chars());
    }
    ExecutionId(ExecutionId&& other) noexcept {
        if (other.packed())
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        else
            new (bytes_) SharedChars(std::move(other.chars()));
    }
    ExecutionId& operator=(ExecutionId other) noexcept {
        this->~ExecutionId();
        new (this) ExecutionId(std::move(other));
        return *this;
    }
    ~ExecutionId() {
        if (!packed()) chars().~SharedChars();
    }

    bool empty() const { return word() == 0; }
    // Whether both hold the text the same way: one block, or the same two numbers.
    bool sameAs(const ExecutionId& other) const noexcept { return word() == other.word(); }
    // Calls f with the text as a view, valid during the call.
    template <class F> decltype(auto) withText(F&& f) const {
        if (!packed()) return f(chars().view());
        const uint64_t w = word();
        char text[] = "00000000.00000000.01.01";
        velmora::writeHex(text, static_cast<uint32_t>(w >> 33), 8);
        velmora::writeHex(text + 9, static_cast<uint32_t>(w >> 1), 8);
        return f(std::string_view(text, Length));
    }
    std::string str() const {
        return withText([](std::string_view text) { return std::string(text); });
    }
    SharedChars shared() const { return packed() ? SharedChars(str()) : chars(); }

    // Tells whether an id's text equals the looked-for one without regard to ASCII letter case, as
    // platform::iequals does: an id held as numbers is compared as its numbers, without writing its text.
    class Probe {
    public:
        explicit Probe(std::string_view text) : text_(text), packed_(pack(text, true)) {}
        bool operator()(const ExecutionId& id) const {
            return id.packed() ? id.word() == packed_ : platform::iequals(id.chars().view(), text_);
        }

    private:
        std::string_view text_;
        uint64_t packed_; // the numbers the text reads as in upper case, or 0
    };

private:
    // The bytes hold a SharedChars (its block's pointer: even, or zero when empty) or, with the lowest bit
    // set, the two numbers above it, the first below 2^31 so that both fit.
    static constexpr std::string_view Suffix = ".01.01";
    static constexpr size_t Length = 23;
    uint64_t word() const noexcept {
        uint64_t w;
        std::memcpy(&w, bytes_, sizeof w);
        return w;
    }
    bool packed() const noexcept { return (word() & 1) != 0; }
    const SharedChars& chars() const { return *std::launder(reinterpret_cast<const SharedChars*>(bytes_)); }
    SharedChars& chars() { return *std::launder(reinterpret_cast<SharedChars*>(bytes_)); }
    // The packed word for such an id, or 0 for any other text; with anyCase, for the text in upper case.
    static uint64_t pack(std::string_view value, bool anyCase = false) {
        if (value.size() != Length || value[8] != '.' || value.substr(17) != Suffix) return 0;
        uint64_t first = 0, second = 0;
        if (!velmora::readHex(value.substr(0, 8), first, anyCase) ||
            !velmora::readHex(value.substr(9, 8), second, anyCase))
            return 0;
        if (first >= 0x80000000u) return 0;
        return (static_cast<uint64_t>(first) << 33) | (static_cast<uint64_t>(second) << 1) | 1;
    }

    static_assert(sizeof(SharedChars) == sizeof(uint64_t) && alignof(SharedChars) <= alignof(uint64_t));
    alignas(SharedChars) unsigned char bytes_[sizeof(SharedChars)];
};

} // namespace korvane
