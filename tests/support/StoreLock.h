#pragma once
// Another program holding the record store's write lock: a child process
// that keeps a write transaction open on the registry's database until it
// is let go, so that every change this process makes waits for the lock and
// fails as "locked by another program"; reading goes on. The registry is
// closed in this process first (a database connection must not cross a
// fork) and opens again at its next call.
#include "platform/ChildProcess.h"

#include <memory>

namespace testsupport {

class StoreLock {
public:
    StoreLock();
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Whether the other program holds the lock (it could be started and took it).
    bool held() const { return holder_ != nullptr; }
    // Ends the other program, which lets the lock go.
    void release();

private:
    std::unique_ptr<platform::ChildProcess> holder_;
};

}  // namespace testsupport
