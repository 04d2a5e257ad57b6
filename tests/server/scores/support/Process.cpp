/*
 * Forks and execs child programs, collects their output through pipes and ends them with bounded
 * waits. In spawn the child goes through becomeProgram, while the parent learns from execOutcome,
 * over a pipe that a successful exec closes, whether the program runs. readLine and readToEnd
 * share pending_, the bytes read but not yet handed out, so they can be mixed in that order. wait
 * stores the end in status_, and from then on signal, pause and the destructor leave the pid
 * alone. runCommand chains spawn, readToEnd and wait.
 */
#include "Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace scorestest {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time as no limit at all. The cast cuts fractions:
// 0.9 ms left gives 0.
int remainingMs(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};

// An unknown user is no error to getpwnam_r: it returns 0 and leaves found null, hence both tests.
// spawn calls this before the fork, as the lookup is not async-signal-safe.
bool accountOf(const std::string& user, Account& account)
{
    passwd entry {};
    passwd* found = nullptr;
    // Holds the strings that entry points to. Only the two numeric ids are copied out, so it may
    // go when the function returns.
    std::vector<char> buffer(16384);
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    account = {found->pw_uid, found->pw_gid};
    return true;
}

// Why a child did not become the program: the step that failed and its errno,
// written to the parent through a pipe that the exec closes.
struct ExecFailure {
    enum Step : int { kAccount, kExec } step;
    int error;
};

// In the child, before exec: only async-signal-safe calls.
[[noreturn]] void fail(int report, ExecFailure::Step step, int exitStatus)
{
    // errno is taken before the write can change it. The record is far smaller than PIPE_BUF, so
    // it goes into the pipe in one piece.
    const ExecFailure failure {step, errno};
    [[maybe_unused]] const ssize_t written = ::write(report, &failure, sizeof failure);
    ::_exit(exitStatus);
}

// Runs in the child and never returns. dup2 gives copies without close-on-exec, so stdout and
// stderr outlive the exec while the pipe descriptors they came from do not. A negative err sends
// stderr where stdout goes.
[[noreturn]] void becomeProgram(
    char* const* argv, const Account* account, uint64_t fileSizeLimit, int out, int err, int report)
{
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err < 0 ? out : err, STDERR_FILENO);
    // The signal mask is inherited through fork and exec: a SIGTERM blocked in the test's thread
    // would stay blocked in the program, and stopping it by signal would time out.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (fileSizeLimit > 0) {
        const rlimit limit {rlim_t(fileSizeLimit), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. setgroups drops root's supplementary groups, which setgid alone would leave in
    // place.
    if (account && (::setgroups(0, nullptr) != 0 || ::setgid(account->gid) != 0 || ::setuid(account->uid) != 0)) {
        fail(report, ExecFailure::kAccount, 126);
    }
    // A test that dies leaves no server behind (set after the account
    // changes, which clears it).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execv(argv[0], argv);
    // execv returns only when it failed, so errno still holds its cause here.
    fail(report, ExecFailure::kExec, 127);
}

// Waits for the child to exec or fail: the cause when it failed (the child
// then reaped), empty when it runs the program.
std::string execOutcome(pid_t pid, int report, const std::string& program, const std::string& user)
{
    ExecFailure failure {};
    ssize_t n;
    do {
        // Blocks until the child writes a failure or the last write end closes. The parent must
        // have closed its own write end before, or this read would never see the end.
        n = ::read(report, &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    // A read of 0 bytes is the good case: the exec closed the pipe with nothing written.
    if (n != ssize_t(sizeof failure)) {
        return {};
    }
    // Without a limit, since a child that reported a failure goes straight on to _exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string as = user.empty() ? "" : " as " + user;
    return failure.step == ExecFailure::kAccount ? "cannot become " + user + ": " + std::strerror(failure.error)
                                                 : "cannot run " + program + as + ": " + std::strerror(failure.error);
}

}  // namespace

std::unique_ptr<Process> Process::spawn(
    const std::vector<std::string>& argv, const SpawnOptions& options, std::string& error)
{
    Account account;
    // Only root can change accounts; otherwise the user option is ignored and the child keeps the
    // tests' account.
    const bool switchUser = runningAsRoot() && !options.user.empty();
    if (switchUser && !accountOf(options.user, account)) {
        error = "no account " + options.user;
        return nullptr;
    }
    // Every descriptor made here; those still open when spawn returns are
    // closed then, the parent's ends it keeps set to -1 first.
    int out[2] = {-1, -1};
    // err[1] becomes the write end of a pipe or the stderr file. With mergeStderr it stays -1,
    // which becomeProgram takes as "same as stdout".
    int err[2] = {-1, -1};
    int report[2] = {-1, -1};
    struct Closer {
        std::vector<int*> fds;
        ~Closer()
        {
            for (int* fd : fds) {
                if (*fd >= 0) {
                    ::close(*fd);
                }
            }
        }
    } closer {{&out[0], &out[1], &err[0], &err[1], &report[0], &report[1]}};
    // Close-on-exec is set as the pipes are made, so a child forked by another thread cannot carry
    // a write end into its program and hold back the end of the pipe.
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!options.stderrPath.empty()) {
        // Opened in the parent, with the tests' rights, so the child's account needs none on the
        // file. A path given here wins over mergeStderr.
        err[1] = ::open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (err[1] < 0) {
            error = options.stderrPath + ": " + std::strerror(errno);
            return nullptr;
        }
    } else if (!options.mergeStderr && ::pipe2(err, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Built before the fork, because the child must not allocate. The pointers lead into argv's
    // strings, and the null pointer ends the list as execv requires.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeProgram(args.data(), switchUser ? &account : nullptr, options.fileSizeLimit, out[1], err[1], report[1]);
    }
    if (pid < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // The child's ends closed, the report's read end sees the end of the
    // pipe once the child has run the program.
    for (int* fd : {&out[1], &err[1], &report[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    error = execOutcome(pid, report[0], argv[0], switchUser ? options.user : "");
    if (!error.empty()) {
        return nullptr;
    }
    std::unique_ptr<Process> p(new Process());
    p->pid_ = pid;
    // -1 where the kernel does not offer the call; wait() then looks every 10 ms instead of
    // polling the descriptor.
    p->pidFd_ = int(::syscall(SYS_pidfd_open, pid, 0));
    // Moves the read ends to the Process and leaves -1 behind, so that Closer does not close them.
    // err[0] is -1 already when stderr has no pipe of its own.
    p->out_ = std::exchange(out[0], -1);
    p->err_ = std::exchange(err[0], -1);
    return p;
}

Process::~Process()
{
    // SIGKILL also ends a process that pause() has stopped, and the wait reaps it so that no
    // zombie stays.
    if (!status_) {
        signal(SIGKILL);
        wait();
    }
    for (int fd : {pidFd_, out_, err_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Returns a line without its newline and keeps the rest: after a read of "a\nb" the call gives
// "a", and "b" waits in pending_. A last line without a newline gives false and stays there, for
// readToEnd to hand out. The limit holds for the whole call, not for each read.
bool Process::readLine(std::string& line, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Looked at before polling, so a line that has already arrived is returned even with ms at
        // 0.
        const size_t eol = pending_.find('\n');
        if (eol != std::string::npos) {
            line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            return true;
        }
        pollfd p {out_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(end)) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        pending_.append(buffer, size_t(n));
    }
}

// Polls both pipes together: if one were read to its end first, a child filling the other would
// block and neither would end. out starts with what readLine left over, and on time-out what came
// so far is kept.
void Process::readToEnd(std::string& out, std::string& err, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    out = pending_;
    pending_.clear();
    std::vector<std::pair<int, std::string*>> open;
    open.emplace_back(out_, &out);
    if (err_ >= 0) {
        open.emplace_back(err_, &err);
    }
    while (!open.empty()) {
        std::vector<pollfd> fds;
        for (const auto& o : open) {
            fds.push_back({o.first, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), remainingMs(end)) <= 0) {
            return;
        }
        // Backwards, as erasing entry i moves only the entries after it, which are done; the
        // indices of fds and open keep matching.
        for (size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // A closed pipe also wakes poll; its read gives 0 and takes the entry out of the loop.
            if (n <= 0) {
                open.erase(open.begin() + long(i));
            } else {
                open[i].second->append(buffer, size_t(n));
            }
        }
    }
}

void Process::signal(int number)
{
    // After the process is reaped its pid may belong to another one, so nothing is sent once
    // status_ is set.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, number);
    }
}

void Process::pause()
{
    if (status_ || pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) {
        return;
    }
    // WNOWAIT leaves the stop, or an end, for wait() to collect.
    siginfo_t info {};
    while (::waitid(P_PID, id_t(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
}

// The result is remembered, since a process can be reaped only once; later calls return it at
// once. The first look comes before the time check, so ms at 0 still collects a process that has
// ended.
std::optional<int> Process::wait(int ms)
{
    if (status_) {
        return status_;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Exit status 3 gives 3; an end by SIGKILL, signal 9, gives -9.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return status_;
        }
        if (Clock::now() >= end) {
            return std::nullopt;
        }
        // The pid's descriptor becomes readable when the process ends.
        pollfd p {pidFd_, POLLIN, 0};
        if (pidFd_ < 0 || ::poll(&p, 1, remainingMs(end)) < 0) {
            ::usleep(10000);
        }
    }
}

// Here 0 is a real limit of no bytes, whereas in SpawnOptions it means no limit.
bool Process::setFileSizeLimit(uint64_t bytes)
{
    const rlimit limit {rlim_t(bytes), RLIM_INFINITY};
    return ::prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

TempFolder::TempFolder(const std::string& forUser)
{
    // mkdtemp replaces the X's in place and makes the folder for its owner alone, so another
    // account can use it only after giveTo. If it fails, path_ stays empty and the destructor
    // removes nothing.
    char pattern[] = "/tmp/scores-test-XXXXXX";
    if (::mkdtemp(pattern)) {
        path_ = pattern;
        giveTo(path_, forUser);
    }
}

TempFolder::~TempFolder()
{
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

// Reads before it waits, because a child blocked on a full pipe would not end. If it outlasts both
// limits the status is -1000, which no signal number can give, and the Process destructor kills
// it.
Run runCommand(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    Run run;
    std::string error;
    std::unique_ptr<Process> p = Process::spawn(argv, options, error);
    if (!p) {
        run.err = error;
        return run;
    }
    p->readToEnd(run.out, run.err);
    run.status = p->wait().value_or(-1000);
    return run;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

bool giveTo(const std::string& path, const std::string& user)
{
    Account account;
    if (!runningAsRoot() || user.empty()) {
        return true;
    }
    return accountOf(user, account) && ::chown(path.c_str(), account.uid, account.gid) == 0;
}

// Binding to port 0 lets the kernel choose, and getsockname tells which one it took. Returns 0
// when either call fails.
uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds up the threads listed under the process's task folder. A thread that ends between the
// listing and the reads is left out of both the count and the sum.
Activity activity(int pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    Activity found;
    long long total = 0;
    bool asleep = true;
    int threads = 0;
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            const std::string task = tasks + "/" + entry->d_name;
            // The state follows the command's name, which may hold spaces
            // and parentheses of its own.
            const std::string stat = readFile(task + "/stat");
            // Searched from the end: in "12 (a) b) S 1" the last ") " is at 8, so the state is at
            // 10, the S. The first one, at 5, would give b.
            const size_t nameEnd = stat.rfind(") ");
            long long ran = 0;
            if (nameEnd == std::string::npos || !(std::ifstream(task + "/schedstat") >> ran)) {
                continue;  // ended meanwhile
            }
            ++threads;
            total += ran;
            asleep = asleep && stat[nameEnd + 2] == 'S';
        }
        ::closedir(dir);
    }
    // Without the thread count, a process that is gone would pass for asleep.
    found.asleep = asleep && threads > 0;
    found.ran = std::chrono::nanoseconds(total);
    return found;
}

}  // namespace scorestest
