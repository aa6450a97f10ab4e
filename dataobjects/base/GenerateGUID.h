// The identifiers of the listener lists' registration keys: a new GUID as 36 upper-case hexadecimal
// characters in 8-4-4-4-12 groups, without braces, from the system's GUID source. When no GUID can be made,
// raises 0x80040200 "Can't create GUID". Callable from any thread. Not installed.
#pragma once
#include <string>

namespace fundara {

std::string gGenerateGUID();

// Where gGenerateGUID takes its GUIDs from; an empty text means none could be made. Returns the source
// in place before; nullptr restores the system's. For tests of the failure.
using GuidSource = std::string (*)();
GuidSource setGuidSource(GuidSource source);

} // namespace fundara
