// library-only: a text most objects of a kind leave empty, such as an order's settling firm or a plex's
// stop reason. An empty one holds a null pointer (8 bytes where a string takes 32); a set one holds its
// string apart. Copies are deep.
#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class RareText {
public:
    RareText() = default;
    RareText(const RareText& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    RareText& operator=(const RareText& other) {
        if (this != &other) assign(other.str());
        return *this;
    }
    RareText& operator=(const std::string& value) {
        assign(value);
        return *this;
    }
    const std::string& str() const {
        static const std::string none;
        return text_ ? *text_ : none;
    }
    void assign(const std::string& value) {
        if (value.empty())
            text_.reset();
        else if (text_)
            *text_ = value;
        else
            text_ = std::make_unique<std::string>(value);
    }
    friend bool operator==(const RareText& a, const RareText& b) { return a.str() == b.str(); }

private:
    std::unique_ptr<std::string> text_;
};

// library-only: a few texts most objects of a kind leave all empty, such as a plex's description and
// reasons: one pointer for all of them until one is set. Copies are deep.
template <size_t N> class RareTexts {
public:
    RareTexts() = default;
    RareTexts(const RareTexts& other) : texts_(other.texts_ ? std::make_unique<Texts>(*other.texts_) : nullptr) {}
    RareTexts& operator=(const RareTexts& other) {
        if (this != &other) texts_ = other.texts_ ? std::make_unique<Texts>(*other.texts_) : nullptr;
        return *this;
    }
    const std::string& get(size_t i) const {
        static const std::string none;
        return texts_ ? (*texts_)[i] : none;
    }
    void set(size_t i, const std::string& value) {
        if (!texts_) {
            if (value.empty()) return;
            texts_ = std::make_unique<Texts>();
        }
        (*texts_)[i] = value;
    }

private:
    using Texts = std::array<std::string, N>;
    std::unique_ptr<Texts> texts_;
};

} // namespace platform
