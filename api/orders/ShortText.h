// library-only: a text that is nearly always short, such as the broker's id of an order: up to fifteen
// characters are kept inside, in sixteen bytes where a string takes thirty-two; a longer one is kept apart,
// in a string of its own. Copies are deep; the text reads back exactly as it was given.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvane {

class ShortText {
public:
    ShortText() = default;
    ShortText(const ShortText& other) { assign(other.view()); }
    ShortText& operator=(const ShortText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    ShortText& operator=(std::string_view value) {
        assign(value);
        return *this;
    }
    ~ShortText() { drop(); }

    std::string_view view() const {
        if (size_ == Apart) return *apart();
        return {inside_, size_};
    }
    std::string str() const { return std::string(view()); }
    bool empty() const { return size_ == 0; }
    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }

private:
    static constexpr uint8_t Inside = 15;
    static constexpr uint8_t Apart = 0xFF; // size_ when the text is in a string of its own

    std::string* apart() const {
        std::string* text = nullptr;
        std::memcpy(&text, inside_, sizeof text);
        return text;
    }
    void drop() noexcept {
        if (size_ == Apart) delete apart();
        size_ = 0;
    }
    void assign(std::string_view value) {
        if (value.size() <= Inside) {
            // Copied before the old text goes: the value may be a view of it.
            char copy[Inside] = {};
            if (!value.empty()) std::memcpy(copy, value.data(), value.size());
            drop();
            std::memcpy(inside_, copy, Inside);
            size_ = static_cast<uint8_t>(value.size());
            return;
        }
        auto* text = new std::string(value);
        drop();
        std::memcpy(inside_, &text, sizeof text);
        size_ = Apart;
    }

    char inside_[Inside] = {};
    uint8_t size_ = 0;
};

} // namespace korvane
