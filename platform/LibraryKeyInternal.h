// The toolkit's own code makes its library keys here; the header is not installed, so a client of the
// installed toolkit has no way to call a library-only member.
#pragma once
#include "platform/Passkey.h"

namespace platform {

class LibraryKeyMaker {
public:
    static constexpr LibraryKey make() { return {}; }
};

inline constexpr LibraryKey libraryKey = LibraryKeyMaker::make();

} // namespace platform
