#pragma once
// One running copy per user and window name: a lock file in the runtime
// folder marks the running copy, and a datagram socket beside it lets a
// second start ask that copy to come to the front.
//
// The runtime folder is $BASALT_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else the
// default folder basalt-<uid> in $TMPDIR or /tmp (made private to the user),
// which also stands in when the chosen one cannot be used.
//
// Operations:
//   acquire        takes the lock; false when another copy holds it
//   signalRunning  asks the running copy to raise its window
//   listen         starts answering such requests (after the window exists)

#include <memory>
#include <string>

namespace platform {

class SingleInstance {
public:
    // name: distinguishes programs sharing the runtime folder.
    explicit SingleInstance(std::string name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock; false when another running copy holds it. A runtime
    // folder that cannot be used (it is a file, or cannot be written) leaves
    // the lock to the default folder, and one line on stderr says so; when
    // neither can be used the copy runs unguarded (true) and says so in one
    // line.
    bool acquire();
    // Sends the running copy the request to come to the front.
    void signalRunning();
    // Starts turning requests into raise events of the window's queue.
    void listen();

    // Folder the lock and socket live in.
    static std::string runtimeFolder();
    // basalt-<uid> in $TMPDIR or /tmp.
    static std::string defaultFolder();

private:
    enum class Lock { Taken, Held, Unusable };
    Lock lockIn(const std::string& folder, bool own);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
