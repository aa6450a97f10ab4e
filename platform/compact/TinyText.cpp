#include "platform/compact/TinyText.h"

namespace platform {

// Out of line: a text too long to be kept inside is seldom given, and an assignment inlined where an
// order takes its broker id stays small.
void TinyText::keepApart(std::string_view value) {
    word_.emplace(value);
}

} // namespace platform
