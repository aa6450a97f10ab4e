/*
 * Holds the values that name a contract, builds the key and the text made from them, and copies,
 * stores and restores them together with their combo legs. Providers write through
 * korvanesp::IContractSpecifier, whose overrides end in the key-taking setters of the client class
 * ContractSpecifier. The leg collection is made on demand, so comboLegs_ may be null, and the
 * methods that just look at it test the pointer instead of calling the getter. The lock flag is
 * kept here and passed on to the collection when there is one.
 */
#include "api/contracts/ContractSpecifier.h"

#include "api/common/EnumTexts.h"
#include "api/common/LibraryObject.h"
#include "api/common/PropertyBag.h"
#include "api/contracts/ComboLeg.h"
#include "api/contracts/ComboLegInternal.h"
#include "api/contracts/ComboLegs.h"
#include "api/contracts/ComboLegsInternal.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "spinterfaces/IComboLegs.h"
#include "spinterfaces/IContractSpecifier.h"

#include <string>

namespace korvane {

namespace {

// Joins the client class and the provider interface in one object, so a pointer to either base can
// be cast across to the other. An override named like a base method, such as ComboLegs, Locked,
// Clone, Equals or ToString, hides it, so the call must name ContractSpecifier:: to reach the
// base. Lower-case names such as currencyCode differ from their override and need no prefix.
class ContractSpecifierObject final : public ContractSpecifier, public korvanesp::IContractSpecifier {
public:
    void ComboLegs(const std::shared_ptr<korvanesp::IComboLegs>& value) override {
        ContractSpecifier::ComboLegs(platform::libraryKey,
                                     libraryObjectOrNone<korvane::ComboLegs>(
                                         value, "Korvane25.ContractSpecifier::IContractSpecifier_ComboLegs"));
    }
    // Goes through the base getter, so a provider that merely reads the legs also creates an empty
    // collection on first use.
    std::shared_ptr<korvanesp::IComboLegs> ComboLegs() override {
        return std::dynamic_pointer_cast<korvanesp::IComboLegs>(ContractSpecifier::ComboLegs());
    }
    void CurrencyCode(const std::string& value) override { currencyCode(platform::libraryKey, value); }
    std::string CurrencyCode() const override { return currencyCode(); }
    void Exchange(const std::string& value) override { exchange(platform::libraryKey, value); }
    std::string Exchange() const override { return exchange(); }
    void Expiry(const std::string& value) override { expiry(platform::libraryKey, value); }
    std::string Expiry() const override { return expiry(); }
    std::string Key() const override { return key(); }
    void LocalSymbol(const std::string& value) override { localSymbol(platform::libraryKey, value); }
    std::string LocalSymbol() const override { return localSymbol(); }
    void Locked(bool value) override { ContractSpecifier::Locked(platform::libraryKey, value); }
    bool Locked() const override { return ContractSpecifier::Locked(platform::libraryKey); }
    void Right(OptionRights value) override { right(platform::libraryKey, value); }
    OptionRights Right() const override { return right(); }
    void SecType(SecurityTypes value) override { sectype(platform::libraryKey, value); }
    SecurityTypes SecType() const override { return sectype(); }
    void Strike(double value) override { strike(platform::libraryKey, value); }
    double Strike() const override { return strike(); }
    void Symbol(const std::string& value) override { symbol(platform::libraryKey, value); }
    std::string Symbol() const override { return symbol(); }
    std::shared_ptr<korvanesp::IContractSpecifier> Clone() const override {
        return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(ContractSpecifier::Clone(platform::libraryKey));
    }
    bool Equals(const std::shared_ptr<korvanesp::IContractSpecifier>& other) const override {
        return ContractSpecifier::Equals(
            libraryObject<ContractSpecifier>(other, "Korvane25.ContractSpecifier::IContractSpecifier_Equals"));
    }
    bool FuzzyEquals(const std::shared_ptr<korvanesp::IContractSpecifier>& other) const override {
        return FuyEquals(
            libraryObject<ContractSpecifier>(other, "Korvane25.ContractSpecifier::IContractSpecifier_FuzzyEquals"));
    }
    std::string ToString() const override { return ContractSpecifier::ToString(); }
};

// Stops a null specifier with error 91 under the caller's own source name, before it is
// dereferenced. The result refers to the argument itself, so it lasts no longer than the caller's
// pointer.
const std::shared_ptr<ContractSpecifier>& present(const std::shared_ptr<ContractSpecifier>& s, const char* source) {
    if (!s) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source);
    return s;
}

} // namespace

std::shared_ptr<korvane::ComboLegs> ContractSpecifier::ComboLegs() {
    // A collection made after locking has to take over the flag here, since Locked had no
    // collection to pass it to. From then on the pointer is set even if no leg is added, and
    // WriteProperties stores an object with count 0 instead of an empty value.
    if (!comboLegs_) {
        comboLegs_ = createComboLegs();
        comboLegs_->Locked(platform::libraryKey, locked_);
    }
    return comboLegs_;
}

// Upper-casing here and in the next three setters lets key() and FuyEquals compare text exactly:
// "abc" and "ABC" are stored alike.
void ContractSpecifier::currencyCode(platform::LibraryKey, std::string_view value) {
    currencyCode_ = platform::UCase(value);
}
void ContractSpecifier::exchange(platform::LibraryKey, std::string_view value) {
    exchange_ = platform::UCase(value);
}
void ContractSpecifier::localSymbol(platform::LibraryKey, std::string_view value) {
    localSymbol_ = platform::UCase(value);
}
void ContractSpecifier::symbol(platform::LibraryKey, std::string_view value) {
    symbol_ = platform::UCase(value);
}

void ContractSpecifier::Locked(platform::LibraryKey, bool value) {
    locked_ = value;
    if (comboLegs_) comboLegs_->Locked(platform::libraryKey, value);
}

// Joins eight fields with seven bars. An empty field keeps its bar, so a value cannot slide into
// its neighbour's place. The enums go in as numbers, so renumbering SecurityTypes or OptionRights
// would change the keys. Combo legs are not part of the key.
std::string ContractSpecifier::key() const {
    std::string k;
    k.reserve(64);
    k += localSymbol_;
    k += '|';
    k += std::to_string(static_cast<int32_t>(sectype_));
    k += '|';
    k += symbol_;
    k += '|';
    // An expiry of 20251219 counts as 202512, so two specifiers that differ in the last two digits
    // alone have the same key.
    k += platform::Left(expiry_, 6);
    k += '|';
    k += platform::CStr(strike_);
    k += '|';
    k += std::to_string(static_cast<int32_t>(right_));
    k += '|';
    k += exchange_;
    k += '|';
    k += currencyCode_;
    return k;
}

bool ContractSpecifier::Equals(const std::shared_ptr<ContractSpecifier>& pContractSpecifier) const {
    return key() == present(pContractSpecifier, "Korvane25.ContractSpecifier::Equals")->key();
}

// Expiry, strike, right, exchange, currency and local symbol play no part: two futures on one
// symbol that expire in different months match here but not in Equals.
bool ContractSpecifier::FuyEquals(const std::shared_ptr<ContractSpecifier>& pContractSpecifier) const {
    const auto& other = present(pContractSpecifier, "Korvane25.ContractSpecifier::FuyEquals");
    return symbol_ == other->symbol_ && sectype_ == other->sectype_;
}

// With symbol ABC, exchange XYZ and the other fields at their defaults the result is "symbol=ABC;
// exchange=XYZ; ". The closing separator stays, so the leg texts can follow directly.
std::string ContractSpecifier::ToString() const {
    std::string s;
    auto part = [&s](const char* label, const std::string& value) {
        if (value.empty()) return;
        s += label;
        s += value;
        s += "; ";
    };
    part("localsymbol=", localSymbol_);
    part("symbol=", symbol_);
    if (sectype_ != SecTypeNone) part("sectype=", SecTypeToString(sectype_));
    part("expiry=", expiry_);
    part("exchange=", exchange_);
    part("currencycode=", currencyCode_);
    // The strike is written along with a call or put right and left out otherwise, even when it is
    // not 0.
    if (right_ == OptCall || right_ == OptPut) {
        s += "right=" + OptionRightToString(right_) + "; ";
        s += "strike=" + platform::CStr(strike_) + "; ";
    }
    if (comboLegs_) {
        int32_t n = 0;
        for (const auto& leg : *comboLegs_)
            s += "Combo leg" + std::to_string(++n) + ":; " + leg->ToString();
    }
    return s;
}

std::shared_ptr<ContractSpecifier> ContractSpecifier::Clone(platform::LibraryKey) const {
    auto copy = createContractSpecifier();
    if (comboLegs_) copy->ComboLegs(platform::libraryKey, comboLegs_->Clone(platform::libraryKey));
    copy->symbol(platform::libraryKey, symbol_);
    copy->sectype(platform::libraryKey, sectype_);
    copy->expiry(platform::libraryKey, expiry_);
    copy->strike(platform::libraryKey, strike_);
    copy->right(platform::libraryKey, right_);
    copy->exchange(platform::libraryKey, exchange_);
    copy->currencyCode(platform::libraryKey, currencyCode_);
    copy->localSymbol(platform::libraryKey, localSymbol_);
    // Comes after the legs are in place so that the flag reaches the cloned collection too; the
    // ComboLegs setter does not pass it on. The clone of a locked specifier is therefore locked.
    copy->Locked(platform::libraryKey, locked_);
    return copy;
}

// The names must match those in ReadProperties letter for letter, "curency" included: changing one
// side alone would cut off values already stored. The lock flag is not written.
void ContractSpecifier::WriteProperties(platform::LibraryKey, PropertyBag& bag) const {
    bag.WriteProperty("symbol", symbol_);
    bag.WriteProperty("secType", static_cast<int32_t>(sectype_));
    bag.WriteProperty("expiry", expiry_);
    bag.WriteProperty("strike", strike_);
    bag.WriteProperty("right", static_cast<int32_t>(right_));
    bag.WriteProperty("exchange", exchange_);
    bag.WriteProperty("curency", currencyCode_);
    bag.WriteProperty("localSymbol", localSymbol_);
    if (comboLegs_) {
        // The collection has no values of its own; its legs are kept so that a restored bag keeps them.
        auto nested = bag.WriteObject("combolegs");
        // Tells ReadProperties how many leg objects to expect. They are numbered from 0, so three
        // legs give count 3 with leg0, leg1 and leg2, while ToString numbers them from 1.
        nested->WriteProperty("count", comboLegs_->Count());
        int32_t n = 0;
        for (const auto& leg : *comboLegs_)
            leg->WriteProperties(platform::libraryKey, *nested->WriteObject("leg" + std::to_string(n++)));
    } else {
        bag.WriteProperty("combolegs", platform::Variant());
    }
}

// Reads and converts into locals first and assigns the members at the end, so an error in one of
// the plain values leaves the specifier as it was. The lock flag is not touched.
void ContractSpecifier::ReadProperties(platform::LibraryKey, const PropertyBag& bag) {
    std::string symbol = platform::CStr(bag.ReadProperty("symbol"));
    const int32_t secType = platform::CLng(bag.ReadProperty("secType"));
    std::string expiry = platform::CStr(bag.ReadProperty("expiry"));
    const double strike = platform::CDbl(bag.ReadProperty("strike"));
    const int32_t right = platform::CLng(bag.ReadProperty("right"));
    std::string exchange = platform::CStr(bag.ReadProperty("exchange"));
    std::string currency = platform::CStr(bag.ReadProperty("curency"));
    std::string localSymbol = platform::CStr(bag.ReadProperty("localSymbol"));

    std::shared_ptr<korvane::ComboLegs> legs;
    // An error in the legs costs the legs alone; the plain values read above are still restored.
    try {
        if (auto nested = bag.ReadObject("combolegs")) {
            const int32_t count = platform::CLng(nested->ReadProperty("count"));
            // This error does not leave the method: the catch below turns it into a specifier
            // without legs. The bound also limits the work a damaged count can cause.
            if (count < 0 || count > 1000) throw platform::Error(platform::vberr::Overflow, {}, {});
            auto restored = createComboLegs();
            for (int32_t i = 0; i < count; ++i) {
                auto legBag = nested->ReadObject("leg" + std::to_string(i));
                if (!legBag) throw platform::Error(platform::vberr::ObjectNotSet, {}, {});
                auto leg = createComboLeg();
                leg->ReadProperties(platform::libraryKey, *legBag);
                restored->add(platform::libraryKey, leg);
            }
            // Set only after the last leg was read, so a bag that breaks at the second of three
            // legs yields no legs instead of one.
            legs = restored;
        }
    } catch (const platform::Error&) {
        legs.reset();
    }

    symbol_ = std::move(symbol);
    sectype_ = static_cast<SecurityTypes>(secType);
    expiry_ = std::move(expiry);
    strike_ = strike;
    right_ = static_cast<OptionRights>(right);
    exchange_ = std::move(exchange);
    currencyCode_ = std::move(currency);
    localSymbol_ = std::move(localSymbol);
    // Drops a collection the specifier had before. When no legs were read the pointer becomes
    // null, and the getter makes a new collection on demand.
    comboLegs_ = std::move(legs);
}

// Makes the joined class, not the plain base, so that casts to korvanesp::IContractSpecifier
// succeed.
std::shared_ptr<ContractSpecifier> createContractSpecifier() {
    return std::make_shared<ContractSpecifierObject>();
}

} // namespace korvane
