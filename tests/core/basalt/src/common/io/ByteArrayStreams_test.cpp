/*
 * Pins down how the in-memory byte streams behave at their edges: end of data, bad ranges, buffer
 * growth, reset and use after close. Each test builds its own streams from short byte lists, and
 * the order of calls within a test matters because later checks depend on the position or capacity
 * left by earlier ones.
 */
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DByteArrayOutputStream.h"
#include "basalt/src/common/lang/DString.h"

#include "support/Raises.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using testsupport::expectRaises;

// Takes ints so that a list can mix numbers, characters and 0xFF without casts; each is cut to its
// low byte.
DRef<DbyteArray> bytes(std::vector<int> values)
{
    DRef<DbyteArray> a(new DbyteArray(int32_t(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i) {
        a->bytes()[i] = uint8_t(values[i]);
    }
    return a;
}

TEST(DByteArrayInputStream, EmptyArrayAnswersEndWithoutErrors)
{
    DRef<DByteArrayInputStream> in(new DByteArrayInputStream(bytes({})));
    DRef<DbyteArray> buf(new DbyteArray(5));
    EXPECT_EQ(in->available(), 0);
    EXPECT_EQ(in->read(), -1);
    EXPECT_EQ(in->read(buf, 0, 5), -1);
    // Asking for zero bytes answers 0 even at the end, where a request for more answers -1.
    EXPECT_EQ(in->read(buf, 0, 0), 0);
    EXPECT_EQ(in->read(buf), -1);
}

TEST(DByteArrayInputStream, ReadSkipResetAndPosition)
{
    DRef<DByteArrayInputStream> in(new DByteArrayInputStream(bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF})));
    uint8_t raw[3];
    EXPECT_EQ(in->read(raw, 3), 3);
    EXPECT_EQ(raw[2], 2);
    // Three of the ten bytes are read, so a skip of 100 stops after the remaining 7. The negative
    // skip then must not move back, which leaves the position at 10.
    EXPECT_EQ(in->skip(100), 7);
    EXPECT_EQ(in->available(), 0);
    EXPECT_EQ(in->skip(-5), 0);
    EXPECT_EQ(in->getPosition(), 10);
    in->reset();
    EXPECT_EQ(in->available(), 10);
    // Nine skipped bytes lead to the last one, 0xFF. It must come back as 255, not as -1, which
    // would look like the end.
    EXPECT_EQ(in->skip(9), 9);
    EXPECT_EQ(in->read(), 0xFF);
    EXPECT_EQ(in->getDataLength(), 10);
    EXPECT_NE(in->getData(), nullptr);
    EXPECT_TRUE(in->getName()->equalsLiteral(u""));
    in->close();
    EXPECT_EQ(in->read(), -1);
    EXPECT_EQ(in->getData(), nullptr);
}

TEST(DByteArrayInputStream, BadArgumentsRaise)
{
    DRef<DByteArrayInputStream> in(new DByteArrayInputStream(bytes({1, 2, 3})));
    DRef<DbyteArray> buf(new DbyteArray(4));
    expectRaises<DNullPointerException>([&] { in->read(DRef<DbyteArray>(), 0, 1); });
    expectRaises<DNullPointerException>([&] { in->read(static_cast<uint8_t*>(nullptr), 1); });
    // A raw pointer carries no length, so a negative count is the only range error that can be
    // caught here.
    expectRaises<DIndexOutOfBoundsException>([&] { in->read(static_cast<uint8_t*>(buf->bytes()), -1); });
    struct Range {
        int32_t offset, count;
    };
    // The buffer holds 4 bytes, so offset 2 with count 3 would end at 5. The two INT_MAX cases
    // overflow if offset and count are added in 32 bits, so a plain sum compared with the length
    // would let them through.
    for (Range r : {Range {-1, 1}, Range {0, -1}, Range {2, 3}, Range {1, INT_MAX}, Range {INT_MAX, 1}}) {
        expectRaises<DIndexOutOfBoundsException>([&] { in->read(buf, r.offset, r.count); });
    }
    EXPECT_EQ(in->available(), 3) << "failed reads consume nothing";
    expectRaises<DNullPointerException>([] { DByteArrayInputStream s {DRef<DbyteArray>()}; });
}

TEST(DByteArrayOutputStream, GrowthKeepsEveryByte)
{
    DRef<DByteArrayOutputStream> single(new DByteArrayOutputStream());
    EXPECT_EQ(single->capacity(), 64);
    // The 65th byte is the first that does not fit in 64, and the buffer doubles to 128.
    for (int i = 0; i < 65; ++i) {
        single->write(i);
    }
    EXPECT_EQ(single->capacity(), 128);
    DRef<DbyteArray> got = single->toByteArray();
    ASSERT_EQ(got->length, 65);
    EXPECT_EQ(got->bytes()[64], 64);

    DRef<DByteArrayOutputStream> block(new DByteArrayOutputStream());
    DRef<DbyteArray> hundred(new DbyteArray(100));
    hundred->bytes()[99] = 7;
    block->write(hundred);
    // The block makes the buffer grow by its own size, 64 + 100 = 164, although doubling to 128
    // would have held it.
    EXPECT_EQ(block->capacity(), 164);
    EXPECT_EQ(block->toByteArray()->length, 100);
    EXPECT_EQ(block->toByteArray()->bytes()[99], 7);

    // Reset drops the content but keeps the 164 bytes of capacity. The write then takes one byte
    // from offset 1, the 8.
    block->reset();
    block->write(bytes({9, 8}), 1, 1);
    EXPECT_EQ(block->capacity(), 164);
    got = block->toByteArray();
    ASSERT_EQ(got->length, 1);
    EXPECT_EQ(got->bytes()[0], 8);
}

TEST(DByteArrayOutputStream, ToStringReadsAUtfRecordAndCloseDropsTheBuffer)
{
    DRef<DByteArrayOutputStream> out(new DByteArrayOutputStream());
    // The record starts with its length in two bytes, high byte first: 0, 2 announces the two
    // bytes of "hi".
    out->write(bytes({0, 2, 'h', 'i'}));
    EXPECT_TRUE(out->toString()->equalsLiteral(u"hi"));
    out->close();
    EXPECT_EQ(out->toByteArray()->length, 0);
    // A closed stream is empty but still takes writes, starting again from nothing.
    out->write(5);
    EXPECT_EQ(out->toByteArray()->length, 1);
}

}  // namespace
