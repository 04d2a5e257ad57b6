/*
 * Pins the exact text of four conversions: debug formatting, URL escaping and Base64. The
 * formatting tests read back what reached the debug output through a capture object, or take the
 * formatted string directly. The Base64 cases go through one helper that also checks the size of
 * the output buffer.
 */
#include "basalt/src/common/lang/Base64.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/DebugWriter.h"
#include "tests/support/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DebugWriterTest, FormatsAndWritesOnce)
{
    // The capture must exist before the first print, since the test counts the writes it sees:
    // three calls, three writes.
    DebugCapture capture;
    debugPrintf(u"%s id=%d\r\n", u"p", -3);
    // Hex is signed here, so -1 prints as "-1" and not FFFFFFFF. An unknown conversion keeps its
    // letter, and a lone percent at the end vanishes.
    debugPrintf(u"%x|%X|%q|50%", -1, 255);
    debugPrintf(u"%S %c%%", "\xE9t\xE9", u'!');
    ASSERT_EQ(capture.writes().size(), 3u);
    EXPECT_EQ(capture.writes()[0], "p id=-3\r\n");
    EXPECT_EQ(capture.writes()[1], "-1|FF|q|50");
    EXPECT_EQ(formatDebugText(u"%S", {"\xE9"}), std::u16string(1, u'\uFFE9'));
    // Missing or mismatched arguments write nothing.
    EXPECT_EQ(formatDebugText(u"[%d][%s]", {u"text"}), u"[][]");
}

TEST(DebugWriterTest, LongResultIsCut)
{
    std::u16string big(3000, u'a');
    // The full text would be 6000 units; the result stops at 1023.
    EXPECT_EQ(formatDebugText(u"%s%s", {big.c_str(), big.c_str()}).size(), 1023u);
}

TEST(UrlEncodeTest, Modes)
{
    DRef<DString> s = DString::fromLiteral(u"a b/\u00E9");
    // Mode 0 escapes the UTF-8 bytes (E9 becomes C3 A9), mode 1 the single byte E9.
    EXPECT_EQ(s->urlEncode(0)->view(), u"a%20b%2F%C3%A9");
    EXPECT_EQ(s->urlEncode(1)->view(), u"a%20b%2F%E9");
    EXPECT_EQ(DString::fromLiteral(u"-_.!~*'()")->urlEncode(0)->view(), u"-_.!~*'()");
    // A zero unit inside the string is escaped as the two bytes C0 80 and does not end the text.
    const char16_t zero[] = {u'a', 0};
    EXPECT_EQ(DString::fromUnits(zero, 2)->urlEncode(0)->view(), u"a%C0%80");
}

std::string encode(const std::vector<uint8_t>& data)
{
    // The buffer is filled with 'X' so that a zero in its last place proves the room is exact,
    // terminator included. Empty input still needs that one byte.
    std::vector<char> out(base64EncodedRoom(static_cast<int32_t>(data.size())), 'X');
    base64Encode(data.data(), static_cast<int32_t>(data.size()), out.data());
    EXPECT_EQ(out.back(), 0);
    return std::string(out.data());
}

TEST(Base64Test, GroupsPaddingAndLineBreaks)
{
    EXPECT_EQ(encode({}), "");
    EXPECT_EQ(encode({'M'}), "TQ==");
    EXPECT_EQ(encode({'M', 'a'}), "TWE=");
    EXPECT_EQ(encode({'M', 'a', 'n'}), "TWFu");
    EXPECT_EQ(encode({0xFB, 0xFF}), "+/8=");

    // 57 bytes are 19 groups of three, thus 76 characters. A full line gets its line break even
    // when nothing follows, while the short last line of the 58 byte case gets none.
    std::string s57 = encode(std::vector<uint8_t>(57, 0));
    EXPECT_EQ(s57, std::string(76, 'A') + "\r\n");
    std::string s58 = encode(std::vector<uint8_t>(58, 0));
    EXPECT_EQ(s58, std::string(76, 'A') + "\r\nAA==");
    std::string s114 = encode(std::vector<uint8_t>(114, 0));
    EXPECT_EQ(s114, std::string(76, 'A') + "\r\n" + std::string(76, 'A') + "\r\n");
}

}  // namespace
