/*
 * Checks the root object's own services: the exchange codes, the validated making of contract
 * specifiers, and the root's lifetime. Each test makes a root of its own, so no test leans on what
 * another did to its root. Refused arguments are checked by error number, source and text, so
 * rewording a message means changing the rows here.
 */
#include "api/core/KorvaneAPI.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace korvane;
using testsupport::expectError;

TEST(KorvaneAPI, ExchangeCodes) {
    auto root = createKorvaneAPI();
    auto codes = root->GetExchangeCodes();
    ASSERT_EQ(codes.size(), 62u);
    EXPECT_EQ(codes.front(), "ACE");
    EXPECT_EQ(codes[20], "GLOBEX");
    EXPECT_EQ(codes.back(), "VWAP");
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end())) << "the search needs ordinal order";
    for (const auto& code : codes)
        EXPECT_TRUE(root->IsValidExchangeCode(code)) << code;

    // The caller gets a copy, so changing it must not reach the list the root hands out next.
    codes[0] = "CHANGED";
    EXPECT_EQ(root->GetExchangeCodes()[0], "ACE");

    // Case is ignored, but the match is otherwise exact: "tse.jpn" passes, while the shorter
    // "TSE.JP" and the trailing blank in "GLOBEX " fail.
    for (const char* valid : {"vwap", "ace", "Globex", "tse.jpn"})
        EXPECT_TRUE(root->IsValidExchangeCode(valid)) << valid;
    for (const char* invalid : {"", "XYZ", "TSE.JP", "GLOBEX "})
        EXPECT_FALSE(root->IsValidExchangeCode(invalid)) << invalid;
}

TEST(KorvaneAPI, NewContractSpecifierChecksInOrder) {
    auto root = createKorvaneAPI();
    const int32_t invalid = platform::errors::InvalidArgument;
    const char* source = "Korvane25.KorvaneAPI::newContractSpecifier";
    // The checks run in the order symbol, exchange, secType, strike, right. The second row has
    // several bad values and reports only the symbol; an option with strike 0 gets past the strike
    // check and fails on right 3. An empty exchange is accepted, and a local symbol makes the
    // symbol unnecessary.
    struct Row {
        const char* localSymbol;
        const char* symbol;
        const char* exchange;
        int32_t sectype;
        double strike;
        int32_t right;
        const char* error; // none: accepted
    } rows[] = {
        {"", "", "", 0, 0, 0, "Symbol must be supplied if localSymbol is not supplied"},
        // The first failing check speaks, in the stated order.
        {"", "", "xyz", 9, -1, 7, "Symbol must be supplied if localSymbol is not supplied"},
        {"", "ES", "xyz", 9, 0, 0, "'xyz' is not a valid exchange code"},
        {"", "ES", "globex", 8, 0, 0, "'8' is not a valid secType"},
        {"", "ES", "", -1, 0, 0, "'-1' is not a valid secType"},
        {"", "ES", "", SecTypeOption, -1, 3, "strike must be > 0"},
        {"", "ES", "", SecTypeOption, 0, 3, "'3' is not a valid option right"},
        {"", "ES", "", SecTypeFuturesOption, 100, -1, "'-1' is not a valid option right"},
        {"ESZ6", "", "", 0, 0, 0, nullptr},
        {"", "ES", "globex", SecTypeFuture, -1, 9, nullptr}, // no strike or right check for futures
        {"", "ES", "", SecTypeOption, 0, OptNone, nullptr},
    };
    for (const auto& r : rows) {
        auto make = [&] {
            return root->newContractSpecifier(r.localSymbol, r.symbol, r.exchange, r.sectype, "", "", r.strike,
                                              r.right);
        };
        if (r.error) {
            expectError(make, invalid, source, r.error);
        } else {
            auto spec = make();
            ASSERT_NE(spec, nullptr);
            EXPECT_FALSE(spec->Locked(platform::libraryKey));
            EXPECT_FALSE(spec->hasComboLegs(platform::libraryKey));
        }
    }
    auto spec = root->newContractSpecifier("esz6", "es", "globex", SecTypeFuture, "usd", "200612ab");
    // The key is in upper case and takes six characters of the expiry, "200612" from "200612ab",
    // while expiry() keeps the text as given.
    EXPECT_EQ(spec->key(), "ESZ6|2|ES|200612|0|0|GLOBEX|USD");
    EXPECT_EQ(spec->expiry(), "200612ab");
}

TEST(KorvaneAPI, ItsChildrenDoNotKeepItAlive) {
    auto root = createKorvaneAPI();
    auto provider = std::make_shared<testsupport::FakeRealtimeDataProvider>("Feed");
    root->ServiceProviders()->add(provider);
    auto registry = root->ServiceProviders();
    auto tickers = root->Tickers();
    // A weak reference, so the test doesn't itself hold the root. The registry and tickers are
    // still held when it expires, which shows that neither owns the root.
    std::weak_ptr<KorvaneAPI> watch = root;
    root.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(provider->terminated) << "releasing the root terminates no provider";
    // What the client still holds goes on working without it.
    EXPECT_EQ(tickers->add(false)->handle(), 0);
    // Removal is what terminates the provider, and it works with the root gone.
    registry->remove(provider);
    EXPECT_TRUE(provider->terminated);
}

} // namespace
