// Keeps a constructor to its library while std::make_shared can still call it. A class whose objects
// only its factory may make gives its constructor a first parameter Passkey<TheClass>; only TheClass
// itself (and its friends, through a private static key()) can make one:
//
//     class Foo : public platform::Object {
//     public:
//         Foo(platform::Passkey<Foo>, int n);        // public for make_shared, unusable without a key
//     private:
//         static platform::Passkey<Foo> key() { return {}; }
//         friend std::shared_ptr<Foo> createFoo(int n);
//     };
//     std::shared_ptr<Foo> createFoo(int n) { return std::make_shared<Foo>(Foo::key(), n); }
#pragma once

namespace platform {

template <typename Owner> class Passkey {
    friend Owner;
    constexpr Passkey() = default;

public:
    constexpr Passkey(const Passkey&) = default;
};

// The key to the toolkit's library-only members: a member that the libraries call on one another's
// objects, and a client must not, takes a LibraryKey as its first parameter. Only code that includes
// platform/LibraryKeyInternal.h, which is not installed, can make one (platform::libraryKey).
class LibraryKeyMaker;
using LibraryKey = Passkey<LibraryKeyMaker>;

} // namespace platform
