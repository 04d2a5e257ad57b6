/*
 * Runs a function in a forked child that sends bytes to its parent through a pipe. Each side keeps
 * one end only, so the reader meets the end of the data once the child is gone. The child is
 * reaped once and its status kept; after that it is no longer signalled, as its process number may
 * belong to another process.
 */
#include "platform/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

std::unique_ptr<ChildProcess> ChildProcess::start(const std::function<int(ChildProcess& self)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return nullptr;
    }
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    if (pid == 0) {
        ::close(fds[0]);
        child->writeEnd_ = fds[1];
        // The status the parent sees when body throws. _exit leaves out the exit handlers and
        // stream buffers copied from the parent, which would otherwise run or be written twice.
        int status = 125;
        try {
            status = body(*child);
        } catch (...) {
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    child->pid_ = pid;
    child->readEnd_ = fds[0];
    return child;
}

ChildProcess::~ChildProcess()
{
    // Killed first, because wait would otherwise block until the child ended by itself.
    if (pid_ > 0 && !reaped_) {
        kill();
        wait();
    }
    if (readEnd_ >= 0) {
        ::close(readEnd_);
    }
}

namespace {

// Moves size bytes through fd with io (::read or ::write), across short
// transfers and interruptions; false when the pipe fails or closes first.
template <class Bytes, class Io>
bool transferAll(int fd, Bytes* p, std::size_t size, Io io)
{
    while (size > 0) {
        const ssize_t n = io(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ChildProcess::send(const void* data, std::size_t size)
{
    return transferAll(writeEnd_, static_cast<const char*>(data), size, ::write);
}

bool ChildProcess::receive(void* data, std::size_t size)
{
    return transferAll(readEnd_, static_cast<char*>(data), size, ::read);
}

// Also true when the child has closed its end, since poll reports a hang-up too; the receive that
// follows then fails.
bool ChildProcess::ready(std::chrono::milliseconds within)
{
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        // Worked out again after each interruption, so signals cannot stretch the wait. Below zero
        // it is raised to 0, as poll takes a negative time as no limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd fd {readEnd_, POLLIN, 0};
        const int n = ::poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (n >= 0 || errno != EINTR) {
            return n > 0;
        }
    }
}

void ChildProcess::kill()
{
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
    }
}

int ChildProcess::wait()
{
    if (pid_ <= 0) {
        return -1;
    }
    if (!reaped_) {
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
        // An exit status stays as it is and a signal becomes negative: exit(3) gives 3, SIGKILL
        // gives -9.
        status_ = WIFSIGNALED(raw) ? -WTERMSIG(raw) : WEXITSTATUS(raw);
    }
    return status_;
}

bool ChildProcess::dropPrivileges()
{
    // The group goes first: once the user is changed, the process may no longer change its group.
    return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
}

bool ChildProcess::limitFileSize(std::size_t bytes)
{
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = bytes;
    // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
    // process.
    return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace platform
