/*
 * Supplies the concrete object behind a combination leg, together with its text form, its copying
 * and its stored form. Provider calls arrive through IComboLeg and are forwarded to the getters
 * and keyed setters of ComboLeg, so both views work on one state. createComboLeg makes that
 * object, and Clone starts from it before carrying the values over. WriteProperties and
 * ReadProperties are a pair and must agree on every name.
 */
#include "api/contracts/ComboLeg.h"

#include "api/common/EnumTexts.h"
#include "api/common/PropertyBag.h"
#include "api/contracts/ComboLegInternal.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "spinterfaces/IComboLeg.h"

#include <string>

namespace korvane {

namespace {

// The leg as providers see it. Kept apart from ComboLeg because both name a Clone that returns their
// own kind of reference.
class ComboLegObject final : public ComboLeg, public korvanesp::IComboLeg {
public:
    OrderActions Action() const override { return ComboLeg::action(); }
    void Action(OrderActions value) override { ComboLeg::action(platform::libraryKey, value); }
    int32_t ContractID() const override { return ComboLeg::contractID(); }
    void ContractID(int32_t value) override { ComboLeg::contractID(platform::libraryKey, value); }
    std::string Exchange() const override { return ComboLeg::exchange(); }
    void Exchange(const std::string& value) override { ComboLeg::exchange(platform::libraryKey, value); }
    void OpenClose(LegOpenClose value) override { ComboLeg::openClose(platform::libraryKey, value); }
    LegOpenClose OpenClose() const override { return ComboLeg::openClose(); }
    int32_t Ratio() const override { return ComboLeg::ratio(); }
    void Ratio(int32_t value) override { ComboLeg::ratio(platform::libraryKey, value); }
    std::shared_ptr<korvanesp::IComboLeg> Clone() const override {
        // The cast goes sideways from ComboLeg to IComboLeg. It succeeds because createComboLeg
        // makes a ComboLegObject, which derives from both; a copy of another type would come back
        // as null.
        return std::dynamic_pointer_cast<korvanesp::IComboLeg>(ComboLeg::Clone(platform::libraryKey));
    }
    std::string ToString() const override { return ComboLeg::ToString(); }
};

} // namespace

void ComboLeg::exchange(platform::LibraryKey, std::string_view value) {
    // "globex" is stored as "GLOBEX", whether it comes from a provider, from addLeg or from XML.
    exchange_ = platform::UCase(value);
}

std::string ComboLeg::ToString() const {
    // The action is written by name but openclose as its number, and the text ends in "; " so that
    // more can follow it.
    return "action=" + OrderActionToString(action_) + "; contractid=" + std::to_string(contractID_) +
           "; exchange=" + exchange_ + "; openclose=" + std::to_string(static_cast<int32_t>(openClose_)) +
           "; ratio=" + std::to_string(ratio_) + "; ";
}

std::shared_ptr<ComboLeg> ComboLeg::Clone(platform::LibraryKey) const {
    auto copy = createComboLeg();
    copy->contractID(platform::libraryKey, contractID_);
    copy->action(platform::libraryKey, action_);
    copy->ratio(platform::libraryKey, ratio_);
    // This goes through the setter, so the clone's exchange is upper-cased even if ReadProperties
    // stored it in another case.
    copy->exchange(platform::libraryKey, exchange_);
    copy->openClose(platform::libraryKey, openClose_);
    return copy;
}

void ComboLeg::WriteProperties(platform::LibraryKey, PropertyBag& bag) const {
    // Enumerations are stored as 32-bit numbers, which ReadProperties casts back; renumbering an
    // enumeration would change the meaning of data already stored.
    bag.WriteProperty("conid", contractID_);
    bag.WriteProperty("action", static_cast<int32_t>(action_));
    bag.WriteProperty("ratio", ratio_);
    bag.WriteProperty("exchange", exchange_);
    bag.WriteProperty("openclose", static_cast<int32_t>(openClose_));
}

void ComboLeg::ReadProperties(platform::LibraryKey, const PropertyBag& bag) {
    // Converted first and assigned together, so a value that does not convert changes nothing.
    const int32_t conid = platform::CLng(bag.ReadProperty("conid"));
    const int32_t action = platform::CLng(bag.ReadProperty("action"));
    const int32_t ratio = platform::CLng(bag.ReadProperty("ratio"));
    std::string exchange = platform::CStr(bag.ReadProperty("exchange"));
    const int32_t openClose = platform::CLng(bag.ReadProperty("openclose"));
    contractID_ = conid;
    // The cast does not test whether the number names a known action.
    action_ = static_cast<OrderActions>(action);
    ratio_ = ratio;
    exchange_ = std::move(exchange);
    openClose_ = static_cast<LegOpenClose>(openClose);
}

std::shared_ptr<ComboLeg> createComboLeg() {
    // ComboLeg's constructor is protected, so legs are made through the derived object.
    return std::make_shared<ComboLegObject>();
}

} // namespace korvane
