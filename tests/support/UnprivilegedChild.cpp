/*
 * Forks a child that runs body and sends its text back, which the parent collects before waiting
 * for the exit status.
 */
#include "tests/support/UnprivilegedChild.h"

#include "platform/ChildProcess.h"

namespace testsupport {

std::string inUnprivilegedChild(const std::function<std::string()>& body)
{
    auto child = platform::ChildProcess::start([&](platform::ChildProcess& self) {
        const std::string said = platform::ChildProcess::dropPrivileges() ? body() : "cannot drop privileges";
        return self.send(said.data(), said.size()) ? 0 : 1;
    });
    if (!child) {
        return "no child process";
    }
    std::string said;
    char c;
    // The length is not sent, so reading goes on until receive fails.
    while (child->receive(&c, 1)) {
        said += c;
    }
    const int status = child->wait();
    // A nonzero status discards any text received.
    return status == 0 ? said : "child ended with " + std::to_string(status);
}

}  // namespace testsupport
