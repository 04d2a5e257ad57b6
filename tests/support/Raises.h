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

} // namespace testsupport
