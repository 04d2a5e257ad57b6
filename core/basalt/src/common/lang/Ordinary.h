#pragma once
// Steps whose ordinary failures are expected (a missing file or store, data
// that ends early, a text that is no number) and answered by a fallback.
// Only the exceptions of the named class or family are dropped; every other
// one goes on to its caller.
#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>

// Runs body and answers true; an exception of the class or family Code
// (every ordinary one unless named) is dropped and answers false.
template <int32_t Code = DExceptionBase::ORDINARY, class Body>
bool ordinary(Body&& body)
{
    try {
        body();
        return true;
    } catch (DExceptionBase& e) {
        if (!e.is(Code)) {
            throw;
        }
        return false;
    }
}

// What body answers, or fallback when it raises an exception of the class
// or family Code.
template <int32_t Code = DExceptionBase::ORDINARY, class Body>
auto ordinaryOr(Body&& body, decltype(body()) fallback) -> decltype(body())
{
    try {
        return body();
    } catch (DExceptionBase& e) {
        if (!e.is(Code)) {
            throw;
        }
        return fallback;
    }
}

// Reads text as DInteger::parseInt does into out; false, leaving out (the
// default) as it was, when the text is null or no number.
inline bool tryParseInt(const DRef<DString>& text, int32_t& out)
{
    return ordinary([&] { out = DInteger::parseInt(text); });
}
