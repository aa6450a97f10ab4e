/*
 * Keeps the legs of a combination and tells listeners about each addition and removal. Clients
 * come in through addLeg, which tests the lock and builds the leg, while providers and the XML
 * reader use add directly; both paths end in add, which stores first and notifies afterwards.
 * notifyChange needs the collection to be held by a shared pointer, which createComboLegs
 * provides.
 */
#include "api/contracts/ComboLegs.h"

#include "api/common/CollectionIndex.h"
#include "api/common/LibraryObject.h"
#include "api/contracts/ComboLeg.h"
#include "api/contracts/ComboLegInternal.h"
#include "api/contracts/ComboLegsInternal.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/IComboLeg.h"
#include "spinterfaces/IComboLegs.h"

namespace korvane {

namespace {

class ComboLegsObject final : public ComboLegs, public korvanesp::IComboLegs {
public:
    int32_t Count() const override { return ComboLegs::Count(); }
    void Add(const std::shared_ptr<korvanesp::IComboLeg>& leg, const std::string& key) override {
        // Calls add rather than addLeg, so a provider can fill a collection that is already
        // locked.
        ComboLegs::add(platform::libraryKey, libraryObject<ComboLeg>(leg, "Korvane25.ComboLegs::IComboLegs_Add"), key);
    }
    std::shared_ptr<korvanesp::IComboLegs> Clone() const override {
        return std::dynamic_pointer_cast<korvanesp::IComboLegs>(ComboLegs::Clone(platform::libraryKey));
    }
    std::shared_ptr<korvanesp::IComboLeg> Item(const platform::Variant& index) const override {
        return std::dynamic_pointer_cast<korvanesp::IComboLeg>(item(index));
    }
    std::shared_ptr<korvanesp::IComboLeg> NewComboLeg() override {
        // The new leg is not part of the collection yet; the provider fills it and then passes it
        // to Add.
        return std::dynamic_pointer_cast<korvanesp::IComboLeg>(createComboLeg());
    }
    void Remove(const platform::Variant& index) override { remove(index); }
};

} // namespace

void ComboLegs::addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value) {
    listeners_.add(std::move(value));
}

void ComboLegs::removeCollectionChangeListener(const velmora::CollectionChangeListener* value) {
    listeners_.remove(value);
}

std::shared_ptr<ComboLeg> ComboLegs::addLeg(std::string_view key, int32_t contractID, std::string_view action,
                                            int32_t ratio, std::string_view exchange, LegOpenClose openClose) {
    if (locked_)
        throw platform::Error(platform::errors::InvalidState, "Korvane25.ComboLegs::addLeg",
                              "Can't add leg: the object is locked");
    // Converted before the leg is made, so text that is not a number leaves the collection
    // unchanged and nobody is notified. "2" becomes 2 and is then cast to OrderActions without a
    // range test.
    const int32_t actionValue = platform::CLng(platform::Variant(std::string(action)));
    auto leg = createComboLeg();
    leg->contractID(platform::libraryKey, contractID);
    leg->action(platform::libraryKey, static_cast<OrderActions>(actionValue));
    leg->ratio(platform::libraryKey, ratio);
    leg->exchange(platform::libraryKey, exchange);
    leg->openClose(platform::libraryKey, openClose);
    add(platform::libraryKey, leg, key);
    return leg;
}

void ComboLegs::add(platform::LibraryKey, const std::shared_ptr<ComboLeg>& leg, std::string_view key) {
    // Storing comes first: listeners find the leg already in the collection, and a refused key
    // raises before anything is announced.
    legs_.Add(leg, key);
    notifyChange(velmora::CollectionItemAdded, leg);
}

std::shared_ptr<ComboLeg> ComboLegs::item(const platform::Variant& index) const {
    return itemAt(legs_, index);
}

void ComboLegs::remove(const platform::Variant& index) {
    // Fetched before the removal because the notification still has to carry the leg; this
    // reference keeps it alive once the collection has let go of it.
    std::shared_ptr<ComboLeg> leg = itemAt(legs_, index);
    removeAt(legs_, index);
    notifyChange(velmora::CollectionItemRemoved, leg);
}

std::shared_ptr<ComboLegs> ComboLegs::Clone(platform::LibraryKey) const {
    auto copy = createComboLegs();
    // Each leg is cloned as well, so changing a leg of the copy does not touch the original.
    // Writing to legs_ directly skips the notification in add.
    for (const auto& leg : legs_)
        copy->legs_.Add(leg->Clone(platform::libraryKey));
    return copy;
}

void ComboLegs::notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<ComboLeg>& leg) {
    // Holds the collection for the length of the call, even if a listener drops the last outside
    // reference to it. Raises if no shared pointer owns the collection.
    auto self = shared_from_this();
    const velmora::CollectionChangeEvent ev{self, changeType, leg};
    listeners_.notify([&](velmora::CollectionChangeListener& l) { l.Change(ev); });
    CollectionChanged(ev);
}

std::shared_ptr<ComboLegs> createComboLegs() {
    return std::make_shared<ComboLegsObject>();
}

} // namespace korvane
