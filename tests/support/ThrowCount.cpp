#include "tests/support/ThrowCount.h"

#include <atomic>
#include <typeinfo>

namespace {
std::atomic<int> g_throws {0};
}

extern "C" {
// The linker's --wrap sends every call of the binary's objects here.
[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*))
{
    g_throws.fetch_add(1, std::memory_order_relaxed);
    __real___cxa_throw(object, type, destroy);
}
}

int testsupport::throwsSoFar()
{
    return g_throws.load(std::memory_order_relaxed);
}
