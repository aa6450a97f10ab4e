/*
 * Exercises contract specifiers and their combo legs, both through the client's methods and
 * through the korvanesp interfaces that providers use on the same objects. Most tests start from
 * one future contract, change it with the library key and then compare its key, its text form or
 * its legs. The leg collection is made when first asked for, so the tests ask hasComboLegs when
 * they need to know whether one exists. Locking, cloning and storing are checked on the specifier
 * and its legs together, since each has to carry over to the collection.
 */
#include "api/contracts/ContractSpecifier.h"
#include "api/common/PropertyBag.h"
#include "api/contracts/ComboLeg.h"
#include "api/contracts/ComboLegInternal.h"
#include "api/contracts/ComboLegs.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/IComboLeg.h"
#include "spinterfaces/IComboLegs.h"
#include "spinterfaces/IContractSpecifier.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;

// The texts are given in lower case so that a test sees whether a setter raised them. Strike and
// right stay unset, which is why they show as 0 in keys and are absent from the text form. Each
// call makes a new unlocked specifier without a leg collection, so tests can change theirs freely.
std::shared_ptr<ContractSpecifier> future(const char* expiry = "200612") {
    auto s = createContractSpecifier();
    s->localSymbol(platform::libraryKey, "xyzz6");
    s->symbol(platform::libraryKey, "xyz");
    s->exchange(platform::libraryKey, "globex");
    s->sectype(platform::libraryKey, SecTypeFuture);
    s->currencyCode(platform::libraryKey, "usd");
    s->expiry(platform::libraryKey, expiry);
    return s;
}

// The result is a second view of the same object and shares its ownership: what is set through one
// view is read through the other. It would be null if the class stopped implementing the
// interface.
std::shared_ptr<korvanesp::IContractSpecifier> asInterface(const std::shared_ptr<ContractSpecifier>& s) {
    return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(s);
}

class RecordingListener : public velmora::CollectionChangeListener {
public:
    // Only the kind of change is kept, in the order of the calls, so the size of the list tells
    // how many notifications have arrived so far.
    void Change(const velmora::CollectionChangeEvent& ev) override { changes.push_back(ev.changeType); }
    std::vector<int32_t> changes;
};

TEST(ContractSpecifier, SettersUpperCaseTheTextFieldsButNotTheExpiry) {
    // The lower-case tail of the expiry would come back as "200612AB" if that setter treated its
    // text like the others.
    auto s = future("200612ab");
    EXPECT_EQ(s->symbol(), "XYZ");
    EXPECT_EQ(s->exchange(), "GLOBEX");
    EXPECT_EQ(s->localSymbol(), "XYZZ6");
    EXPECT_EQ(s->currencyCode(), "USD");
    EXPECT_EQ(s->expiry(), "200612ab");

    // The provider's view stores the same way.
    auto i = asInterface(createContractSpecifier());
    i->Symbol("abc");
    i->Exchange("ecbot");
    i->Expiry("200703x");
    EXPECT_EQ(i->Symbol(), "ABC");
    EXPECT_EQ(i->Exchange(), "ECBOT");
    EXPECT_EQ(i->Expiry(), "200703x");
}

TEST(ContractSpecifier, KeyJoinsEightPartsAndKeepsSixCharactersOfTheExpiry) {
    auto s = createContractSpecifier();
    // The parts are local symbol, security type, symbol, expiry, strike, right, exchange and
    // currency code. An unset text leaves its place empty and an unset number gives 0, but the
    // seven bars remain, so a part keeps its position.
    EXPECT_EQ(s->key(), "|0|||0|0||");
    EXPECT_EQ(s->ToString(), "");

    auto noLocal = future();
    // A specifier without a local symbol still has a usable key: it begins with the bar, and the
    // other seven parts identify the contract.
    noLocal->localSymbol(platform::libraryKey, "");
    EXPECT_EQ(noLocal->key(), "|2|XYZ|200612|0|0|GLOBEX|USD");

    // Both expiries are cut to "200612" in the key. Equals goes by the key, so a contract given by
    // month matches the same one given by day.
    auto month = future("200612");
    auto day = future("20061215");
    EXPECT_EQ(month->key(), day->key());
    EXPECT_TRUE(month->Equals(day));

    // The legs do not enter the key.
    day->ComboLegs()->addLeg("", 5, "1", 2, "GLOBEX", LegOpenPos);
    EXPECT_TRUE(month->Equals(day));

    auto option = future();
    // The strike enters the key even when the right is OptNone, and 1400 is written there without
    // decimals. The text form shows the strike only along with a real right, as the call at 12.5
    // does below.
    option->strike(platform::libraryKey, 1400);
    option->right(platform::libraryKey, OptNone);
    EXPECT_EQ(option->key(), "XYZZ6|2|XYZ|200612|1400|0|GLOBEX|USD");
    EXPECT_EQ(option->ToString().find("strike"), std::string::npos);
    option->strike(platform::libraryKey, 12.5);
    option->right(platform::libraryKey, OptCall);
    EXPECT_NE(option->ToString().find("right=Call; strike=12.5; "), std::string::npos);
}

TEST(ContractSpecifier, EqualityAndFuzzyEquality) {
    auto globex = future();
    auto ecbot = future();
    // Only the exchange part of the key now differs. That is enough to make Equals false, while
    // the fuzzy comparison passes over it; the interface's two methods must agree with the
    // client's.
    ecbot->exchange(platform::libraryKey, "ecbot");
    EXPECT_FALSE(globex->Equals(ecbot));
    EXPECT_TRUE(globex->FuyEquals(ecbot));
    EXPECT_TRUE(asInterface(globex)->FuzzyEquals(asInterface(ecbot)));
    EXPECT_FALSE(asInterface(globex)->Equals(asInterface(ecbot)));
    // The key is compared exactly, and the expiry is the one text kept as given.
    EXPECT_FALSE(future("20061x")->Equals(future("20061X")));
}

// An IContractSpecifier of anyone else's making.
class ForeignSpecifier : public korvanesp::IContractSpecifier {
public:
    void ComboLegs(const std::shared_ptr<korvanesp::IComboLegs>&) override {}
    std::shared_ptr<korvanesp::IComboLegs> ComboLegs() override { return nullptr; }
    void CurrencyCode(const std::string&) override {}
    std::string CurrencyCode() const override { return {}; }
    void Exchange(const std::string&) override {}
    std::string Exchange() const override { return {}; }
    void Expiry(const std::string&) override {}
    std::string Expiry() const override { return {}; }
    // This is exactly the key of a blank specifier, and both comparisons here answer true. A
    // comparison that went by the key alone would therefore succeed, so the error expected below
    // can only come from the type of the object.
    std::string Key() const override { return "|0|||0|0||"; }
    void LocalSymbol(const std::string&) override {}
    std::string LocalSymbol() const override { return {}; }
    void Locked(bool) override {}
    bool Locked() const override { return false; }
    void Right(OptionRights) override {}
    OptionRights Right() const override { return OptNone; }
    void SecType(SecurityTypes) override {}
    SecurityTypes SecType() const override { return SecTypeNone; }
    void Strike(double) override {}
    double Strike() const override { return 0; }
    void Symbol(const std::string&) override {}
    std::string Symbol() const override { return {}; }
    std::shared_ptr<korvanesp::IContractSpecifier> Clone() const override { return nullptr; }
    bool Equals(const std::shared_ptr<korvanesp::IContractSpecifier>&) const override { return true; }
    bool FuzzyEquals(const std::shared_ptr<korvanesp::IContractSpecifier>&) const override { return true; }
    std::string ToString() const override { return {}; }
};

TEST(ContractSpecifier, ComparingWithAForeignSpecifierIsATypeMismatch) {
    auto blank = asInterface(createContractSpecifier());
    auto foreign = std::make_shared<ForeignSpecifier>();
    // The blank specifier is the one asked, so its own code has to refuse the argument. The answer
    // is an error and not false: a caller that mixes implementations must be ready for it.
    expectError([&] { blank->Equals(foreign); }, platform::vberr::TypeMismatch);
    expectError([&] { blank->FuzzyEquals(foreign); }, platform::vberr::TypeMismatch);
}

TEST(ContractSpecifier, TextFormListsTheFieldsThatAreSetThenTheLegs) {
    auto s = future();
    // Each field is written as name=value followed by a semicolon and a space, also after the last
    // one, so that the legs can be appended directly.
    EXPECT_EQ(s->ToString(),
              "localsymbol=XYZZ6; symbol=XYZ; sectype=Future; expiry=200612; exchange=GLOBEX; currencycode=USD; ");
    // ComboLegs() can't be used for this check, because calling it would itself make the
    // collection.
    EXPECT_FALSE(s->hasComboLegs(platform::libraryKey)) << "the text form never makes a collection";

    s->sectype(platform::libraryKey, SecTypeBag);
    s->ComboLegs()->addLeg("", 5, "1", 2, "globex", LegOpenPos);
    const std::string text = s->ToString();
    // Legs are numbered from 1. The action "1" appears as the word Buy, while openclose stays a
    // number, and the exchange given as "globex" has been raised to upper case.
    const std::string suffix = "Combo leg1:; action=Buy; contractid=5; exchange=GLOBEX; openclose=1; ratio=2; ";
    ASSERT_GE(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
}

TEST(ContractSpecifier, LockRefusesOnlyAddLeg) {
    auto s = future();
    s->ComboLegs()->addLeg("a", 1, "1", 1, "GLOBEX", LegOpenPos);
    // The collection already exists at this point, so the lock has to be passed on to it; the
    // specifier made later in this test covers the other order.
    s->Locked(platform::libraryKey, true);
    auto legs = s->ComboLegs();
    expectError([&] { legs->addLeg("", 2, "1", 1, "GLOBEX", LegOpenPos); }, platform::errors::InvalidState,
                "Korvane25.ComboLegs::addLeg", "Can't add leg: the object is locked");
    EXPECT_EQ(legs->Count(), 1);

    // The lock does not guard the specifier's own setters, nor the provider's Add or the removal
    // of a leg. Code that relies on a locked specifier staying unchanged must not use these.
    s->symbol(platform::libraryKey, "abc");
    EXPECT_EQ(s->symbol(), "ABC");
    auto ilegs = std::dynamic_pointer_cast<korvanesp::IComboLegs>(legs);
    ilegs->Add(ilegs->NewComboLeg(), "b");
    EXPECT_EQ(legs->Count(), 2);
    legs->remove(platform::Variant("a"));
    EXPECT_EQ(legs->Count(), 1);

    // A collection made after the lock starts locked.
    auto later = future();
    later->Locked(platform::libraryKey, true);
    EXPECT_TRUE(later->ComboLegs()->Locked(platform::libraryKey));
}

TEST(ContractSpecifier, CloneCopiesLockAndLegsWithoutKeys) {
    auto s = future();
    s->ComboLegs()->addLeg("first", 7, "2", 3, "GLOBEX", LegClosePos);
    s->Locked(platform::libraryKey, true);
    auto copy = s->Clone(platform::libraryKey);
    EXPECT_TRUE(copy->Locked(platform::libraryKey));
    EXPECT_TRUE(copy->ComboLegs()->Locked(platform::libraryKey));
    EXPECT_EQ(copy->key(), s->key());
    ASSERT_EQ(copy->ComboLegs()->Count(), 1);
    // The legs are copied one by one: the objects differ but their texts agree, so a change to a
    // leg of the copy does not reach the source.
    EXPECT_NE(copy->ComboLegs()->item(1), s->ComboLegs()->item(1));
    EXPECT_EQ(copy->ComboLegs()->item(1)->ToString(), s->ComboLegs()->item(1)->ToString());
    // The copied leg can be found by position only. Looking up its old key fails as it does for a
    // key that was never used.
    expectError([&] { copy->ComboLegs()->item(platform::Variant("first")); }, platform::vberr::InvalidProcedureCall);

    // Cloning must not create a collection in passing, or the copy would report legs where its
    // source has none.
    auto plain = future()->Clone(platform::libraryKey);
    EXPECT_FALSE(plain->hasComboLegs(platform::libraryKey));
}

TEST(ComboLegs, AddLegReadsTheActionAsDigits) {
    auto legs = future()->ComboLegs();
    // The action is a number in text form: "2" becomes ActionSell. A word such as "SELL" is
    // refused before the leg is added, so the count stays at 1.
    EXPECT_EQ(legs->addLeg("", 1, "2", 1, "GLOBEX", LegOpenPos)->action(), ActionSell);
    expectError([&] { legs->addLeg("", 1, "SELL", 1, "GLOBEX", LegOpenPos); }, platform::vberr::TypeMismatch);
    EXPECT_EQ(legs->Count(), 1);

    legs->addLeg("k", 1, "1", 1, "GLOBEX", LegOpenPos);
    // Keys are compared without regard to case, so "K" collides with "k", and the refused leg
    // leaves the collection as it was.
    expectError([&] { legs->addLeg("K", 1, "1", 1, "GLOBEX", LegOpenPos); }, platform::vberr::DuplicateKey);
    EXPECT_EQ(legs->Count(), 2);
    // Positions start at 1, so 3 is past the end of two legs. A bad position and an unknown key
    // raise different errors, and neither changes the collection.
    expectError([&] { legs->item(3); }, platform::vberr::SubscriptOutOfRange);
    expectError([&] { legs->remove(platform::Variant("nothing")); }, platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(legs->Count(), 2);
}

TEST(ComboLegs, ListenersHearEveryRegistrationThenTheEvent) {
    auto legs = future()->ComboLegs();
    auto listener = std::make_shared<RecordingListener>();
    legs->addCollectionChangeListener(listener);
    // The same listener is registered twice on purpose: registrations are not merged, so one
    // change reaches it two times.
    legs->addCollectionChangeListener(listener);
    std::vector<std::string> order;
    auto c = legs->CollectionChanged.connect([&](const velmora::CollectionChangeEvent& ev) {
        // The number of calls already recorded shows the order: 2 after the first change and 4
        // after the second mean that both registrations were served before the event was raised.
        order.push_back("event " + std::to_string(ev.changeType) + " after " +
                        std::to_string(listener->changes.size()));
    });

    legs->addLeg("", 1, "1", 1, "GLOBEX", LegOpenPos);
    legs->remove(1);
    EXPECT_EQ(listener->changes,
              (std::vector<int32_t>{velmora::CollectionItemAdded, velmora::CollectionItemAdded,
                                    velmora::CollectionItemRemoved, velmora::CollectionItemRemoved}));
    EXPECT_EQ(order, (std::vector<std::string>{"event 1 after 2", "event 2 after 4"}));

    // One call takes out both registrations. The leg added next would otherwise bring the count to
    // 5 or 6.
    legs->removeCollectionChangeListener(listener.get());
    legs->addLeg("", 1, "1", 1, "GLOBEX", LegOpenPos);
    EXPECT_EQ(listener->changes.size(), 4u);
}

TEST(ComboLeg, StoredFormKeepsAllFiveFields) {
    auto leg = createComboLeg();
    leg->contractID(platform::libraryKey, 42);
    leg->action(platform::libraryKey, ActionSell);
    leg->ratio(platform::libraryKey, 3);
    leg->exchange(platform::libraryKey, "globex");
    leg->openClose(platform::libraryKey, LegClosePos);
    auto bag = createPropertyBag();
    leg->WriteProperties(platform::libraryKey, *bag);
    // The names are the stored form, so renaming one means that bags written earlier no longer
    // supply that field.
    EXPECT_EQ(bag->Names(), (std::vector<std::string>{"conid", "action", "ratio", "exchange", "openclose"}));

    auto restored = createComboLeg();
    restored->ReadProperties(platform::libraryKey, *bag);
    // The text form covers the five fields, so comparing it checks them at once.
    EXPECT_EQ(restored->ToString(), leg->ToString());
    EXPECT_EQ(restored->openClose(), LegClosePos);
}

TEST(ContractSpecifier, StoredFormRestoresValuesAsStoredAndKeepsLegs) {
    auto s = future();
    s->ComboLegs()->addLeg("", 5, "1", 2, "GLOBEX", LegOpenPos);
    auto bag = createPropertyBag();
    s->WriteProperties(platform::libraryKey, *bag);
    // The currency is stored under "curency", and reading must use the same spelling; the check
    // for USD below depends on it.
    EXPECT_EQ(bag->Names(), (std::vector<std::string>{"symbol", "secType", "expiry", "strike", "right", "exchange",
                                                      "curency", "localSymbol", "combolegs"}));
    // Writing a name again replaces its value. The setter would turn this into "LOWER", so getting
    // "lower" back shows that reading fills the field directly.
    bag->WriteProperty("symbol", "lower");

    auto restored = createContractSpecifier();
    restored->ReadProperties(platform::libraryKey, *bag);
    EXPECT_EQ(restored->symbol(), "lower") << "restoring does not upper-case";
    EXPECT_EQ(restored->currencyCode(), "USD");
    ASSERT_TRUE(restored->hasComboLegs(platform::libraryKey));
    EXPECT_EQ(restored->ComboLegs()->Count(), 1);

    // An unreadable collection leaves none, and the rest is still restored.
    bag->WriteProperty("combolegs", "garbage");
    auto again = createContractSpecifier();
    again->ReadProperties(platform::libraryKey, *bag);
    EXPECT_FALSE(again->hasComboLegs(platform::libraryKey));
    EXPECT_EQ(again->localSymbol(), "XYZZ6");
}

} // namespace
