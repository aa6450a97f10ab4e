/*
 * Drives the codec between values and NUL-terminated fields without a socket. Fields written
 * gather until sendMessage() hands them to the callback as one string; bytes received are appended
 * in pieces of any size and read field by field. A reader commits its position at the start of a
 * message, and if a read turns out incomplete it rewinds there and waits for more bytes. The last
 * tests pin how the input buffer grows, moves its unread tail and refuses input without end.
 */
#include "providers/tws/FieldCodec.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace brokerlink {
namespace {

using namespace std::string_literals;

// The callback copies each message, as it is handed a view. It also holds this, so a Codec must
// stay where it was made.
struct Codec {
    std::vector<std::string> sends;
    FieldCodec codec{[this](std::string_view m) { sends.emplace_back(m); }};
    void in(const std::string& bytes) { codec.append(bytes.data(), bytes.size()); }
};

TEST(FieldCodec, WritesFieldsAndSendsEachMessageWhole) {
    Codec c;
    c.codec.writeStringField(14);
    c.codec.writeStringField(1);
    c.codec.writeStringField("");
    c.codec.writeBooleanField(true);
    c.codec.writeBooleanField(false);
    c.codec.writeDoubleField(50.25);
    c.codec.writeStringField(-7);
    c.codec.sendMessage();
    c.codec.writeStringField("next");
    c.codec.sendMessage();
    ASSERT_EQ(c.sends.size(), 2u);
    // An empty string is just its NUL, and booleans are 1 and 0. Separate literals keep "\0" and a
    // following digit from forming one octal escape.
    EXPECT_EQ(c.sends[0], "14\0"s
                          "1\0"s
                          "\0"s
                          "1\0"s
                          "0\0"s
                          "50.25\0"s
                          "-7\0"s);
    EXPECT_EQ(c.sends[1], "next\0"s); // nothing of the message before
}

TEST(FieldCodec, LongFieldGoesInOneSend) {
    Codec c;
    c.codec.writeStringField(std::string(1500, 'x'));
    c.codec.sendMessage();
    ASSERT_EQ(c.sends.size(), 1u);
    EXPECT_EQ(c.sends[0].size(), 1501u);
}

TEST(FieldCodec, DoublesIgnoreTheMachineLocale) {
    // Copied into a string because a later setlocale() may overwrite the text it points to. In a
    // German locale the decimal sign is a comma, so locale-bound conversion would write "1234,5".
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE"))
        GTEST_SKIP() << "no German locale on this machine";
    Codec c;
    c.codec.writeDoubleField(1234.5);
    c.codec.sendMessage();
    c.in("1234.5\0"s);
    const double read = c.codec.readDouble();
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(c.sends[0], "1234.5\0"s);
    EXPECT_EQ(read, 1234.5);
}

// Six NULs are six empty fields, one for each read. An empty field is a complete one, so
// incomplete() stays false.
TEST(FieldCodec, EmptyFieldReadsAsEmptyAndZero) {
    Codec c;
    c.in("\0\0\0\0\0\0"s);
    EXPECT_EQ(c.codec.readString(), "");
    EXPECT_EQ(c.codec.readLong(), 0);
    EXPECT_EQ(c.codec.readInteger(), 0);
    EXPECT_EQ(c.codec.readSingle(), 0.0f);
    EXPECT_EQ(c.codec.readDouble(), 0.0);
    EXPECT_FALSE(c.codec.readBoolean());
    EXPECT_FALSE(c.codec.incomplete());
}

TEST(FieldCodec, BooleanIsTrueOnlyForOne) {
    Codec c;
    c.in("1\0"s
         "0\0"s
         "\0"s
         "true\0"s
         "TRUE\0"s);
    EXPECT_TRUE(c.codec.readBoolean());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(c.codec.readBoolean());
}

// 13 is for text that is not wholly a number, so "12x" is not read as 12. 6 is for overflow:
// 99999999999 exceeds 32 bits, and 40000 fits a long but exceeds the 16-bit limit of 32767.
TEST(FieldCodec, ConversionFailuresRaiseTheirErrors) {
    struct Case {
        std::string text;
        int32_t number;
        bool integer;
    } cases[] = {{"abc", 13, false}, {"12x", 13, false}, {"99999999999", 6, false}, {"40000", 6, true}};
    for (const auto& k : cases) {
        Codec c;
        c.in(k.text + "\0"s);
        try {
            if (k.integer)
                c.codec.readInteger();
            else
                c.codec.readLong();
            ADD_FAILURE() << k.text << " converted";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), k.number) << k.text;
        }
    }
    Codec c;
    c.in("abc\0"s);
    try {
        c.codec.readLong();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.description(), "Type mismatch");
    }
}

TEST(FieldCodec, UnfinishedFieldIsIncompleteAndConsumesNothing) {
    Codec c;
    c.in("12\0"s
         "34"s);
    c.codec.commitParsePosition();
    EXPECT_EQ(c.codec.readLong(), 12);
    // 0 is also what an empty field gives, so the caller has to ask incomplete() to tell the two
    // apart. The state lasts until the rewind, after which "34" and "5" are read as 345.
    EXPECT_EQ(c.codec.readLong(), 0);
    EXPECT_TRUE(c.codec.incomplete());
    EXPECT_EQ(c.codec.readString(), ""); // and every read after it
    c.codec.rewindToCommit();
    EXPECT_FALSE(c.codec.incomplete());
    c.in("5\0"s);
    EXPECT_EQ(c.codec.readLong(), 12);
    EXPECT_EQ(c.codec.readLong(), 345);
}

// A run of fields longer than the ones the codec remembers, read again from the commit after every byte
// as the dispatcher does: each reading gives the same fields, and only an arrival that ends one reads again.
TEST(FieldCodec, ReadingAgainFromTheCommitGivesTheSameFields) {
    Codec c;
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += std::to_string(i * 37) + '\0';
    c.codec.commitParsePosition();
    int complete = 0;
    int readings = 0;
    for (char b : bytes) {
        c.in(std::string(1, b));
        if (!c.codec.mayProgress()) continue;
        ++readings;
        int read = 0;
        for (; read < 100; ++read) {
            const int32_t value = c.codec.readLong();
            if (c.codec.incomplete()) break;
            ASSERT_EQ(value, read * 37);
        }
        // One byte can end at most one field, so a reading finds as many fields as the last one or
        // one more.
        EXPECT_TRUE(read == complete || read == complete + 1);
        complete = read;
        c.codec.rewindToCommit();
    }
    EXPECT_EQ(complete, 100);
    EXPECT_EQ(readings, 101); // the first byte, then each NUL
}

// The buffer grows by what arrives, not by doubling: 1024 + 3000 = 4024.
TEST(FieldCodec, LargeArrivalGrowsTheBufferByItsSize) {
    Codec c;
    EXPECT_EQ(c.codec.inputSize(), 1024u);
    c.in(std::string(3000, 'a'));
    EXPECT_EQ(c.codec.inputSize(), 4024u);
    EXPECT_EQ(c.codec.writeIndex(), 3000u);
}

// 924 bytes make 231 fields of "xxx" and a NUL, and 100 y's fill the buffer to exactly 1024. Once
// the 231 are read and committed their room can be used again: the 100 unread bytes move to the
// front, the next 200 follow, and the write index is 300 with no growth.
TEST(FieldCodec, UnreadTailMovesToTheFront) {
    Codec c;
    std::string first(924, 'x');
    for (size_t i = 0; i < first.size(); i += 4)
        first[i + 3] = '\0';
    c.in(first + std::string(100, 'y'));
    while (c.codec.readIndex() < 924)
        (void)c.codec.readString();
    c.codec.commitParsePosition();
    ASSERT_EQ(c.codec.readIndex(), 924u);
    c.in(std::string(199, 'z') + "\0"s);
    EXPECT_EQ(c.codec.inputSize(), 1024u);
    EXPECT_EQ(c.codec.readIndex(), 0u);
    EXPECT_EQ(c.codec.writeIndex(), 300u);
    EXPECT_EQ(c.codec.readString(), std::string(100, 'y') + std::string(199, 'z'));
}

TEST(FieldCodec, FieldThatNeverEndsIsRefusedAtTheLimit) {
    Codec c;
    const std::string chunk(1 << 20, 'q');
    bool refused = false;
    for (int i = 0; i < 20 && !refused; ++i) {
        try {
            c.in(chunk);
        } catch (const platform::Error&) {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(c.codec.inputSize(), FieldCodec::InputLimit);
}

} // namespace
} // namespace brokerlink
