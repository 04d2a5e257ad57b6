/*
 * Lets one copy of a program run per name and folder by holding an flock, and lets a later copy
 * ask the first to come forward through a Unix datagram socket. acquire comes first, since listen
 * works only with the lock held and puts the socket beside it. The listener thread turns each
 * valid message into an SDL event, and the destructor stops that thread before it closes the
 * descriptors.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/posix/OpenFile.h"
#include "platform/sdl/SdlEvents.h"

namespace platform {

struct SingleInstance::State {
    std::string name;
    std::string folder;
    int lockFd = -1;
    int sockFd = -1;
    int stopPipe[2] = {-1, -1};
    std::thread listener;
};

namespace {

// A private folder of ours under /tmp: made when missing, refused when it
// belongs to someone else or others may write into it.
bool usableFolder(const std::string& path, bool create)
{
    // The result is ignored because the folder may exist already; the checks below decide.
    if (create)
        mkdir(path.c_str(), 0700);
    struct stat st;
    // lstat does not follow a symbolic link, so a link in the folder's place is refused.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Any permission for group or others refuses the folder, reading included: 0700 passes, 0750
    // leaves 050 and fails.
    if (create && (st.st_uid != getuid() || (st.st_mode & 077) != 0))
        return false;
    return true;
}

bool socketAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters are the
    // longest path.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::string SingleInstance::runtimeFolder()
{
    if (const char* v = std::getenv("BASALT_RUNTIME_DIR"); v && *v)
        return v;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v)
        return v;
    return defaultFolder();
}

std::string SingleInstance::defaultFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, since the folder would then depend on the directory each
    // copy starts in.
    const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    return base + "/basalt-" + std::to_string(getuid());
}

SingleInstance::SingleInstance(std::string name) : state_(std::make_unique<State>())
{
    state_->name = std::move(name);
    state_->folder = runtimeFolder();
}

SingleInstance::~SingleInstance()
{
    // The byte wakes the thread's poll; the join must come before the closes below, because the
    // thread still uses both descriptors.
    if (state_->listener.joinable()) {
        char c = 0;
        (void)!write(state_->stopPipe[1], &c, 1);
        state_->listener.join();
    }
    for (int fd : state_->stopPipe)
        if (fd >= 0)
            close(fd);
    if (state_->sockFd >= 0) {
        close(state_->sockFd);
        // Unlinked while the lock is still held; after its release this could remove the socket a
        // new copy had just bound.
        unlink((state_->folder + "/" + state_->name + ".sock").c_str());
    }
    if (state_->lockFd >= 0)
        close(state_->lockFd);  // releases the lock
}

SingleInstance::Lock SingleInstance::lockIn(const std::string& folder, bool own)
{
    if (!usableFolder(folder, own))
        return Lock::Unusable;
    std::string lockPath = folder + "/" + state_->name + ".lock";
    // The file stays behind at exit, which does no harm: the flock counts, not the file's
    // existence.
    int fd = posix::openRegular(AT_FDCWD, lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Lock::Unusable;
    // LOCK_NB makes a second copy return at once instead of waiting for the first to end.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return Lock::Held;
    }
    state_->lockFd = fd;
    state_->folder = folder;
    return Lock::Taken;
}

bool SingleInstance::acquire()
{
    const std::string fallback = defaultFolder();
    // When the chosen folder is the default itself, it is created on demand and there is no second
    // folder to try.
    const bool ownTmp = state_->folder == fallback;
    const std::string chosen = state_->folder;
    Lock lock = lockIn(chosen, ownTmp);
    // An unusable runtime folder must not let a second copy start unnoticed.
    if (lock == Lock::Unusable && !ownTmp) {
        lock = lockIn(fallback, true);
        if (lock == Lock::Taken) {
            std::fprintf(stderr, "%s: the runtime folder %s cannot hold the single-instance lock; it is in %s\n",
                state_->name.c_str(), chosen.c_str(), fallback.c_str());
        }
    }
    if (lock == Lock::Unusable) {
        std::fprintf(stderr, "%s: no folder can hold the single-instance lock (%s, %s); another copy may run\n",
            state_->name.c_str(), state_->folder.c_str(), fallback.c_str());
    }
    // Unusable counts as success, so the program starts without a lock; lockFd then stays -1 and
    // listen does nothing.
    return lock != Lock::Held;
}

void SingleInstance::signalRunning()
{
    sockaddr_un addr;
    if (!socketAddress(state_->folder + "/" + state_->name + ".sock", addr))
        return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const char msg[] = "raise";
    // Sends five bytes, without the terminating zero, as the listener expects; MSG_DONTWAIT keeps
    // a full queue from blocking this copy.
    sendto(fd, msg, sizeof msg - 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    close(fd);
}

void SingleInstance::listen()
{
    // Without the lock, the unlink below could take away the socket of a running copy.
    if (state_->lockFd < 0 || state_->listener.joinable())
        return;
    std::string path = state_->folder + "/" + state_->name + ".sock";
    sockaddr_un addr;
    if (!socketAddress(path, addr))
        return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    unlink(path.c_str());  // left over by a copy that was killed; we hold the lock
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || pipe2(state_->stopPipe, O_CLOEXEC) != 0) {
        close(fd);
        return;
    }
    state_->sockFd = fd;
    int stopFd = state_->stopPipe[0];
    state_->listener = std::thread([fd, stopFd] {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            if (fds[0].revents & POLLIN) {
                char buf[16];
                ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                // The event type is unset until platform events are registered; a message that
                // arrives earlier is dropped.
                if (n == 5 && std::memcmp(buf, "raise", 5) == 0 && raiseEventType() != static_cast<Uint32>(-1)) {
                    SDL_Event e {};
                    e.type = raiseEventType();
                    SDL_PushEvent(&e);
                }
            }
        }
    });
}

}  // namespace platform
