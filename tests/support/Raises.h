#pragma once
// Checks that a call raises one exact runtime exception class.
#include "basalt/src/common/lang/DExceptionBase.h"

#include <gtest/gtest.h>

namespace testsupport {

// Runs f and fails the test unless it raises exception class C (exact code).
template <class C, class F>
void expectRaises(F&& f, const char* what = "")
{
    try {
        f();
        ADD_FAILURE() << what << ": nothing raised, expected " << C::NAME;
    } catch (DExceptionBase& e) {
        EXPECT_EQ(e.code, C::CODE) << what << ": expected " << C::NAME;
    }
}

// The code of the runtime exception f raises, 0 when it returns normally.
template <class F>
int32_t codeOf(F&& f)
{
    try {
        f();
    } catch (DExceptionBase& e) {
        return e.code;
    }
    return 0;
}

}  // namespace testsupport
