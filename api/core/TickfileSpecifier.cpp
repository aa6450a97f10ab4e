/*
 * Turns a tick file specifier into text for display, preferring the file name.
 */
#include "api/core/TickfileSpecifier.h"

#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace korvane {

std::string TickfileSpecifierToString(const TickfileSpecifier& TickfileSpec) {
    if (!TickfileSpec.filename.empty()) return TickfileSpec.filename;
    if (!TickfileSpec.Contract)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Korvane25.Module1::gTickfileSpecifierToString");
    // The contract's line breaks become "; ", so a specifier text of "A\r\nB" gives "Contract: A;
    // B: From: ..." on one line.
    return "Contract: " + platform::Replace(TickfileSpec.Contract->specifier()->ToString(), "\r\n", "; ") +
           ": From: " + platform::GeneralDate(TickfileSpec.From) + " To: " + platform::GeneralDate(TickfileSpec.To);
}

} // namespace korvane
