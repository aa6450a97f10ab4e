// A price's text, made when it is first read. A ticker sets one for every quote, and most quotes are never
// shown: writing the digits of each (a tenth of a replay's time) for nobody is what this saves. It reads as
// the std::string it stands for: the same characters as writeFixed(price, decimals) gives, written on the
// first read into its own storage (no allocation for a price's length), or a text given whole.
//
// Reading a pending text writes it, so an object is read on one thread at a time, as the quotes it
// carries are.
#pragma once
#include "platform/DecimalText.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class PriceText {
public:
    PriceText() = default;
    PriceText(std::string text) : text_(std::move(text)) {} // NOLINT: stands for the string
    PriceText(const char* text) : text_(text) {}            // NOLINT
    PriceText(const PriceText& other) { copyFrom(other); }
    PriceText& operator=(const PriceText& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }
    PriceText(PriceText&&) noexcept = default;
    PriceText& operator=(PriceText&&) noexcept = default;
    PriceText& operator=(std::string text) {
        text_ = std::move(text);
        decimals_ = -1;
        return *this;
    }

    // The text of the price with that many decimals (0 or more), written when first read.
    void setFixed(double price, int32_t decimals) {
        price_ = price;
        decimals_ = decimals;
    }

    const std::string& str() const {
        if (decimals_ >= 0) make();
        return text_;
    }
    operator const std::string&() const { return str(); } // NOLINT: reads as the string
    const char* c_str() const { return str().c_str(); }
    size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }

    friend bool operator==(const PriceText& a, const PriceText& b) { return a.str() == b.str(); }
    friend bool operator==(const PriceText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const PriceText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(std::string a, const PriceText& b) { return std::move(a) += b.str(); }
    friend std::string operator+(const char* a, const PriceText& b) { return std::string(a) += b.str(); }
    friend std::string operator+(const PriceText& a, std::string_view b) {
        std::string s = a.str();
        return s.append(b);
    }
    friend std::string operator+(const PriceText& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& os, const PriceText& t) { return os << t.str(); }

private:
    void make() const {
        char buf[maxFixedText];
        text_.assign(buf, writeFixed(buf, price_, decimals_));
        decimals_ = -1;
    }
    void copyFrom(const PriceText& other) {
        price_ = other.price_;
        decimals_ = other.decimals_;
        if (decimals_ < 0) text_ = other.text_; // a pending text is written from the price, not copied
    }

    mutable std::string text_;
    double price_ = 0;
    mutable int32_t decimals_ = -1; // 0 or more: text_ is not yet written for price_
};

} // namespace platform
