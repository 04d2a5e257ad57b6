/*
 * Follows the storage of DStringBuffer as text is appended, cut and extended. Capacity includes
 * one unit for the terminating zero, so growth starts one character before the text would fill the
 * storage. After operations that move or shorten the text, expectZeroTail checks that the unused
 * units are still zero.
 */
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/DStringBuffer.h"
#include "tests/support/Raises.h"

#include <gtest/gtest.h>

namespace {

using testsupport::expectRaises;

// Every unit past the text must stay zero so the text is always terminated.
void expectZeroTail(const DStringBuffer& b)
{
    for (int32_t i = b.length(); i < b.capacity(); ++i) {
        ASSERT_EQ(b.chars()[i], 0) << i;
    }
}

TEST(DStringBufferTest, Growth)
{
    DRef<DStringBuffer> b = newRef<DStringBuffer>();
    EXPECT_EQ(b->capacity(), 16);
    b->append(DString::fromLiteral(u"0123456789abcdef"));
    // Sixteen characters and the terminator need 17 units, more than the 16 available, so the
    // capacity doubles.
    EXPECT_EQ(b->capacity(), 32);
    EXPECT_EQ(b->length(), 16);
    expectZeroTail(*b);

    DRef<DStringBuffer> c = newRef<DStringBuffer>();
    c->append(DString::fromLiteral(u"0123456789abcde"));
    EXPECT_EQ(c->capacity(), 16);
    // Fifteen characters and the terminator filled the storage exactly, so one more forces the
    // growth.
    c->appendChar(u'f');
    EXPECT_EQ(c->capacity(), 32);

    // A need above twice the capacity is taken as it is.
    DRef<DStringBuffer> d = DStringBuffer::withCapacity(2);
    EXPECT_EQ(d->capacity(), 3);
    d->append(DString::fromLiteral(u"0123456789"));
    // Ten characters need 11 units with the terminator, and doubling 3 gives only 6, so the need
    // itself becomes the capacity.
    EXPECT_EQ(d->capacity(), 11);
    EXPECT_EQ(d->toString()->view(), u"0123456789");

    DRef<DStringBuffer> e = DStringBuffer::fromString(DString::fromLiteral(u"abc"));
    EXPECT_EQ(e->capacity(), 4);
    EXPECT_EQ(e->view(), u"abc");
}

TEST(DStringBufferTest, AppendNullAndSelf)
{
    DRef<DStringBuffer> b = newRef<DStringBuffer>();
    b->append(nullptr).appendChar(u'!');
    EXPECT_EQ(b->toString()->view(), u"null!");
    // Appending its own text survives the move of the storage.
    for (int i = 0; i < 4; ++i) {
        // The source lies inside the storage being replaced, so it must remain readable until it
        // is copied. Four doublings take 5 characters to 80.
        b->appendUnits(b->chars(), b->length());
    }
    EXPECT_EQ(b->length(), 80);
    EXPECT_EQ(b->view().substr(75), u"null!");
    expectZeroTail(*b);
}

TEST(DStringBufferTest, SetLengthAndCharAccess)
{
    DRef<DStringBuffer> b = newRef<DStringBuffer>();
    b->setLength(3);
    // The explicit length is needed because a view made from the bare literal would end at its
    // first zero.
    EXPECT_EQ(b->toString()->view(), std::u16string_view(u"\0\0\0", 3));

    b->append(DString::fromLiteral(u"xyz"));
    // The cut drops y and z, whose units must be cleared or they would show up again in a later
    // extension.
    b->setLength(4);
    EXPECT_EQ(b->view(), std::u16string_view(u"\0\0\0x", 4));
    expectZeroTail(*b);
    b->setLength(0);
    EXPECT_EQ(b->toString()->length(), 0);
    expectZeroTail(*b);

    b->append(DString::fromLiteral(u"ab"));
    b->setCharAt(1, u'c');
    EXPECT_EQ(b->charAt(1), u'c');
    // An index equal to the length is refused even though the storage goes further.
    for (int32_t bad : {-1, 2}) {
        EXPECT_THROW(b->charAt(bad), DExceptionBase);
        EXPECT_THROW(b->setCharAt(bad, u'q'), DExceptionBase);
    }
    expectRaises<DStringIndexOutOfBoundsException>([&] { b->setLength(-1); });
    // The refused setLength must leave the text as it was.
    EXPECT_EQ(b->view(), u"ac");
    EXPECT_THROW(DStringBuffer::withCapacity(-1), DExceptionBase);
}

TEST(DStringBufferTest, ObjectBehaviour)
{
    DRef<DStringBuffer> b = newRef<DStringBuffer>();
    EXPECT_STREQ(b->className(), "DObject");
    DRef<DStringBuffer> other = newRef<DStringBuffer>();
    // Two empty buffers are not equal: it is the object that counts, not its text.
    EXPECT_FALSE(b->equals(other.get()));
}

}  // namespace
