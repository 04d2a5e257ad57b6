#include "platform/File.h"

#include "platform/posix/OpenFile.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace file {

namespace {

// Runs a system call again for as long as a signal interrupts it.
template <class Call>
auto restarting(Call call)
{
    decltype(call()) r;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

// A copy out of a mapping in progress on this thread: a bus error inside
// [low, high) lands back in guardedCopy instead of stopping the program.
struct CopyGuard {
    sigjmp_buf resume;
    const unsigned char* low;
    const unsigned char* high;
};

thread_local CopyGuard* tCopyGuard = nullptr;
struct sigaction gPreviousBusAction;

// Touching a page of a mapping past the end of a file that was cut raises
// SIGBUS. Faults in a guarded copy go back to it; any other SIGBUS goes where
// it went before this handler was installed.
void onBusError(int sig, siginfo_t* info, void* context)
{
    CopyGuard* guard = tCopyGuard;
    auto* at = static_cast<const unsigned char*>(info->si_addr);
    if (guard && at >= guard->low && at < guard->high) {
        tCopyGuard = nullptr;
        siglongjmp(guard->resume, 1);
    }
    const struct sigaction& previous = gPreviousBusAction;
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN && info->si_code <= 0) {
        return;  // sent by a process, and ignored before
    }
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    previous.sa_handler(sig);
}

// Installs onBusError once. SA_NODEFER leaves the signal mask as it was, so
// jumping out of the handler needs no call to restore it.
bool busErrorsGuarded()
{
    static const bool installed = [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &gPreviousBusAction) == 0;
    }();
    return installed;
}

// Copies count bytes from source, then reads the byte at probe; false when
// either touches a part of [low, high) that is gone.
bool guardedCopy(void* target, const unsigned char* source, std::size_t count, const unsigned char* probe,
    const unsigned char* low, const unsigned char* high, const MappedCopy& copy)
{
    CopyGuard guard;
    guard.low = low;
    guard.high = high;
    // No signal mask is saved: saving it would cost a system call per copy.
    if (sigsetjmp(guard.resume, 0) != 0) {
        return false;
    }
    tCopyGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copy.copy(copy.context, target, source, count);
    (void)*static_cast<const volatile unsigned char*>(probe);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopyGuard = nullptr;
    return true;
}

std::int64_t pageSize()
{
    static const std::int64_t size = ::sysconf(_SC_PAGESIZE);
    return size;
}

}  // namespace

Handle openRead(const std::string& path, Refusal* why)
{
    const Handle h = posix::openRegular(AT_FDCWD, path.c_str(), O_RDONLY);
    if (why != nullptr) {
        const int error = errno;
        *why = h >= 0                                              ? Refusal::None
            : error == ENOENT || error == ENOTDIR                  ? Refusal::Missing
            : error == EISDIR || error == ENXIO || error == ENODEV ? Refusal::NotAFile
                                                                   : Refusal::Unreadable;
    }
    return h;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Handle createWrite(const std::string& path)
{
    return posix::openRegular(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
}

void close(Handle h)
{
    if (h >= 0) {
        ::close(h);
    }
}

// Reads until count bytes are in or the file ends, each step through
// step(pointer, bytes wanted, bytes done so far); -1 on failure.
template <class Step>
std::int64_t readAll(void* buffer, std::size_t count, Step step)
{
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = restarting([&] { return step(p + done, count - done, done); });
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

std::int64_t read(Handle h, void* buffer, std::size_t count)
{
    if (h < 0) {
        return -1;
    }
    return readAll(buffer, count, [h](unsigned char* p, std::size_t n, std::size_t) { return ::read(h, p, n); });
}

std::int64_t readAt(Handle h, void* buffer, std::size_t count, std::int64_t offset)
{
    if (h < 0 || offset < 0) {
        return -1;
    }
    return readAll(buffer, count, [h, offset](unsigned char* p, std::size_t n, std::size_t done) {
        return ::pread(h, p, n, off_t(offset) + off_t(done));
    });
}

Mapping map(Handle h)
{
    struct stat st;
    if (h < 0 || ::fstat(h, &st) != 0 || st.st_size <= 0 || !busErrorsGuarded()) {
        return {};
    }
    void* base = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_SHARED, h, 0);
    if (base == MAP_FAILED) {
        return {};
    }
    return {static_cast<const unsigned char*>(base), std::int64_t(st.st_size)};
}

bool readMapped(const Mapping& m, void* buffer, std::size_t count, std::int64_t offset)
{
    const MappedCopy plain {
        [](void*, void* target, const unsigned char* source, std::size_t n) { std::memcpy(target, source, n); },
        nullptr};
    return readMapped(m, buffer, count, offset, plain);
}

bool readMapped(const Mapping& m, void* buffer, std::size_t count, std::int64_t offset, const MappedCopy& copy)
{
    if (!m.base || offset < 0 || offset > m.length || count > std::uint64_t(m.length - offset)) {
        return false;
    }
    // A cut inside the page of the last byte wanted leaves that page readable,
    // zeros past the new end. The first byte of the next page answers whether
    // the file still reaches beyond the bytes wanted, so the view's last page
    // cannot be vouched for.
    const std::int64_t page = pageSize();
    const std::int64_t end = offset + std::int64_t(count);
    const std::int64_t probe = (end > 0 ? (end - 1) / page + 1 : 1) * page;
    if (probe >= m.length) {
        return false;
    }
    return guardedCopy(buffer, m.base + offset, count, m.base + probe, m.base, m.base + m.length, copy);
}

void unmap(Mapping& m)
{
    if (m.base) {
        ::munmap(const_cast<unsigned char*>(m.base), std::size_t(m.length));
    }
    m = {};
}

bool write(Handle h, const void* data, std::size_t count)
{
    if (h < 0) {
        return false;
    }
    auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = restarting([&] { return ::write(h, p + done, count - done); });
        if (n < 0) {
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

std::int64_t seek(Handle h, std::int64_t distance, Whence whence)
{
    if (h < 0) {
        return -1;
    }
    int w = whence == Whence::Begin ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(h, off_t(distance), w);
    return pos < 0 ? -1 : std::int64_t(pos);
}

bool flush(Handle h)
{
    return h >= 0 && ::fsync(h) == 0;
}

}  // namespace file

namespace posix {

int openWithoutWaiting(int at, const char* name, int flags, mode_t mode, struct stat& st)
{
    const int fd
        = file::restarting([&] { return ::openat(at, name, (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC, mode); });
    if (fd < 0) {
        return -1;
    }
    bool kept = ::fstat(fd, &st) == 0;
    if (kept && (flags & O_TRUNC) && S_ISREG(st.st_mode)) {
        kept = ::ftruncate(fd, 0) == 0;
        st.st_size = 0;
    }
    if (kept && !(flags & O_NONBLOCK)) {
        const int status = ::fcntl(fd, F_GETFL);
        kept = status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
    }
    if (!kept) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int openRegular(int at, const char* name, int flags, mode_t mode, struct stat& st)
{
    const int fd = openWithoutWaiting(at, name, flags, mode, st);
    if (fd >= 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    return fd;
}

int openRegular(int at, const char* name, int flags, mode_t mode)
{
    struct stat st;
    return openRegular(at, name, flags, mode, st);
}

}  // namespace posix
}  // namespace platform
