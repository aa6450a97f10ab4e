// The five tick-file formats this provider reads (and the two it writes), their identifiers and the
// family and version numbers by which the readers and writers tell them apart. Identifiers compare
// exactly; the empty identifier names the default, Korvane V4.
#pragma once
#include "spinterfaces/TickfileFormatIds.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tapereel {

enum TickfileFamilies : int32_t {
    FamilyUnknown = 0,
    FamilyESignal = 1,
    FamilyKorvane = 2, // V3 and V4: lines tagged by letters
    FamilyOstinel = 3, // V1 and V2: lines tagged by numeric codes
};

enum TickfileVersions : int32_t {
    VersionUnknown = 0,
    VersionKorvaneV3 = 1,
    VersionKorvaneV4 = 2,
    VersionOstinelV1 = 3,
    VersionOstinelV2 = 4,
    VersionESignal = 5,
};

using korvanesp::formatIdAuthority;
using korvanesp::formatIdentifier;
const std::string& korvaneV4FormatId();
const std::string& korvaneV3FormatId();
const std::string& eSignalFormatId();
const std::string& ostinelV2FormatId();
const std::string& ostinelV1FormatId();

struct FormatNumbers {
    TickfileFamilies family = FamilyUnknown;
    TickfileVersions version = VersionUnknown;
};
// Family and version of an identifier; both 0 for one that is not in the table.
FormatNumbers formatNumbers(const std::string& formatId);
// The capability bits of a format version (0 for an unknown version).
int32_t formatCapabilities(TickfileVersions version);
// True when the identifier is in the table and shares at least one bit with `capabilities`.
bool supportsFormat(int32_t capabilities, const std::string& formatId);
// The table, a new copy on every call.
std::vector<korvanesp::TickfileFormatSpecifier> supportedFormats();

} // namespace tapereel
