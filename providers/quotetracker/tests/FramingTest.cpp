// Reply frames in arrivals of any size, the field descriptions and the decoding of field records, and the
// seeded run of the fuzz target under the sanitizers.
#include "providers/quotetracker/tests/QuoteTestSupport.h"

#include "platform/Error.h"
#include "providers/quotetracker/FrameDecoder.h"

#include <random>

// Tests a quote feed's reply path from raw bytes up to delivered ticks. Bytes appended to a
// FrameDecoder come out as frames of a two-letter type and a body; a RecordReader then walks a
// body as field ids and values, using a table of descriptors to know how long each value is. The
// connection tests send such bytes through a whole client, where a DE reply has to build that
// table before quotes can be read. Damaged input must end in a platform::Error or a reported fatal
// error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tickferry::test {
namespace {

using testsupport::qtFrame;
using testsupport::QtRecord;

// Takes out the frames that are complete and leaves a partial one in the decoder, so a test can
// append more and drain again. Each is copied to a string before the next call reuses f.
std::vector<std::string> drain(FrameDecoder& d) {
    std::vector<std::string> out;
    Frame f;
    while (d.next(f))
        out.push_back(std::string(f.type) + ":" + std::string(f.body));
    return out;
}

TEST(FrameDecoder, WaitsForWholeFramesAndKeepsAHeaderAlreadyRead) {
    FrameDecoder d;
    // These are 7 and 5 bytes long: a header of four bytes, type then length, and the body. The
    // length counts the header too.
    const std::string two = qtFrame("ZZ", "abc") + qtFrame("ER", "x");
    d.append(two.data(), 3); // three bytes alone wait
    EXPECT_TRUE(drain(d).empty());
    EXPECT_FALSE(d.headerPending());
    d.append(two.data() + 3, 2); // header and one body byte
    EXPECT_TRUE(drain(d).empty());
    EXPECT_TRUE(d.headerPending()); // kept; not read again
    EXPECT_EQ(d.pendingBytes(), 1u);
    d.append(two.data() + 5, two.size() - 5); // the rest and a whole second frame in one arrival
    EXPECT_EQ(drain(d), (std::vector<std::string>{"ZZ:abc", "ER:x"}));
    EXPECT_EQ(d.pendingBytes(), 0u);
}

TEST(FrameDecoder, ReadsTheLengthUnsignedAndRefusesOneBelowItsHeader) {
    FrameDecoder d;
    // The length sent is 40004, which a signed 16-bit read would turn into -25532.
    const std::string big = qtFrame("ZZ", std::string(40000, 'q')); // above 32767
    d.append(big.data(), big.size());
    const auto frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 3u + 40000u);

    // Lengths 0 and 3 are both less than the four bytes of the header itself, so the body size
    // would come out negative.
    for (const char* header : {"ZZ\x00\x00", "ZZ\x03\x00"}) {
        FrameDecoder bad;
        bad.append(header, 4);
        Frame f;
        try {
            bad.next(f);
            ADD_FAILURE() << "accepted";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), qterr::ReplyFailed);
        }
    }
}

TEST(RecordReader, ReadsEachValueTypeAndNeverPastTheBody) {
    // Ten slots, ids 0 to 9. Id 7 lies inside with a default descriptor, which is no error; ids 12
    // and -3 below lie outside, which is.
    std::vector<FieldDescriptor> table(10);
    table[1] = {"Symbol", FieldValueText, 0};
    table[2] = {"Bid", FieldValueFloat, 0};
    table[3] = {"Wide", FieldValueInt, 8};
    table[4] = {"Code", FieldValueText, 3};
    table[5] = {"Flag", FieldValueChar, 1};
    table[6] = {"Bytes", FieldValueChar, 2};
    // Text without a size runs to its NUL, while text of size 3 is just XYZ with none after it.
    // The 77 given with the wide integer does not show in the value read. The byte 200 must not
    // come out as a negative char.
    const std::string body = QtRecord()
                                 .text(1, "ES")
                                 .number(2, 25.5)
                                 .wideInteger(3, 300, 77)
                                 .raw(std::string("\x04\x00XYZ", 5))
                                 .byte(5, 200)
                                 .raw(std::string("\x06\x00\x01\x02", 4))
                                 .raw(std::string("\x07\x00", 2)) // not described: nothing read
                                 .body();
    RecordReader r(body, table);
    int16_t id = 0;
    FieldValue v;
    std::vector<std::string> seen;
    std::string scratch;
    while (r.next(id, v))
        seen.push_back(
            std::to_string(id) + "=" +
            (v.kind == ValueKind::Bytes ? std::to_string(v.text.size()) + " bytes" : std::string(toText(v, scratch))));
    EXPECT_EQ(seen, (std::vector<std::string>{"1=ES", "2=25.5", "3=300", "4=XYZ", "5=200", "6=2 bytes", "7="}));
    // Equal counts show that the undescribed id 7 used up its own two bytes and nothing more.
    EXPECT_EQ(r.bytesRead(), body.size());

    // Cut anywhere inside a value, or an id outside the table: the reply fails.
    struct Case {
        std::string body;
        const char* why;
    };
    // ES takes five bytes with its id and NUL and is cut to four; the double keeps seven of its
    // eight bytes, the wide integer five of eight.
    const Case cases[] = {
        {QtRecord().text(1, "ES").body().substr(0, 4), "text without its NUL"},
        {QtRecord().number(2, 1).body().substr(0, 9), "double cut short"},
        {QtRecord().wideInteger(3, 1).body().substr(0, 7), "8-byte int cut short"},
        {QtRecord().integer(12, 1).body(), "id past the table"},
        {QtRecord().integer(-3, 1).body(), "negative id"},
        {std::string("\x01", 1), "half an id"},
    };
    for (const auto& c : cases) {
        RecordReader bad(c.body, table);
        try {
            while (bad.next(id, v)) {
            }
            ADD_FAILURE() << c.why;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), qterr::ReplyFailed) << c.why;
        }
    }
}

// The text is fourteen digits, day first, so 04072006 is 4 July. Refused are month 13, day 0, 31
// April, thirteen digits, hour 25 and a letter in the last place.
TEST(RecordReader, QuoteTimesAreDayMonthYearAndRefuseWhatIsNoDate) {
    EXPECT_DOUBLE_EQ(parseQuoteTime("04072006123456"),
                     platform::DateSerial(2006, 7, 4) + platform::TimeSerial(12, 34, 56));
    for (const char* bad :
         {"04132006120000", "04002006120000", "31042006120000", "0407200612000", "04072006250000", "0407200612000x"})
        EXPECT_THROW(parseQuoteTime(bad), platform::Error) << bad;
}

class Framing : public QuoteFixture {};

TEST_F(Framing, AKnownRecordGivesOneBidAtEverySplit) {
    const std::string de = "<FIELDS><FIELD ID=\"1\" Type=\"text\">Symbol</FIELD><FIELD ID=\"2\" "
                           "Type=\"float\">Bid</FIELD><FIELD ID=\"9\" Type=\"INT\">BidSize</FIELD></FIELDS>";
    // Type L1, length 25 (0x19), id 1 with ES and its NUL, id 2 with the double 25.5, id 9 with
    // the int 300 (0x012C, low byte first). The explicit size keeps the string from ending at its
    // first zero byte.
    const std::string record("\x4C\x31\x19\x00\x01\x00\x45\x53\x00\x02\x00\x00\x00\x00\x00\x00\x80\x39\x40\x09\x00"
                             "\x2C\x01\x00\x00",
                             25);
    qt.core.fieldsXml = de;
    auto q = connected();
    auto sink = std::make_shared<TickSink>();
    ASSERT_EQ(q->subscribeToL1Quotes(contractFor("ES"), sink), 0);
    // Splits 0 and 25 include an empty arrival. One connection serves all 26 rounds, so a byte
    // left over from one would spoil the next.
    for (size_t split = 0; split <= record.size(); ++split) {
        sink->texts.clear();
        q->receive(platform::libraryKey, record.data(), split);
        q->receive(platform::libraryKey, record.data() + split, record.size() - split);
        EXPECT_EQ(sink->texts, std::vector<std::string>{"bid 25.5 300"}) << "split at " << split;
    }
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(Framing, FieldDescriptionsBuildTheTable) {
    qt.core.fieldsXml = "<FIELDS><FIELD ID=\"1\" Type=\"text\">Symbol</FIELD><FIELD ID=\"2\" Type=\"INT\" "
                        "Size=\"8\">Bid</FIELD><FIELD ID=\"40\" Type=\"odd\" Size=\"\">Other</FIELD></FIELDS>";
    auto q = connected();
    const auto& t = q->fieldDescriptors();
    ASSERT_EQ(t.size(), 50u); // ids 1, 2 and 40: indices 0 to 49
    EXPECT_EQ(t[1].valueType, FieldValueText);
    EXPECT_EQ(t[1].size, 0); // no Size
    EXPECT_EQ(t[2].valueType, FieldValueInt);
    EXPECT_EQ(t[2].size, 8);
    EXPECT_EQ(t[40].valueType, FieldValueNone);
    EXPECT_EQ(t[40].name, "Other");
    EXPECT_EQ(t[7].valueType, FieldValueNone);
    // Every DE rebuilds the table and logs on again.
    qt.core.sendXml("DE", "<FIELDS><FIELD ID=\"3\" Type=\"char\" Size=\"1\">X</FIELD></FIELDS>");
    qt.settle();
    // The new table replaces the old one instead of adding to it. Its length goes up in tens to
    // hold the highest id: 40 needs 50 slots, 3 needs 10.
    EXPECT_EQ(q->fieldDescriptors().size(), 10u);
    EXPECT_EQ(qt.core.requestsWith("<LOGIN>"), 2u);
}

TEST_F(Framing, UnknownTypesAreSkippedWhole) {
    auto q = connected();
    auto sink = std::make_shared<TickSink>();
    q->subscribeToL1Quotes(contractFor("ES"), sink);
    // The unknown frames are passed over by their length. If their bodies were read as fields, the
    // quote behind them in the same arrival would be lost.
    qt.core.send(qtFrame("ZZ", "whatever \x01\x02") + qtFrame("XY", "x") +
                 QtRecord().text(1, "ES").number(3, 7.5).integer(10, 2).frame());
    qt.settle();
    EXPECT_EQ(sink->texts, std::vector<std::string>{"ask 7.5 2"});
}

TEST_F(Framing, BadDescriptionsFailTheReply) {
    struct Case {
        std::string xml;
        std::vector<std::string> providerErrors;
        std::string fatal = "80040200";
    };
    // XML that does not parse, and a DOCTYPE even when well formed, also gives provider error 702.
    // An id of 40000 does not fit a record's signed 16-bit id and a negative one has no slot;
    // these give the fatal error alone.
    const Case cases[] = {
        {"<FIELDS><FIELD", {"702 Field descriptions XML cannot be parsed"}},
        {"<!DOCTYPE FIELDS [<!ENTITY e \"x\">]><FIELDS/>", {"702 Field descriptions XML cannot be parsed"}},
        {"<FIELDS><FIELD ID=\"40000\" Type=\"int\">X</FIELD></FIELDS>", {}},
        {"<FIELDS><FIELD ID=\"-1\" Type=\"int\">X</FIELD></FIELDS>", {}},
        {"<FIELDS><FIELD ID=\"abc\" Type=\"int\">X</FIELD></FIELDS>", {}, "0000000D"}, // type mismatch
    };
    for (const auto& c : cases) {
        testsupport::resetThreadState();
        common = std::make_shared<testsupport::FakeCommonConsumer>();
        qt.core.fieldsXml = c.xml;
        auto q = obtain();
        qt.settle();
        std::vector<std::string> errors;
        for (const auto& e : common->providerErrors)
            errors.push_back(std::to_string(e.number) + " " + e.message);
        EXPECT_EQ(errors, c.providerErrors) << c.xml;
        EXPECT_EQ(fatals(), std::vector<std::string>{c.fatal + " Tickferry.QTAPI::mSocket_DataArrival -1"}) << c.xml;
        EXPECT_FALSE(q->hasSocket());
        EXPECT_EQ(q->connectionState(), ConnNotConnected);
        EXPECT_TRUE(q->givenUp());
        EXPECT_EQ(qt.core.requestsWith("<LOGIN>"), 0u);
        qt.core.allRequests.clear();
    }
}

TEST_F(Framing, SeededRandomInputNeverCrashes) {
    // The fixed seed gives the same 600 inputs on each run, so a crash can be repeated.
    std::mt19937 rng(39);
    const std::string seeds[] = {
        QtRecord().text(1, "ES").number(2, 1.5).integer(9, 3).frame(),
        QtRecord().text(1, "ES").fixedText(15, "04072006120000", 14).wideInteger(6, 5).frame("S1"),
        qtFrame("ER", "<ERROR><ERRORCODE>1</ERRORCODE></ERROR>"),
        qtFrame("DE", "<FIELDS><FIELD ID=\"1\" Type=\"text\"/></FIELDS>"),
        // History replies, laid out as the driver's descriptions say (a volume of 8 bytes).
        QtRecord()
            .text(1, "ES")
            .fixedText(15, "01072006115900", 14)
            .number(7, 1)
            .number(12, 2)
            .number(13, 0.5)
            .number(31, 1.5)
            .wideInteger(6, 7)
            .frame("HO"),
        QtRecord().text(1, "es").fixedText(15, "01072006115800", 14).number(31, 1.5).frame("HO"),
        QtRecord()
            .text(1, "NQ")
            .number(2, 1)
            .number(3, 1.25)
            .number(4, 1.5)
            .wideInteger(6, 10)
            .fixedText(15, "01072006080500", 14)
            .frame("HT"),
        testsupport::qtEndFrame("ES"),
        testsupport::qtEndFrame("NQ"),
    };
    for (int round = 0; round < 600; ++round) {
        std::string in(1, static_cast<char>(rng()));
        const int pieces = 1 + static_cast<int>(rng() % 4);
        for (int p = 0; p < pieces; ++p)
            in += seeds[rng() % std::size(seeds)];
        // Up to five bytes are overwritten after the frames are joined, so lengths, ids and values
        // can be damaged. Index 0 is left as drawn, and the size check keeps the modulus above
        // zero.
        const int flips = static_cast<int>(rng() % 6);
        for (int f = 0; f < flips && in.size() > 1; ++f)
            in[1 + rng() % (in.size() - 1)] = static_cast<char>(rng());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size()), 0);
    }
}

} // namespace
} // namespace tickferry::test
