/*
 * Checks the byte formats of the data streams and the print stream, using byte arrays in memory as
 * source and sink. Input tests wrap literal bytes in a fresh reader, while output tests keep their
 * own handle on the sink and compare its contents after writing. UTF records are checked both ways
 * against one set of expected bytes. Line reading and binary reading share one position, so some
 * tests mix both on a single stream.
 */
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DByteArrayOutputStream.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/io/DPrintStream.h"
#include "basalt/src/common/lang/DString.h"

#include "support/Raises.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using testsupport::byteArray;
using testsupport::bytesText;
using testsupport::expectRaises;

// Each call starts a new stream at position zero, so repeated reads of one constant see the same
// bytes. A plain literal is cut at its first zero byte on conversion to `std::string`, so data
// holding zeros needs the `s` suffix or an explicit length.
DRef<DDataInputStream> over(const std::string& bytes)
{
    return DRef<DDataInputStream>(
        new DDataInputStream(DRef<DInputStream>(new DByteArrayInputStream(byteArray(bytes)))));
}

std::string written(const DRef<DByteArrayOutputStream>& out)
{
    return bytesText(out->toByteArray());
}

// Every line the reader gives until null, joined as "a|b|".
std::u16string lines(const std::string& bytes, int32_t encoding)
{
    DRef<DDataInputStream> in = over(bytes);
    std::u16string all;
    // The bound turns a reader that never gives null into a failed comparison instead of a hang;
    // the cases need three lines at most.
    for (int guard = 0; guard < 100; ++guard) {
        DRef<DString> line = in->readLine(encoding);
        // An empty line is a non-null string of length 0 and still adds its "|", so "\n" gives "|"
        // while no bytes give "".
        if (!line) {
            return all;
        }
        all += std::u16string(line->view()) + u"|";
    }
    return u"(no end)";
}

TEST(DDataInputStream, BigAndLittleEndianIntegers)
{
    const std::string b = "\x80\x00\x00\x01"s;
    // Big-endian order gives 0x80000001, which as a signed value is -2147483648 + 1. Low byte
    // first, the same bytes give 0x01000080.
    EXPECT_EQ(over(b)->readInt(), -2147483647);
    EXPECT_EQ(over(b)->readIntLE(), 0x01000080);
    EXPECT_EQ(over(b)->readUnsignedIntLE(), 0x01000080);
    EXPECT_EQ(over("\xFF\xFE")->readShort(), -2);
    EXPECT_EQ(over("\xFF\xFE")->readUnsignedShort(), 65534);
    EXPECT_EQ(over("\xFE\xFF")->readShortLE(), -2);
    EXPECT_EQ(over("\xFE\xFF")->readUnsignedShortLE(), 65534);
    EXPECT_EQ(over("\x80")->readByte(), -128);
}

TEST(DDataInputStream, ShortDataRaisesEofAfterConsumingWhatWasThere)
{
    DRef<DDataInputStream> in = over("abc");
    // Three of the four bytes needed are there; the failed read uses them up and does not put them
    // back.
    expectRaises<DEOFException>([&] { in->readInt(); });
    EXPECT_EQ(in->available(), 0);
    expectRaises<DEOFException>([&] { over("")->readByte(); });
    expectRaises<DEOFException>([&] { over("a")->readShortLE(); });
    DRef<DbyteArray> buf(new DbyteArray(4));
    expectRaises<DEOFException>([&] { over("ab")->readFully(buf, 3); });
    // A length of zero asks for no data, so this must return normally even at the end of the
    // stream.
    over("")->readFully(buf, 0);
}

TEST(DDataOutputStream, UtfRecordsRoundTrip)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"", std::string("\x00\x00", 2)},
        {std::u16string(1, u'\0'), std::string("\x00\x02\xC0\x80", 4)},
        {u"\u00e9", "\x00\x02\xC3\xA9"s},
        {u"a\u20ac",
            std::string("\x00\x04"
                        "a\xE2\x82\xAC",
                6)},
    };
    for (const auto& c : cases) {
        DRef<DByteArrayOutputStream> sink(new DByteArrayOutputStream());
        DRef<DDataOutputStream> out(new DDataOutputStream(DRef<DOutputStream>(sink)));
        out->writeUTF(DString::fromUnits(c.text.data(), int32_t(c.text.size())));
        EXPECT_EQ(written(sink), c.bytes);
        EXPECT_EQ(over(c.bytes)->readUTF()->view(), c.text);
    }
}

TEST(DDataOutputStream, IntegersAndOversizedUtfRecords)
{
    DRef<DByteArrayOutputStream> sink(new DByteArrayOutputStream());
    DRef<DDataOutputStream> out(new DDataOutputStream(DRef<DOutputStream>(sink)));
    out->writeInt(-2147483647);
    // Only the low eight bits are written, so 0x1FF comes out as FF.
    out->writeByte(0x1FF);
    EXPECT_EQ(written(sink), std::string("\x80\x00\x00\x01\xFF", 5));

    // 21845 three-byte units fill a record exactly; one more cannot be counted.
    std::u16string full(21845, u'\u20ac');
    sink->reset();
    out->writeUTF(DString::fromUnits(full.data(), int32_t(full.size())));
    // 21845 * 3 = 65535 bytes, the largest count two bytes can hold, plus the two count bytes.
    EXPECT_EQ(sink->size(), 65537);
    EXPECT_EQ(over(written(sink))->readUTF()->length(), 21845);

    sink->reset();
    // One more single-byte character makes 65536, which no longer fits the count.
    full += u'x';
    expectRaises<DUTFDataFormatException>(
        [&] { out->writeUTF(DString::fromUnits(full.data(), int32_t(full.size()))); });
    EXPECT_EQ(sink->size(), 0) << "nothing of a record that cannot be counted is written";
}

TEST(DDataInputStream, MalformedUtfRecordRaises)
{
    // The record is complete, but 0x80 cannot start a character, so the content is at fault. The
    // next case promises five bytes and has two, which is an end of data instead.
    expectRaises<DUTFDataFormatException>([] { over(std::string("\x00\x01\x80", 3))->readUTF(); });
    expectRaises<DEOFException>([] {
        over(std::string("\x00\x05"
                         "ab",
                 4))
            ->readUTF();
    });
}

TEST(DDataInputStream, LinesInBytesAndUtf8)
{
    // Encoding 0 widens each byte with its sign, so E9 becomes U+FFE9. Encoding 2 decodes UTF-8
    // and drops EF BB BF even in mid-line; an unfinished character at the end is dropped too, and
    // alone makes no line. A break at the very end adds no empty line.
    struct Case {
        int32_t encoding;
        std::string bytes;
        std::u16string lines;
    } cases[] = {
        {0, "", u""},
        {0, "\n", u"|"},
        {0, "ab\r\nc", u"ab|c|"},
        {0, "ab\ncd\n", u"ab|cd|"},
        {0, "ab\rcd\ref", u"ab|cd|ef|"},  // CR alone loses nothing
        {0, "a\r\rb", u"a||b|"},
        {0, "\r\n\r\n", u"||"},
        {0, "x\r", u"x|"},
        {0, "\xE9", u"\uffe9|"},
        {2, "\xEF\xBB\xBFx\n", u"x|"},
        {2,
            "a\xEF\xBB\xBF"
            "b\r\nc\xC3\xA9\r\xE2\x82\xAC",
            u"ab|c\u00e9|\u20ac|"},
        {2, "\xC3", u""},
        {2, "ab\xE2\x82", u"ab|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines(c.bytes, c.encoding), c.lines) << "encoding " << c.encoding << " of '" << c.bytes << "'";
    }
}

TEST(DDataInputStream, LinesAsUtfRecordsKeepLineBreaksAndEndWithEof)
{
    DRef<DDataInputStream> in = over(std::string("\x00\x03"
                                                 "a\r\n"
                                                 "\x00\x00",
        7));
    EXPECT_EQ(in->readLine(1)->view(), u"a\r\n");
    // A zero count is an empty string, not null. In encoding 1 the end shows up as an exception,
    // so `lines` cannot be used here.
    EXPECT_EQ(in->readLine(1)->length(), 0);
    expectRaises<DEOFException>([&] { in->readLine(1); });
}

TEST(DDataInputStream, ByteAfterALoneCrReachesTheNextReader)
{
    DRef<DDataInputStream> in = over("a\r\x01\x02\x03\x04z");
    EXPECT_EQ(in->readLine(0)->view(), u"a");
    // Telling CR from CR LF means looking at the byte after it. That byte, \x01, must still count
    // as unread: five of seven bytes are left and the position is 2.
    EXPECT_EQ(in->available(), 5);
    EXPECT_EQ(in->getPosition(), 2);
    EXPECT_EQ(in->readInt(), 0x01020304);
    EXPECT_EQ(in->read(), 'z');

    in = over("a\rbcd");
    in->readLine(0);
    uint8_t raw[3];
    // The bulk read must also begin with the byte looked at after the CR.
    EXPECT_EQ(in->read(raw, 3), 3);
    EXPECT_EQ(std::string(raw, raw + 3), "bcd");
}

TEST(DDataInputStream, NullStreamRaisesOnUse)
{
    DRef<DDataInputStream> in(new DDataInputStream(DRef<DInputStream>()));
    expectRaises<DNullPointerException>([&] { in->read(); });
    expectRaises<DNullPointerException>([&] { in->readLine(1); });
    EXPECT_FALSE(in->readLine(0)) << "byte lines end at any ordinary exception";
}

TEST(DPrintStream, WritesUtf8WithCrLfAndNothingWithoutTarget)
{
    DRef<DByteArrayOutputStream> sink(new DByteArrayOutputStream());
    DRef<DPrintStream> out(new DPrintStream(DRef<DOutputStream>(sink)));
    out->println(DString::fromLiteral(u"a"));
    out->print(DString::fromLiteral(u"\u00e9"));
    out->print(DRef<DString>());
    EXPECT_EQ(written(sink), "a\r\n\xC3\xA9null");

    DRef<DPrintStream> none(new DPrintStream(DRef<DOutputStream>()));
    // Without a target each of these calls must do nothing, even with a null array or after
    // `close`; an exception would fail the test.
    none->println(DString::fromLiteral(u"x"));
    none->write(1);
    none->write(DRef<DbyteArray>());
    none->flush();
    none->close();
    none->finalize();
}

}  // namespace
