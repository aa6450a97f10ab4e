/*
 * Implements a tradable contract: its derived price format, price parsing, cloning, and its XML
 * and stored forms. The state sits in one Fields record, f_. Setters change it in place, while
 * fromXML and ReadProperties build a second record and move it in as their last step, so a failed
 * read changes nothing. The number of decimals and the price format follow from the tick size
 * through deriveFormat, which has to run wherever the tick is set. The specifier may be absent;
 * key, ToString and ToXML raise an error in that case.
 */
#include "api/contracts/Contract.h"

#include "api/common/LibraryObject.h"
#include "api/common/PropertyBag.h"
#include "api/contracts/ComboLeg.h"
#include "api/contracts/ComboLegInternal.h"
#include "api/contracts/ComboLegs.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <sstream>

namespace korvane {

namespace {

// ToXML writes this as the default namespace. The reader compares local names and does not test
// the namespace.
constexpr const char* xmlNamespace = "urn:tradingkit:korvane";
constexpr const char* fromXmlSource = "Korvane25.Contract::fromXML";
constexpr const char* readPropertiesSource = "Korvane25.Contract::ReadProperties";
// Longer texts are no prices; the limit also keeps the pattern matcher's work small.
constexpr size_t maxPriceTextLength = 64;

// The contract as providers see it: calls are forwarded to Contract, and the setters, which need
// the library key, receive it here.
class ContractObject final : public Contract, public korvanesp::IContract {
public:
    int32_t ContractID() const override { return contractID(); }
    void ContractID(int32_t value) override { contractID(platform::libraryKey, value); }
    int32_t DaysBeforeExpiryToSwitch() const override { return daysBeforeExpiryToSwitch(); }
    void DaysBeforeExpiryToSwitch(int32_t value) override { daysBeforeExpiryToSwitch(platform::libraryKey, value); }
    std::string Description() const override { return Contract::Description(); }
    void Description(const std::string& value) override { Contract::Description(platform::libraryKey, value); }
    platform::Date ExpiryDate() const override { return Contract::ExpiryDate(); }
    void ExpiryDate(platform::Date value) override { Contract::ExpiryDate(platform::libraryKey, value); }
    std::string Key() const override { return key(); }
    std::string MarketName() const override { return marketName(); }
    void MarketName(const std::string& value) override { marketName(platform::libraryKey, value); }
    double MinimumTick() const override { return TickSize(); }
    // MinimumTick is the provider's name for TickSize, so setting it also recomputes the decimals
    // and the price format.
    void MinimumTick(double value) override { TickSize(platform::libraryKey, value); }
    int32_t Multiplier() const override { return multiplier(); }
    void Multiplier(int32_t value) override { multiplier(platform::libraryKey, value); }
    int32_t NumberOfDecimals() const override { return Contract::NumberOfDecimals(); }
    std::string ProviderID(const std::string& providerKey) const override {
        return Contract::ProviderID(platform::libraryKey, providerKey);
    }
    void ProviderIDs(const std::vector<korvanesp::ProviderIdentifier>& value) override {
        providerIDs(platform::libraryKey, value);
    }
    platform::Date SessionEndTime() const override { return sessionEndTime(); }
    void SessionEndTime(platform::Date value) override { sessionEndTime(platform::libraryKey, value); }
    platform::Date SessionStartTime() const override { return sessionStartTime(); }
    void SessionStartTime(platform::Date value) override { sessionStartTime(platform::libraryKey, value); }
    std::shared_ptr<korvanesp::IContractSpecifier> Specifier() const override {
        return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(specifier());
    }
    void Specifier(const std::shared_ptr<korvanesp::IContractSpecifier>& value) override {
        specifier(platform::libraryKey,
                  libraryObject<ContractSpecifier>(value, "Korvane25.Contract::IContract_Specifier"));
    }
    std::string TradingClass() const override { return tradingClass(); }
    void TradingClass(const std::string& value) override { tradingClass(platform::libraryKey, value); }
    std::vector<std::string> ValidExchanges() const override { return validExchanges(); }
    void ValidExchanges(const std::vector<std::string>& value) override { validExchanges(platform::libraryKey, value); }
    std::shared_ptr<korvanesp::IContract> Clone() const override {
        return std::dynamic_pointer_cast<korvanesp::IContract>(Contract::Clone(platform::libraryKey));
    }
    void FromXML(const std::string& contractXML) override { fromXML(platform::libraryKey, contractXML); }
    std::string ToString() const override { return Contract::ToString(); }
    std::string ToXML() const override { return Contract::ToXML(); }
};

// Reduces a date to its time of day in whole seconds, as a fraction of a day. A time part of
// 0.999999 is 86399.9 seconds, which rounds to 86400, a full day, and is therefore turned into
// midnight.
platform::Date timeOfDay(platform::Date value) {
    double seconds = std::round(platform::TimePart(value) * 86400.0);
    if (seconds >= 86400.0) seconds = 0;
    return seconds / 86400.0;
}

std::string hhmmss(platform::Date value) {
    // The remainder does the same job as the wrap in timeOfDay: a time that rounds up to 86400
    // seconds prints as 00:00:00, not 24:00:00. For example 0.5625 gives 48600 seconds and prints
    // as 13:30:00.
    const auto seconds = static_cast<uint32_t>(std::round(platform::TimePart(value) * 86400.0)) % 86400u;
    const uint32_t parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    std::string text;
    for (uint32_t part : parts) {
        if (!text.empty()) text += ':';
        // No part exceeds 59, so two digits are enough and single-digit values get a leading zero.
        text += static_cast<char>('0' + part / 10);
        text += static_cast<char>('0' + part % 10);
    }
    return text;
}

// --- reading XML ------------------------------------------------------------------------------------

std::string_view localName(const pugi::xml_node& node) {
    // Drops a namespace prefix, so "k:contract" and "contract" compare equal. The result points
    // into the document's own text and must not outlive the document.
    std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The number selects both the error code and the standard text that precedes the detail. Being
// noreturn, it lets requiredChild end without a return value.
[[noreturn]] void missing(int32_t number, const std::string& what) {
    throw platform::Error(number, fromXmlSource, std::string(platform::runtimeErrorText(number)) + ": " + what);
}

// Looks at direct children only, takes the first match and compares with regard to case. Text and
// comment nodes are passed over.
pugi::xml_node requiredChild(const pugi::xml_node& parent, std::string_view name) {
    for (auto child : parent.children())
        if (child.type() == pugi::node_element && localName(child) == name) return child;
    missing(platform::vberr::ObjectNotSet, "element <" + std::string(name) + "> is missing");
}

std::string requiredText(const pugi::xml_node& node, const char* attribute) {
    // The attribute is looked up by its full name, without stripping a prefix. One that is present
    // but empty is returned as an empty string; only an absent one raises.
    const auto a = node.attribute(attribute);
    if (!a)
        missing(platform::vberr::InvalidUseOfNull,
                std::string("attribute ") + attribute + " of <" + std::string(localName(node)) + "> is missing");
    return a.value();
}

[[noreturn]] void notANumber(const pugi::xml_node& node, const char* attribute) {
    missing(platform::vberr::TypeMismatch,
            std::string("attribute ") + attribute + " of <" + std::string(localName(node)) + "> is not a number");
}

int32_t requiredInt(const pugi::xml_node& node, const char* attribute) {
    const std::string text = platform::Trim(requiredText(node, attribute));
    int32_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars accepts a minus sign but not a plus sign, so a leading plus is stepped over
    // first.
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be used up: "12a" stops before the end and is refused, as are an empty
    // text, a lone "+" and 2147483648, which does not fit in 32 bits.
    if (ec != std::errc() || ptr != last || first == last) notANumber(node, attribute);
    return value;
}

double requiredDouble(const pugi::xml_node& node, const char* attribute) {
    const std::string text = platform::Trim(requiredText(node, attribute));
    if (text.empty()) notANumber(node, attribute);
    double value = 0;
    if (!platform::tryReadDecimal(text, value)) notANumber(node, attribute);
    return value;
}

platform::Date optionalTime(const pugi::xml_node& node, const char* attribute) {
    const auto a = node.attribute(attribute);
    if (!a) return 0; // midnight
    // A conversion failure is raised again as a type mismatch that names the attribute and
    // element, which the original error could not know.
    try {
        return platform::CDate(platform::Variant(std::string(a.value())));
    } catch (const platform::Error&) {
        missing(platform::vberr::TypeMismatch,
                std::string("attribute ") + attribute + " of <" + std::string(localName(node)) + "> is not a time");
    }
}

} // namespace

// --- values -----------------------------------------------------------------------------------------

std::string Contract::key() const {
    return presentSpecifier("key").key();
}

// Guards the methods that cannot work without a specifier. The procedure name goes into the source
// of the error, so callers pass their own name. The reference is good only while the contract
// keeps this specifier.
const ContractSpecifier& Contract::presentSpecifier(const char* procedure) const {
    if (!f_.specifier)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet,
                                    platform::errorSource("Korvane25", "Contract", procedure));
    return *f_.specifier;
}

// Counts the decimals of the tick from its formatted text, at most eight, by taking off two
// characters for the leading digit and the point. A tick of 0.25 gives "0.25", 4 - 2 = 2 decimals
// and the format "0.00"; 0.03125 gives 5 decimals.
void Contract::deriveFormat(Fields& f) {
    const std::string text = platform::FormatNumber(f.tickSize, "0.########");
    f.numberOfDecimals = static_cast<int32_t>(text.size()) - 2;
    // The test for zero or less must stay ahead of the cast: a negative count turned into size_t
    // would ask for an enormous string.
    f.priceFormatString =
        f.numberOfDecimals <= 0 ? "0" : "0." + std::string(static_cast<size_t>(f.numberOfDecimals), '0');
    if (f.numberOfDecimals < 0) f.numberOfDecimals = 0;
}

void Contract::TickSize(platform::LibraryKey, double value) {
    // Setting the tick and deriving the format belong together. Code that writes tickSize straight
    // into a Fields record has to call deriveFormat itself.
    f_.tickSize = value;
    deriveFormat(f_);
}

void Contract::sessionStartTime(platform::LibraryKey, platform::Date value) {
    // Any day part is dropped, so sessions are kept as times of day.
    f_.sessionStartTime = timeOfDay(value);
}
void Contract::sessionEndTime(platform::LibraryKey, platform::Date value) {
    f_.sessionEndTime = timeOfDay(value);
}

std::string Contract::ProviderID(platform::LibraryKey, std::string_view providerKey) const {
    // The first entry for the provider wins. Without one the specifier's local symbol is used, and
    // without a specifier the result is empty.
    for (const auto& id : f_.providerIDs)
        if (id.providerKey == providerKey) return id.localSymbol;
    return f_.specifier ? f_.specifier->localSymbol() : std::string();
}

// Reads a price typed as text and reports whether it is positive and lies on the tick grid. Text
// that cannot be read leaves price untouched, but a readable price is stored even when the result
// is false, so callers must go by the return value.
bool Contract::parsePrice(std::string_view priceString, double& price) {
    double value = 0;
    // An exact comparison works here because 0.03125 is 1/32, a power of two that a double holds
    // exactly. Such contracts are quoted in whole points and thirty-seconds, as in 105'16.
    if (f_.tickSize == 0.03125) {
        if (priceString.size() > maxPriceTextLength) return false;
        // Compiled at the first such price and kept for later ones. The part after the apostrophe
        // may run from 0 to 31, so 105'32 is refused, and so are 105' and 105.5.
        if (!thirtySecondsPattern_)
            thirtySecondsPattern_ = std::make_unique<std::regex>(R"(^ *\d+ *($|' *([0-9]|[0-2][0-9]|30|31) *$))");
        const std::string text(priceString);
        if (!std::regex_search(text, *thirtySecondsPattern_)) return false;
        const auto apostrophe = text.find('\'');
        // The pattern leaves only digits and spaces on either side of the apostrophe.
        double thirtySeconds = 0;
        // Without an apostrophe the position is npos and substr takes the whole text, so "105"
        // reads as 105 with no thirty-seconds.
        if (!platform::tryReadDecimal(std::string_view(text).substr(0, apostrophe), value)) return false;
        if (apostrophe != std::string::npos &&
            !platform::tryReadDecimal(std::string_view(text).substr(apostrophe + 1), thirtySeconds))
            return false;
        // 105'16 becomes 105 + 16/32 = 105.5. A single digit counts as it stands: 105'5 is 105 +
        // 5/32 = 105.15625.
        value += thirtySeconds / 32.0;
    } else {
        const platform::Variant text{std::string(priceString)};
        if (!platform::IsNumeric(text)) return false;
        // Text can look numeric and still fail to convert; that counts as an unreadable price, not
        // as an error for the caller.
        try {
            value = platform::CDbl(text);
        } catch (const platform::Error&) {
            return false;
        }
    }
    price = value;
    // Written as a negation so that a NaN is refused together with zero and negative prices.
    if (!(value > 0)) return false;
    // With no tick there is no grid to test against, so this raises instead of returning false.
    // Unreadable and non-positive prices have already returned by now.
    if (f_.tickSize == 0)
        platform::raiseRuntimeError(platform::vberr::DivisionByZero, "Korvane25.Contract::parsePrice");
    // With a tolerance: an exact floating test refuses valid prices such as 100.3 at a tick of 0.1.
    return isOnTickGrid(value, f_.tickSize);
}

std::string Contract::ToString() const {
    // Exchanges are joined by commas and closed with "; ", as in "GLOBEX,NYMEX; ". With none, the
    // text ends right after the heading line.
    std::string s = presentSpecifier("ToString").ToString() + "exchanges:\r\n";
    for (size_t i = 0; i < f_.validExchanges.size(); ++i) {
        s += f_.validExchanges[i];
        s += i + 1 < f_.validExchanges.size() ? "," : "; ";
    }
    return s;
}

std::shared_ptr<Contract> Contract::Clone(platform::LibraryKey) const {
    auto copy = createContract();
    copy->contractID(platform::libraryKey, f_.contractID);
    copy->daysBeforeExpiryToSwitch(platform::libraryKey, f_.daysBeforeExpiryToSwitch);
    copy->Description(platform::libraryKey, f_.description);
    copy->ExpiryDate(platform::libraryKey, f_.expiryDate);
    copy->marketName(platform::libraryKey, f_.marketName);
    // The setter derives the decimals and price format afresh from the tick; they are not copied.
    copy->TickSize(platform::libraryKey, f_.tickSize);
    copy->multiplier(platform::libraryKey, f_.multiplier);
    copy->providerIDs(platform::libraryKey, f_.providerIDs);
    copy->sessionEndTime(platform::libraryKey, f_.sessionEndTime);
    copy->sessionStartTime(platform::libraryKey, f_.sessionStartTime);
    // The specifier is cloned too, since sharing it would let a change through one contract show
    // up in the other.
    if (f_.specifier) copy->specifier(platform::libraryKey, f_.specifier->Clone(platform::libraryKey));
    copy->tradingClass(platform::libraryKey, f_.tradingClass);
    copy->validExchanges(platform::libraryKey, f_.validExchanges);
    return copy;
}

// --- XML --------------------------------------------------------------------------------------------

std::string Contract::ToXML() const {
    const std::shared_ptr<ContractSpecifier> spec = f_.specifier;
    // Called for its check alone: it raises when there is no specifier, and has to stay ahead of
    // the first use of spec, which would otherwise be a null pointer.
    presentSpecifier("ToXML");

    pugi::xml_document doc;
    auto root = doc.append_child("contract");
    root.append_attribute("xmlns") = xmlNamespace;
    root.append_attribute("contractid") = f_.contractID;
    // pugixml copies attribute text, so the temporary strings in the lines below may end with
    // their statement.
    root.append_attribute("marketname") = f_.marketName.c_str();
    root.append_attribute("minimumtick") = platform::CStr(f_.tickSize).c_str();
    root.append_attribute("multiplier") = f_.multiplier;
    root.append_attribute("tradingclass") = f_.tradingClass.c_str();
    root.append_attribute("sessionstarttime") = hhmmss(f_.sessionStartTime).c_str();
    root.append_attribute("sessionendtime") = hhmmss(f_.sessionEndTime).c_str();
    root.append_attribute("description") = f_.description.c_str();
    root.append_attribute("numberofdecimals") = f_.numberOfDecimals;

    auto s = root.append_child("specifier");
    s.append_attribute("symbol") = spec->symbol().c_str();
    s.append_attribute("sectype") = static_cast<int32_t>(spec->sectype());
    s.append_attribute("expiry") = spec->expiry().c_str();
    s.append_attribute("exchange") = spec->exchange().c_str();
    s.append_attribute("currencycode") = spec->currencyCode().c_str();
    s.append_attribute("localsymbol") = spec->localSymbol().c_str();
    s.append_attribute("right") = static_cast<int32_t>(spec->right());
    s.append_attribute("strike") = platform::CStr(spec->strike()).c_str();

    // Written even when there are no legs, because fromXML insists on the element. Legs keep their
    // order, but their keys are not written.
    auto legs = s.append_child("combolegs");
    for (const auto& leg : *spec->ComboLegs()) {
        auto l = legs.append_child("comboleg");
        l.append_attribute("action") = static_cast<int32_t>(leg->action());
        l.append_attribute("contractid") = leg->contractID();
        l.append_attribute("exchange") = leg->exchange().c_str();
        l.append_attribute("openclose") = static_cast<int32_t>(leg->openClose());
        l.append_attribute("ratio") = leg->ratio();
    }

    // Left empty; fromXML requires the element to be there.
    root.append_child("ordertypes");
    auto exchanges = root.append_child("exchanges");
    for (const auto& name : f_.validExchanges)
        exchanges.append_child("exchange").append_attribute("name") = name.c_str();

    std::ostringstream out;
    // Produces one run of UTF-8 text without indentation, line breaks or an XML declaration.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

void Contract::fromXML(platform::LibraryKey, std::string_view contractXML) {
    // Contract XML comes from files and databases of unknown origin: the parser never reads a DTD or an
    // external entity, and a text longer than any contract is refused before parsing.
    if (contractXML.size() > maxXmlLength)
        throw platform::Error(platform::errors::CreateFailed, fromXmlSource, "Contract XML cannot be parsed");
    pugi::xml_document doc;
    const auto parsed =
        doc.load_buffer(contractXML.data(), contractXML.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) throw platform::Error(platform::errors::CreateFailed, fromXmlSource, "Contract XML cannot be parsed");

    // Read into a copy and commit at the end, so that a failure leaves the contract as it was.
    Fields f = f_;
    const auto root = requiredChild(doc, "contract");
    // The record began as a copy of the current one, so what the XML does not carry, such as the
    // expiry date and the provider identifiers, keeps its present value.
    f.contractID = requiredInt(root, "contractid");
    f.marketName = requiredText(root, "marketname");
    f.tickSize = requiredDouble(root, "minimumtick");
    deriveFormat(f);
    f.multiplier = requiredInt(root, "multiplier");
    f.tradingClass = requiredText(root, "tradingclass");
    f.sessionStartTime = optionalTime(root, "sessionstarttime");
    f.sessionEndTime = optionalTime(root, "sessionendtime");
    // A missing description clears the old one, which the copied record would otherwise keep.
    f.description = root.attribute("description") ? root.attribute("description").value() : "";
    // Must follow deriveFormat, which would overwrite it. The attribute takes precedence over the
    // derived count, and 4 is used when it is absent; the price format still comes from the tick.
    f.numberOfDecimals = root.attribute("numberofdecimals") ? requiredInt(root, "numberofdecimals") : 4;

    const auto s = requiredChild(root, "specifier");
    // A fresh specifier is filled rather than the current one, so anyone holding the old specifier
    // sees no change, whether the read succeeds or fails.
    auto spec = createContractSpecifier();
    spec->Locked(platform::libraryKey, true);
    spec->currencyCode(platform::libraryKey, requiredText(s, "currencycode"));
    spec->exchange(platform::libraryKey, requiredText(s, "exchange"));
    spec->expiry(platform::libraryKey, requiredText(s, "expiry"));
    spec->localSymbol(platform::libraryKey, requiredText(s, "localsymbol"));
    spec->right(platform::libraryKey, static_cast<OptionRights>(requiredInt(s, "right")));
    spec->sectype(platform::libraryKey, static_cast<SecurityTypes>(requiredInt(s, "sectype")));
    spec->strike(platform::libraryKey, requiredDouble(s, "strike"));
    spec->symbol(platform::libraryKey, requiredText(s, "symbol"));

    const auto legs = requiredChild(s, "combolegs");
    for (auto l : legs.children()) {
        // Unknown elements and comments among the legs are skipped, but a comboleg with a missing
        // or malformed attribute fails the whole read.
        if (l.type() != pugi::node_element || localName(l) != "comboleg") continue;
        auto leg = createComboLeg();
        leg->action(platform::libraryKey, static_cast<OrderActions>(requiredInt(l, "action")));
        leg->contractID(platform::libraryKey, requiredInt(l, "contractid"));
        leg->exchange(platform::libraryKey, requiredText(l, "exchange"));
        leg->openClose(platform::libraryKey, static_cast<LegOpenClose>(requiredInt(l, "openclose")));
        leg->ratio(platform::libraryKey, requiredInt(l, "ratio"));
        // Uses add because the specifier was locked above and addLeg would be refused. No key is
        // given, so legs read from XML are reached by position.
        spec->ComboLegs()->add(platform::libraryKey, leg);
    }

    const auto orderTypes = requiredChild(root, "ordertypes");
    // The values are checked and then dropped: an order type that is not an integer makes the XML
    // invalid, yet nothing of it is kept.
    for (auto o : orderTypes.children())
        if (o.type() == pugi::node_element && localName(o) == "ordertype") (void)requiredInt(o, "ordertype");

    const auto exchanges = requiredChild(root, "exchanges");
    // The copied record still holds the present exchanges; without this the new ones would be
    // appended to them.
    f.validExchanges.clear();
    for (auto e : exchanges.children())
        if (e.type() == pugi::node_element && localName(e) == "exchange")
            f.validExchanges.push_back(requiredText(e, "name"));

    f.specifier = std::move(spec);
    f_ = std::move(f);
}

// --- stored form ------------------------------------------------------------------------------------

void Contract::WriteProperties(platform::LibraryKey, PropertyBag& bag) const {
    // The name "specifier" is written in both cases, as a nested object or as an empty value.
    // ReadProperties leaves the contract without a specifier when it gets no nested object.
    if (f_.specifier)
        f_.specifier->WriteProperties(platform::libraryKey, *bag.WriteObject("specifier"));
    else
        bag.WriteProperty("specifier", platform::Variant());
    bag.WriteProperty("marketname", f_.marketName);
    bag.WriteProperty("tradingclass", f_.tradingClass);
    bag.WriteProperty("conid", f_.contractID);
    bag.WriteProperty("mintick", f_.tickSize);
    bag.WriteProperty("multiplier", f_.multiplier);
    bag.WriteProperty("uboundordertypes", int32_t{0});
    // Stored as the highest index, not as a count: three exchanges give 2 and the names
    // validexchange0 to validexchange2, and none gives -1.
    bag.WriteProperty("uboundvalidexchanges", static_cast<int32_t>(f_.validExchanges.size()) - 1);
    for (size_t i = 0; i < f_.validExchanges.size(); ++i)
        bag.WriteProperty("validexchange" + std::to_string(i), f_.validExchanges[i]);
}

void Contract::ReadProperties(platform::LibraryKey, const PropertyBag& bag) {
    // Reads a stored highest index. -1 means an empty list, for which the loops below do not run,
    // and 999 allows a thousand entries.
    auto upperIndex = [&bag](const char* name) {
        const int32_t ubound = platform::CLng(bag.ReadProperty(name));
        // A stored count sizes an array: a damaged or hostile value must not make a huge one.
        if (ubound < -1 || ubound > 999)
            throw platform::Error(platform::errors::InvalidArgument, readPropertiesSource,
                                  std::string("Stored value ") + name + " out of range: " + std::to_string(ubound));
        return ubound;
    };

    Fields f = f_;
    // Lets go of the specifier in the copy only; f_ keeps its own until the final move. Fields
    // that are not stored, such as the session times and the description, carry over from the
    // current contract.
    f.specifier.reset();
    f.validExchanges.clear();
    if (auto nested = bag.ReadObject("specifier")) {
        f.specifier = createContractSpecifier();
        f.specifier->ReadProperties(platform::libraryKey, *nested);
    }
    f.marketName = platform::CStr(bag.ReadProperty("marketname"));
    f.tradingClass = platform::CStr(bag.ReadProperty("tradingclass"));
    f.contractID = platform::CLng(bag.ReadProperty("conid"));
    f.tickSize = platform::CDbl(bag.ReadProperty("mintick"));
    // Derived here too: a restored contract must show its prices as the original did.
    deriveFormat(f);
    f.multiplier = platform::CLng(bag.ReadProperty("multiplier"));
    const int32_t orderTypesUbound = upperIndex("uboundordertypes");
    for (int32_t i = 0; i <= orderTypesUbound; ++i)
        (void)platform::CLng(bag.ReadProperty("ordertype" + std::to_string(i)));
    const int32_t exchangesUbound = upperIndex("uboundvalidexchanges");
    for (int32_t i = 0; i <= exchangesUbound; ++i)
        f.validExchanges.push_back(platform::CStr(bag.ReadProperty("validexchange" + std::to_string(i))));
    // The single point at which the contract changes; an error raised earlier leaves it as it was.
    f_ = std::move(f);
}

std::shared_ptr<Contract> createContract() {
    // The object made here is both a Contract and an IContract, which the cast in the provider's
    // Clone depends on.
    return std::make_shared<ContractObject>();
}

} // namespace korvane
