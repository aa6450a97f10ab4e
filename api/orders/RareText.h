// library-only: a text most objects of a kind leave empty, such as an order's settling firm or a plex's
// stop reason. An empty one holds a null pointer (8 bytes where a string takes 32); a set one holds its
// string apart. Copies are deep.
#pragma once
#include <memory>
#include <string>

namespace korvane {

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

} // namespace korvane
