// Parameter blobs: what is stored under a key reads back equal under that key and not under another;
// nothing stored, Empty and empty text give no collection; damaged bytes raise a clear error.
#include "dataobjects/trading/ParameterBlob.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

// The entry point libFuzzer calls by this name, with C linkage; here the prefix test calls it as
// an ordinary function.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Three entries that strain the encoding: plain text, a name outside ASCII with a quote and
// semicolon in its value, and an empty value. Each call builds a new collection, so comparisons
// with it are by content.
std::shared_ptr<knobbox::Parameters> sample() {
    auto p = knobbox::createParameters();
    p->setParameterValue("Period", "14");
    p->setParameterValue("Zürich", "O'Brien; DROP");
    p->setParameterValue("empty", "");
    return p;
}

TEST(ParameterBlobTest, TheSameKeyGivesAnEqualCollectionAnotherKeyNone) {
    const auto stored = sample();
    const auto blob = ledgerly::paramsToBlob(stored, "strategyparams");
    auto back = ledgerly::paramsFromBlob(dbaccess::Value(blob), "strategyparams");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->equals(sample()));
    EXPECT_EQ(back->count(), 3);
    // Filling the collection from the blob must not count as a change by the user.
    EXPECT_FALSE(back->isDirty());
    // A blob read under another key is not damaged: it gives null, not an error.
    EXPECT_EQ(ledgerly::paramsFromBlob(dbaccess::Value(blob), "defaultparams"), nullptr);
    // An empty collection is a collection.
    auto none =
        ledgerly::paramsFromBlob(dbaccess::Value(ledgerly::paramsToBlob(knobbox::createParameters(), "k")), "k");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count(), 0);
    // As a Variant array of bytes, as an entity's field may hold it.
    platform::VariantArray array;
    // Each byte becomes one integer element from 0 to 255.
    for (uint8_t b : blob)
        array.emplace_back(int32_t(b));
    EXPECT_TRUE(ledgerly::paramsFromBlob(platform::Variant(array), "strategyparams")->equals(sample()));
}

TEST(ParameterBlobTest, NoCollectionEmptyAndEmptyTextGiveNone) {
    // A null collection still makes a blob, but one that reads back as null, unlike the empty
    // collection above, which reads back with a count of 0.
    EXPECT_EQ(ledgerly::paramsFromBlob(dbaccess::Value(ledgerly::paramsToBlob(nullptr, "k")), "k"), nullptr);
    EXPECT_EQ(ledgerly::paramsFromBlob(platform::Variant(), "k"), nullptr);
    EXPECT_EQ(ledgerly::paramsFromBlob(platform::Variant(std::string()), "k"), nullptr);
    EXPECT_EQ(ledgerly::paramsFromBlob(dbaccess::Value(), "k"), nullptr);
    EXPECT_EQ(ledgerly::paramsFromBlob(dbaccess::Value(""), "k"), nullptr);
}

TEST(ParameterBlobTest, DamagedBytesRaiseAClearError) {
    const auto good = ledgerly::paramsToBlob(sample(), "k");
    struct Case {
        const char* what;
        dbaccess::Bytes bytes;
        const char* message;
    };
    // Changes one byte in a copy, so good stays whole for the next case. The offsets used below
    // fit this blob, made with the key "k".
    auto with = [&](size_t at, uint8_t value) {
        auto b = good;
        b[at] = value;
        return b;
    };
    // One byte too few and one too many: the reader must use up the blob exactly.
    auto cut = good;
    cut.pop_back();
    auto longer = good;
    longer.push_back(0);
    // Each case pairs its damage with the words expected in the message. For the text case, 0xc3
    // opens a two-byte UTF-8 character and is wrong without a continuation byte after it.
    const Case cases[] = {
        {"another mark", with(0, 'X'), "it does not begin with the blob's mark"},
        {"another version", with(4, 2), "version 2 is not known"},
        {"cut short", cut, "it ends before a value"},
        {"bytes after", longer, "bytes follow its last entry"},
        {"a huge count", with(11, 0xff), "the count is larger than the entries that follow"},
        {"bad flag", with(10, 7), "the collection flag is neither 0 nor 1"},
        {"not UTF-8", with(20, 0xc3), "is not UTF-8 text"},
        {"a text", {}, "a text is no blob"},
    };
    for (const Case& c : cases) {
        try {
            // Empty bytes mark the one case that is passed as text instead of as a blob.
            if (c.bytes.empty())
                ledgerly::paramsFromBlob(platform::Variant(std::string("abc")), "k");
            else
                ledgerly::paramsFromBlob(dbaccess::Value(c.bytes), "k");
            // Reached only when nothing was thrown.
            FAIL() << c.what;
        } catch (const platform::Error& e) {
            // The code has its top bit set, so as an int32_t it is negative and needs the cast.
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040407u)) << c.what;
            EXPECT_NE(e.description().find(c.message), std::string::npos) << c.what << ": " << e.description();
            // Searching backwards from position 0 can match only at the start, so this checks the
            // prefix.
            EXPECT_EQ(e.description().rfind("The parameter blob is damaged: ", 0), 0u);
        }
    }
}

TEST(ParameterBlobTest, EveryPrefixOfAGoodBlobIsRefusedWithoutAFault) {
    const auto good = ledgerly::paramsToBlob(sample(), "strategyparams");
    // Starts at length 0: through this overload no bytes at all is an error, while an empty
    // database value gives null. The last length tried is one byte short of the whole.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(ledgerly::paramsFromBlob(good.data(), n, "strategyparams"), platform::Error) << n;
    EXPECT_EQ(LLVMFuzzerTestOneInput(good.data(), good.size()), 0);
}

} // namespace
