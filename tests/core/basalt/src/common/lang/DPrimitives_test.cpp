/*
 * Tests the primitive arrays and their two-dimensional forms: bounds, null holders, class names
 * and row ownership. Elements are reached either through free functions that take a holder or
 * through the array's own at. Failures are compared by exception code, which codeOf obtains by
 * running the lambda.
 */
#include "basalt/src/common/lang/DPrimitives.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Raises.h"

#include <gtest/gtest.h>

namespace {

using testsupport::codeOf;

TEST(DPrimitivesTest, IntArrayBounds)
{
    DRef<DintArray> a(new DintArray(3));
    EXPECT_EQ(a->length, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(intArrayAt(a, i), 0);
    }
    // The access function returns the element itself, so it can be assigned through.
    intArrayAt(a, 2) = 7;
    EXPECT_EQ(a->at(2), 7);
    EXPECT_EQ(codeOf([&] { intArrayAt(a, 3); }), DArrayIndexOutOfBoundsException::CODE);
    EXPECT_EQ(codeOf([&] { intArrayAt(a, -1); }), DArrayIndexOutOfBoundsException::CODE);
    EXPECT_EQ(codeOf([&] { a->at(3); }), DArrayIndexOutOfBoundsException::CODE);
}

TEST(DPrimitivesTest, EmptyAndNegativeLengthsHaveNoElements)
{
    for (int32_t len : {0, -4}) {
        DRef<DbyteArray> a(new DbyteArray(len));
        // A negative length is kept as given, not clamped to 0, so code that reads length must be
        // ready for it. No storage exists in either case.
        EXPECT_EQ(a->length, len);
        EXPECT_EQ(a->data(), nullptr);
        EXPECT_EQ(codeOf([&] { byteArrayAt(a, 0); }), DArrayIndexOutOfBoundsException::CODE);
    }
}

TEST(DPrimitivesTest, NullHolderRaisesNullPointerAtTheAccess)
{
    DebugCapture capture;
    // Even an index of -1 reports the null holder, because that check comes before the bounds
    // check.
    for (int32_t index : {-1, 0, 5}) {
        EXPECT_EQ(codeOf([&] { byteArrayAt(DRef<DbyteArray>(), index); }), DNullPointerException::CODE);
    }
    EXPECT_EQ(codeOf([&] { shortArrayAt(nullptr, 0); }), DNullPointerException::CODE);
    EXPECT_EQ(codeOf([&] { intArrayAt(nullptr, 0); }), DNullPointerException::CODE);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(capture.writes()[0].rfind("src\\common\\lang\\dprimitives(", 0), 0u);
}

TEST(DPrimitivesTest, ClassNamesAndCharArrayValues)
{
    EXPECT_STREQ(DRef<DbyteArray>(new DbyteArray(1))->className(), "DbyteArray");
    EXPECT_STREQ(DRef<DshortArray>(new DshortArray(1))->className(), "DshortArray");
    EXPECT_STREQ(DRef<DintArray>(new DintArray(1))->className(), "DintArray");
    // The braces list the elements, not a length, and each is cut to 16 bits: 0x12345 is stored as
    // 0x2345.
    DRef<DcharArray> c(new DcharArray {0x41, 0x12345});
    EXPECT_STREQ(c->className(), "DcharArray");
    EXPECT_EQ(c->length, 2);
    EXPECT_EQ(charArrayAt(c, 1), 0x2345);
}

TEST(DPrimitivesTest, TwoDimensionalRows)
{
    int32_t deaths = 0;
    struct Row : DshortArray {
        Row(int32_t n, int32_t* deathCount) : DshortArray(n), deaths(deathCount) {}
        ~Row() override { ++*deaths; }
        int32_t* deaths;
    };
    {
        DRef<DshortArray2d> a(new DshortArray2d(2));
        EXPECT_STREQ(a->className(), "DshortArray2d");
        EXPECT_EQ(a->row(0), nullptr);
        // The temporary holder is gone after this statement, leaving the array to keep the row
        // alive. Rows may differ in length, here 5 and 1, and an unset row stays null.
        a->setRow(1, DRef<DshortArray>(new Row(5, &deaths)));
        EXPECT_EQ(a->row(0), nullptr);
        a->setRow(0, DRef<DshortArray>(new Row(1, &deaths)));
        a->row(1)->at(4) = -2;
        EXPECT_EQ(shortArrayAt(DRef<DshortArray>(a->row(1)), 4), -2);
        // A bad row index raises the general index exception, not the array one used for elements.
        EXPECT_EQ(codeOf([&] { a->row(2); }), DIndexOutOfBoundsException::CODE);
        EXPECT_STREQ(DRef<DintArray2d>(new DintArray2d(1))->className(), "DintArray2d");
        EXPECT_STREQ(DRef<DbyteArray2d>(new DbyteArray2d(1))->className(), "DbyteArray2d");
    }
    EXPECT_EQ(deaths, 2);
}

}  // namespace
