#include "platform/SmsSpool.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace platform {
namespace sms {

namespace {

bool isFolder(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolder(const std::string& path)
{
    return isFolder(path) || ::mkdir(path.c_str(), 0700) == 0 || isFolder(path);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::string> spoolFolder()
{
    const char* v = std::getenv("BASALT_SMS_SPOOL");
    if (!v || !*v || !isFolder(v)) {
        return std::nullopt;
    }
    return std::string(v);
}

bool prepareFolders(const std::string& spool)
{
    return makeFolder(spool + "/outbox") && makeFolder(spool + "/inbox");
}

int writeOutbox(const std::string& spool, const std::vector<std::uint8_t>& bytes)
{
    static std::atomic<unsigned> serial{0};
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    std::string name = std::to_string(now) + "-" + std::to_string(::getpid()) + "-" +
                       std::to_string(serial++) + ".sms";
    std::string folder = spool + "/outbox/";
    std::string temporary = folder + "." + name;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int error = ok ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), (folder + name).c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return error;
}

std::vector<InboxFile> readInbox(const std::string& spool, std::size_t maxBytes)
{
    std::vector<InboxFile> files;
    std::string folder = spool + "/inbox/";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return files;
    }
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        int fd = ::open((folder + e->d_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= maxBytes) {
            InboxFile f{e->d_name, {}};
            f.bytes.resize(static_cast<std::size_t>(st.st_size));
            std::size_t got = 0;
            while (got < f.bytes.size()) {
                ssize_t n = ::read(fd, f.bytes.data() + got, f.bytes.size() - got);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            // A file that changed size while being read is taken as far as it went.
            f.bytes.resize(got);
            files.push_back(std::move(f));
        }
        ::close(fd);
    }
    ::closedir(dir);
    return files;
}

InboxWatch::InboxWatch(const std::string& spool) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fd_ >= 0 && ::inotify_add_watch(fd_, (spool + "/inbox").c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

InboxWatch::~InboxWatch()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int InboxWatch::drain()
{
    if (fd_ < 0) {
        return 0;
    }
    int arrivals = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t at = 0; at < n;) {
            auto* ev = reinterpret_cast<inotify_event*>(buffer + at);
            if (ev->len > 0 && ev->name[0] != '.' && !(ev->mask & IN_ISDIR)) {
                ++arrivals;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    return arrivals;
}

} // namespace sms
} // namespace platform
