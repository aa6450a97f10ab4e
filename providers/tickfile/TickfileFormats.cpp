/*
 * Keeps one table of the readable formats and answers questions about it: which identifier a
 * format has, which family and version an identifier stands for, and which capabilities it offers.
 * Everything that takes an identifier goes through formatNumbers, so the empty identifier counts
 * as Korvane V4 in supportsFormat too. Positions in the table matter, because the identifiers are
 * built and fetched by index.
 */
#include "providers/tickfile/TickfileFormats.h"

namespace tapereel {

namespace {

struct FormatRow {
    const char* name;
    const char* word;
    const char* extension;
    int32_t capabilities;
    TickfileFamilies family;
    TickfileVersions version;
};

// The five named identifier functions below use fixed indexes into this order, so moving a row
// changes what they return. The capability numbers are repeated in formatCapabilities and must
// change in both places.
constexpr FormatRow table[] = {
    {"Korvane V4", "KorvaneV4", "tck", 119, FamilyKorvane, VersionKorvaneV4},
    {"Korvane V3", "KorvaneV3", "tck", 54, FamilyKorvane, VersionKorvaneV3},
    {"eSignal", "ESignal", "epf", 36, FamilyESignal, VersionESignal},
    {"Ostinel V2", "OstinelV2", "csv", 37, FamilyOstinel, VersionOstinelV2},
    {"Ostinel V1", "OstinelV1", "csv", 36, FamilyOstinel, VersionOstinelV1},
};

// The identifiers are built once, on the first call, and live until the program ends, so the
// references handed out stay valid. The index is not checked; it must be 0 to 4.
const std::string& identifierOf(int index) {
    static const std::string ids[] = {formatIdentifier(table[0].word), formatIdentifier(table[1].word),
                                      formatIdentifier(table[2].word), formatIdentifier(table[3].word),
                                      formatIdentifier(table[4].word)};
    return ids[index];
}

} // namespace

const std::string& korvaneV4FormatId() {
    return identifierOf(0);
}
const std::string& korvaneV3FormatId() {
    return identifierOf(1);
}
const std::string& eSignalFormatId() {
    return identifierOf(2);
}
const std::string& ostinelV2FormatId() {
    return identifierOf(3);
}
const std::string& ostinelV1FormatId() {
    return identifierOf(4);
}

FormatNumbers formatNumbers(const std::string& formatId) {
    if (formatId.empty()) return {FamilyKorvane, VersionKorvaneV4};
    for (int i = 0; i < 5; ++i)
        if (formatId == identifierOf(i)) return {table[i].family, table[i].version};
    return {};
}

int32_t formatCapabilities(TickfileVersions version) {
    switch (version) {
    case VersionKorvaneV3:
        return 54;
    case VersionKorvaneV4:
        return 119;
    case VersionOstinelV1:
    case VersionESignal:
        return 36;
    case VersionOstinelV2:
        return 37;
    default:
        return 0;
    }
}

// One shared bit is enough. A request of 1 matches Korvane V4 (119) and Ostinel V2 (37) but not 54
// or 36; a request of 0 matches nothing.
bool supportsFormat(int32_t capabilities, const std::string& formatId) {
    const FormatNumbers n = formatNumbers(formatId);
    if (n.family == FamilyUnknown) return false;
    return (capabilities & formatCapabilities(n.version)) != 0;
}

std::vector<korvanesp::TickfileFormatSpecifier> supportedFormats() {
    std::vector<korvanesp::TickfileFormatSpecifier> formats;
    formats.reserve(5);
    for (int i = 0; i < 5; ++i) {
        korvanesp::TickfileFormatSpecifier f;
        f.FormatType = korvanesp::FileBased;
        f.capabilities = table[i].capabilities;
        f.FormalID = identifierOf(i);
        f.name = table[i].name;
        f.FileExtension = table[i].extension;
        formats.push_back(std::move(f));
    }
    return formats;
}

} // namespace tapereel
