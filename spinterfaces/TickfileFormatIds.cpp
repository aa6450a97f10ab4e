/*
 * Joins the toolkit's authority and a format's word, unchanged, into one identifier: "Abc" gives
 * "urn:tradingkit:names.tickfileformats.Abc".
 */
#include "spinterfaces/TickfileFormatIds.h"

namespace korvanesp {

std::string formatIdentifier(std::string_view word) {
    std::string id = "urn:";
    id += formatIdAuthority;
    id += ":names.tickfileformats.";
    id += word;
    return id;
}

} // namespace korvanesp
