// A test program whose tests let runtime exceptions escape, for
// escaping_exceptions_test.py to read what it writes about them. It has a
// main of its own: the naming does not come from GoogleTest's main.
#include "basalt/src/common/lang/DExceptionBase.h"

#include <gtest/gtest.h>

TEST(Escaping, FormattedRaiseFromTheBody)
{
    throwFormatted<DIOException>("probe\\disk", 7, u"the disk is %s", u"full");
}

// The game's pattern: a handler gives the raise a message and throws it on.
TEST(Escaping, MessageGivenByAHandlerKeepsTheRaisesSite)
{
    try {
        throwException<DEOFException>("probe\\reader", 21);
    } catch (const DExceptionBase& e) {
        throw DExceptionBase::withFormat(e, u"cut short");
    }
}

// A handler that raises and takes another exception of the same class before
// it throws the first one on.
TEST(Escaping, RethrownAfterAnotherRaiseOfItsClass)
{
    try {
        throwException<DIOException>("probe\\outer", 40);
    } catch (const DExceptionBase&) {
        try {
            throwException<DIOException>("probe\\inner", 41);
        } catch (const DExceptionBase&) {
        }
        throw;
    }
}

class EscapingSetUp : public testing::Test {
protected:
    void SetUp() override { throwException<DNullPointerException>("probe\\setup", 33); }
};

TEST_F(EscapingSetUp, BodyNeverRuns)
{
}

class EscapingSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { throwException<DIllegalStateException>("probe\\suite", 55); }
};

TEST_F(EscapingSuite, NeverRuns)
{
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
