// Statement text for the database layer. Text reaches the layer only as a compile-time constant, so a
// value can never become part of a statement: every value is bound to a placeholder ($1, $2 ... on both
// backends).
//     conn->execute("SELECT ID FROM exchange WHERE Name = $1", {dbaccess::Value("NYSE")});
#pragma once
#include <string_view>

namespace dbaccess {

class Sql {
public:
    // consteval: a text built at run time does not compile.
    consteval Sql(const char* text) : text_(text) {} // NOLINT(google-explicit-constructor)
    constexpr std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

} // namespace dbaccess
