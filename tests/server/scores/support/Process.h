#pragma once
// A program the tests start: its own process, run as an ordinary account
// when the tests run as root if asked, its stdout read line by line with a
// bound and its stderr into a file; ended by its pid, every wait bounded.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scorestest {

// The limit of a wait that only a fault reaches (a program that hangs).
inline constexpr int kFaultLimitMs = 60'000;

// What a process's threads are doing, read from /proc: whether every one
// sleeps waiting for an event (state S: neither running nor waiting for a
// core, as a thread a busy machine has not yet given one does, nor in the
// disk's wait), and the time all of them have run so far, exactly. Two
// samples asleep with the same run time: none of its threads ran between.
struct Activity {
    bool asleep = false;
    std::chrono::nanoseconds ran {};
    bool operator==(const Activity&) const = default;
};
Activity activity(int pid);

struct SpawnOptions {
    // When the tests run as root: the account to run as (empty: root).
    std::string user;
    // A file size limit (RLIMIT_FSIZE), as a full disk would set one; the
    // hard limit stays open so that raiseFileSizeLimit can lift it.
    uint64_t fileSizeLimit = 0;
    // stderr to this file; empty: to a pipe of its own, or with
    // mergeStderr into stdout's, so that readLine reads both.
    std::string stderrPath;
    bool mergeStderr = false;
};

class Process {
public:
    // Starts argv[0] with its arguments; null with the cause in error.
    static std::unique_ptr<Process> spawn(
        const std::vector<std::string>& argv, const SpawnOptions& options, std::string& error);
    // Kills and reaps a process still running.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const { return pid_; }
    // The next line of its stdout, waited for at most ms; false at its end
    // or on time-out.
    bool readLine(std::string& line, int ms = kFaultLimitMs);
    // The rest of stdout and stderr (a pipe) until both end, at most ms.
    void readToEnd(std::string& out, std::string& err, int ms = kFaultLimitMs);
    void signal(int number);
    // Stops it (SIGSTOP) and returns once it is stopped, or has ended: a
    // signal alone may still find it running for a moment.
    void pause();
    // Waits at most ms for the end: the exit status, or minus the signal
    // that ended it; nothing on time-out.
    std::optional<int> wait(int ms = kFaultLimitMs);
    // Sets the process's file size limit from outside (prlimit).
    bool setFileSizeLimit(uint64_t bytes);

private:
    Process() = default;
    int pid_ = -1;
    int pidFd_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

// A folder of its own under /tmp, removed with what it holds; writable by
// the account a process of the tests runs as.
class TempFolder {
public:
    explicit TempFolder(const std::string& forUser = "");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a program to its end: its status (-1000 when it could not run or did
// not end in time) and output.
struct Run {
    int status = -1000;
    std::string out;
    std::string err;
};
Run runCommand(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Whether the tests run as root.
bool runningAsRoot();
// Gives a file or folder to the account (when root); true when done or not needed.
bool giveTo(const std::string& path, const std::string& user);
// A TCP port on 127.0.0.1 that was free a moment ago.
uint16_t freePort();
// The whole content of a file ("" when unreadable).
std::string readFile(const std::string& path);

}  // namespace scorestest
