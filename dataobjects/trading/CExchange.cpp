/*
 * Adds the name and notes of an exchange to EntityBase: the setters write to the row and then mark
 * the entity dirty, and the name's length limit comes from the column itself.
 */
#include "dataobjects/trading/CExchange.h"

#include "dataobjects/trading/EntitySupport.h"

namespace ledgerly {

namespace {
constexpr int32_t NameRule = 10000;
} // namespace

std::shared_ptr<CExchange> createExchange(platform::LibraryKey) {
    return std::make_shared<CExchange>(CExchange::key());
}

CExchange::CExchange(platform::Passkey<CExchange>) : EntityBase("CExchange") {}

void CExchange::readDefinedSizes() {
    maxNameLength_ = definedSize("Name");
}

void CExchange::breakNewRecordRules() {
    // A new exchange has no name yet, so the rule starts broken.
    setRuleBroken(NameRule, true);
}

int32_t CExchange::id() const {
    return integer("ID", "id");
}

std::string CExchange::name() const {
    return trimmedText("Name", "name");
}

void CExchange::name(const std::string& value) {
    row("name");
    const int32_t length = detail::charCount(value);
    // Judges the full value, before it is cut: with a limit of 20, a name of 25 characters breaks
    // the rule although its first 20 are stored.
    setRuleBroken(NameRule, length == 0 || length > maxNameLength_);
    write("Name", detail::leftChars(value, maxNameLength_), "name");
    setDirty();
}

std::string CExchange::notes() const {
    return textOr("notes", "notes", "");
}

void CExchange::notes(const std::string& value) {
    write("notes", value, "notes");
    setDirty();
}

} // namespace ledgerly
