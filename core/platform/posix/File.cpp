#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// Opens path with the flags; anything but a regular file (a folder, a
// device) is closed again and refused.
Handle openRegular(const std::string& path, int flags)
{
    int fd = restarting([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0644); });
    if (fd < 0) {
        return kInvalidFile;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kInvalidFile;
    }
    return fd;
}

} // namespace

Handle openRead(const std::string& path)
{
    return openRegular(path, O_RDONLY);
}

Handle createWrite(const std::string& path)
{
    return openRegular(path, O_WRONLY | O_CREAT | O_TRUNC);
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

} // namespace file
} // namespace platform
