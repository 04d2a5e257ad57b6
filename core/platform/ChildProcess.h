#pragma once
// A copy of the running process that runs one function, with a pipe from it
// back to the parent. For tests that must kill a process in the middle of its
// work or run several processes against one store.
//
// Operations:
//   ChildProcess::start  forks; the child runs the function and ends with its result
//   send                 child side: writes bytes to the parent
//   dropPrivileges       child side: goes on as an ordinary user when run as root
//   limitFileSize        child side: files cannot grow past a size, as on a full disk
//   receive              parent side: reads bytes the child sent
//   ready                parent side: waits at most a time for the child's bytes or end
//   kill                 parent side: ends the child at once, as a crash would
//   wait                 parent side: waits for the end and gives how it ended

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class ChildProcess {
public:
    // Starts a child that runs body and ends with its return value as exit
    // status (an escaping exception ends it with 125); the parent gets the
    // handle, null when no process could be made. The child leaves without
    // running exit handlers, so nothing of the parent's state is torn down twice.
    static std::unique_ptr<ChildProcess> start(const std::function<int(ChildProcess& self)>& body);

    // Kills and reaps a child that is still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Child side: writes all size bytes to the parent; false when it is gone.
    bool send(const void* data, std::size_t size);
    // Child side: when the process runs as root, goes on as the user "nobody"
    // (uid and gid 65534), so that file modes bind it; false when that fails.
    static bool dropPrivileges();
    // Child side: no file the process writes can grow past bytes; a write
    // that would fails as on a full disk instead of ending the process.
    // False when the limit cannot be set.
    static bool limitFileSize(std::size_t bytes);
    // Parent side: reads exactly size bytes; false when the child's data end first.
    bool receive(void* data, std::size_t size);
    // Parent side: whether the child has sent something, or ended, within
    // the time: receive() then does not wait for a child that never will.
    bool ready(std::chrono::milliseconds within);
    // Parent side: ends the child at once without giving it a chance to clean up.
    void kill();
    // Parent side: waits for the child to end; its exit status, or minus the
    // number of the signal that ended it.
    int wait();

private:
    ChildProcess() = default;
    int pid_ = -1;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace platform
