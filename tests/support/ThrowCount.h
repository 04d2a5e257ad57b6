#pragma once
// Counts the C++ throws of the test binary's own code, for tests that a
// normal path raises nothing (its debug lines alone cannot tell: some paths
// write the line of a raise they no longer make). A binary that uses it
// links with -Wl,--wrap=__cxa_throw.
namespace testsupport {

// Throws made so far.
int throwsSoFar();

// The throws f makes, whether or not they are caught inside it.
template <class F>
int throwsDuring(F&& f)
{
    const int before = throwsSoFar();
    f();
    return throwsSoFar() - before;
}

}  // namespace testsupport
