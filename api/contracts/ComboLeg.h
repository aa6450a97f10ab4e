// One leg of a combination contract: which contract, bought or sold, in what ratio, on which exchange,
// opening or closing. Made by the library (ComboLegs::addLeg, IComboLegs::NewComboLeg, the XML reader);
// clients read it, providers fill it through IComboLeg. Setters store what they get (the exchange
// upper-cased) without checking. Legs are shared by reference with the collection that holds them.
#pragma once
#include "api/common/TradingEnums.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class PropertyBag;

class ComboLeg : public virtual platform::Object, public std::enable_shared_from_this<ComboLeg> {
public:
    OrderActions action() const { return action_; }
    int32_t contractID() const { return contractID_; }
    const std::string& exchange() const { return exchange_; }
    LegOpenClose openClose() const { return openClose_; }
    int32_t ratio() const { return ratio_; }
    // "action=Buy; contractid=5; exchange=GLOBEX; openclose=1; ratio=2; "
    std::string ToString() const;

    // library-only
    void action(platform::LibraryKey, OrderActions value) { action_ = value; }
    void contractID(platform::LibraryKey, int32_t value) { contractID_ = value; }
    void exchange(platform::LibraryKey, std::string_view value);
    void openClose(platform::LibraryKey, LegOpenClose value) { openClose_ = value; }
    void ratio(platform::LibraryKey, int32_t value) { ratio_ = value; }
    std::shared_ptr<ComboLeg> Clone(platform::LibraryKey) const;
    void WriteProperties(platform::LibraryKey, PropertyBag& bag) const;
    // Stored values are taken as they are: nothing is upper-cased.
    void ReadProperties(platform::LibraryKey, const PropertyBag& bag);

protected:
    ComboLeg() = default;

private:
    int32_t contractID_ = 0;
    OrderActions action_ = ActionNone;
    int32_t ratio_ = 0;
    std::string exchange_;
    LegOpenClose openClose_ = LegSamePos;
};

} // namespace korvane
