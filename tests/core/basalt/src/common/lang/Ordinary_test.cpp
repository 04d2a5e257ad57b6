/*
 * Checks the helpers that run a callable and swallow chosen exceptions. The plain form answers
 * whether the callable finished, the other gives its value or a fallback, and both let exceptions
 * outside the named class or family pass on. The number parser is held to the same idea: bad text
 * is reported by the result and leaves the caller's value alone.
 */
#include "basalt/src/common/lang/Ordinary.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "tests/support/Raises.h"

#include <gtest/gtest.h>

namespace {

template <class C>
[[noreturn]] void raise()
{
    // Being noreturn, this lets a lambda declared to return int consist of nothing but the raise.
    throwException<C>(dmodule::DObject, 1);
}

TEST(OrdinaryTest, DropsOnlyTheNamedClassOrFamily)
{
    EXPECT_TRUE(ordinary([] {}));
    EXPECT_FALSE(ordinary([] { raise<DEOFException>(); }));
    // The template argument may be a family, which covers its member classes, or the code of one
    // class. With no argument the end-of-file exception is dropped too.
    EXPECT_FALSE(ordinary<DExceptionBase::IO>([] { raise<DEOFException>(); }));
    EXPECT_FALSE(ordinary<DEOFException::CODE>([] { raise<DEOFException>(); }));
    // Another class of the same family, and another family, go on.
    testsupport::expectRaises<DUTFDataFormatException>(
        [] { ordinary<DEOFException::CODE>([] { raise<DUTFDataFormatException>(); }); }, "other IO class");
    testsupport::expectRaises<DNumberFormatException>(
        [] { ordinary<DExceptionBase::IO>([] { raise<DNumberFormatException>(); }); }, "other family");

    EXPECT_EQ(ordinaryOr([] { return 7; }, -1), 7);
    EXPECT_EQ(ordinaryOr([]() -> int { raise<DIOException>(); }, -1), -1);
    testsupport::expectRaises<DNullPointerException>(
        [] { ordinaryOr<DExceptionBase::RECORD_STORE>([]() -> int { raise<DNullPointerException>(); }, -1); },
        "fallback only for the named family");
}

TEST(OrdinaryTest, ParseKeepsTheDefaultForWhatIsNoNumber)
{
    // 2147483648 is one more than an int32_t holds, so it counts as no number and does not wrap. A
    // null reference is refused in the same way as empty text.
    const struct {
        DRef<DString> text;
        bool parsed;
        int32_t value;
    } cases[] = {
        {DString::fromLiteral(u"42"), true, 42},
        {DString::fromLiteral(u"-7"), true, -7},
        {DString::fromLiteral(u"0x1f"), true, 31},
        {DString::fromLiteral(u""), false, 99},
        {DString::fromLiteral(u"4 2"), false, 99},
        {DString::fromLiteral(u"2147483648"), false, 99},
        {DRef<DString>(), false, 99},
    };
    for (const auto& c : cases) {
        // 99 occurs as no parsed result, so finding it afterwards shows that a failed parse wrote
        // nothing.
        int32_t value = 99;
        EXPECT_EQ(tryParseInt(c.text, value), c.parsed) << (c.text ? c.text->toPlatformText() : "null");
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace
