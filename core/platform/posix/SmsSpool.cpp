/*
 * Exchanges messages as files through a spool folder, with an outbox that is written here and an
 * inbox that is read here. prepareFolders creates both subfolders; the other parts open them and
 * never create them, so it has to come first on a new spool. Outbox holds one folder descriptor
 * and writes each message under a hidden name before renaming it into view. InboxWatch only counts
 * arrivals reported by inotify, while readInbox lists the folder afresh and fetches the contents.
 */
#include "platform/SmsSpool.h"

#include "platform/posix/OpenFile.h"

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

// A folder of the spool, opened only when it is a folder itself and not a
// link to one; -1 (and errno) otherwise.
int openFolder(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// lstat examines the link itself and not its target, so a dangling link counts as well.
bool isLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// EEXIST only says that the name is taken, so the trial open decides whether a folder holds it. A
// link, even a dangling one, passes mkdir as EEXIST, fails the open and is reported with true in
// the fault's second value.
std::optional<FolderFault> prepareFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return FolderFault {path, false};
    }
    int fd = openFolder(path);
    if (fd < 0) {
        return FolderFault {path, isLink(path)};
    }
    ::close(fd);
    return std::nullopt;
}

// write may take fewer bytes than it was given: if it takes 4 of 10, the next round offers the
// remaining 6. An empty buffer succeeds without a call.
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

// The whole of an open regular file of the given size, or as far as it went
// when it shrank while being read.
std::vector<std::uint8_t> readWhole(int fd, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // The buffer was sized in advance, so the part never filled is cut off. A file that grew
    // meanwhile is read only up to the given size.
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::optional<std::string> spoolFolder()
{
    const char* v = std::getenv("BASALT_SMS_SPOOL");
    if (!v || !*v) {
        return std::nullopt;
    }
    return std::string(v);
}

std::optional<FolderFault> prepareFolders(const std::string& spool)
{
    if (auto fault = prepareFolder(spool + "/outbox")) {
        return fault;
    }
    return prepareFolder(spool + "/inbox");
}

Outbox::Outbox(const std::string& spool) : fd_(openFolder(spool + "/outbox"))
{
    if (fd_ < 0) {
        openError_ = errno;
    } else if (::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        // errno is saved before close, which may overwrite it; write() later returns this value
        // for each message.
        openError_ = errno;
        ::close(fd_);
        fd_ = -1;
    }
}

Outbox::~Outbox()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Returns 0 on success and an errno value otherwise. After a failure the temporary file is
// removed, so the final name appears only once the message is complete.
int Outbox::write(const std::vector<std::uint8_t>& bytes)
{
    if (fd_ < 0) {
        return openError_;
    }
    // Tells apart messages written by this process within the same millisecond, from any thread
    // and any Outbox: process 4242 might produce 1700000000000-4242-0.sms and then
    // 1700000000000-4242-1.sms.
    static std::atomic<unsigned> serial {0};
    auto now
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count();
    std::string name = std::to_string(now) + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".sms";
    std::string temporary = "." + name;
    int fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return errno;
    }
    // The data is flushed before the rename, so that a crash cannot leave the final name on a file
    // whose contents never reached the disk.
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int error = ok ? 0 : (errno ? errno : EIO);
    // A close error counts only when nothing failed earlier, which keeps the first error as the
    // one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(fd_, temporary.c_str(), 0);
    }
    return error;
}

std::vector<InboxFile> readInbox(const std::string& spool, std::size_t maxBytes)
{
    std::vector<InboxFile> files;
    int folder = openFolder(spool + "/inbox");
    if (folder < 0) {
        return files;
    }
    // On success the stream owns the descriptor and closedir releases it; only a failed fdopendir
    // leaves it to be closed by hand.
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return files;
    }
    while (dirent* e = ::readdir(dir)) {
        // Skips "." and ".." along with hidden names, such as files still being written under a
        // temporary name.
        if (e->d_name[0] == '.') {
            continue;
        }
        struct stat st {};
        int fd = posix::openRegular(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW, 0, st);
        if (fd < 0) {
            continue;
        }
        // A second name may be a hard link to a file outside the spool, which
        // O_NOFOLLOW does not see.
        if (st.st_nlink == 1 && static_cast<std::size_t>(st.st_size) <= maxBytes) {
            files.push_back({e->d_name, readWhole(fd, static_cast<std::size_t>(st.st_size))});
        }
        ::close(fd);
    }
    ::closedir(dir);
    return files;
}

// Either event marks a finished file: a writer closed it, or it was renamed into the folder. If
// the watch cannot be added, fd_ goes back to -1 and drain() reports no arrivals.
InboxWatch::InboxWatch(const std::string& spool) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fd_ >= 0
        && ::inotify_add_watch(
               fd_, (spool + "/inbox").c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW)
            < 0) {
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
            // A file written as .a.sms and renamed to a.sms counts once: closing the hidden name
            // is passed over and the move is counted.
            if (ev->len > 0 && ev->name[0] != '.' && !(ev->mask & IN_ISDIR)) {
                ++arrivals;
            }
            // Events vary in length, as len covers the name with its padding: a 16-byte header
            // with a len of 16 puts the next event 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    return arrivals;
}

}  // namespace sms
}  // namespace platform
