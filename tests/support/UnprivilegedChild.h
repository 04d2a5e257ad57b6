#pragma once
// Runs a piece of a test in a child process that goes on as an ordinary user
// when the tests run as root, so that file modes bind it.
#include <functional>
#include <string>

namespace testsupport {

// What body returned in the child, or a note of what went wrong instead
// ("no child process", "cannot drop privileges", "child ended with N").
std::string inUnprivilegedChild(const std::function<std::string()>& body);

}  // namespace testsupport
