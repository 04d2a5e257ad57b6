#include "StoreLock.h"

#include "platform/Registry.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace testsupport {

namespace reg = platform::registry;

namespace {

// A child that takes the store's write lock, says so with one byte, and
// holds it until it is killed.
std::unique_ptr<platform::ChildProcess> startHolder()
{
    return platform::ChildProcess::start([](platform::ChildProcess& self) {
        reg::Key key = reg::kNoKey;
        if (reg::createKey(reg::kCurrentUser, u"Software\\Other", key) != reg::Status::Ok) {
            return 1;
        }
        // The pick runs inside the write transaction, which it holds.
        reg::addValue(
            key,
            [&self](const std::vector<std::u16string>&, std::u16string&) {
                const char held = 1;
                self.send(&held, 1);
                for (;;) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
                return false;
            },
            reg::kBinary, nullptr, 0);
        return 2;
    });
}

// A fork made while another thread of the tests (the sound's) is inside the
// sanitizers' allocator inherits its lock, and the child hangs at its first
// allocation: such a child is killed and another forked. Each try waits
// longer, so that a merely slow child is not taken for a hung one.
constexpr int kTries = 5;
constexpr std::chrono::seconds kFirstWait {10};

}  // namespace

StoreLock::StoreLock()
{
    reg::closeDatabase();
    for (int attempt = 1; attempt <= kTries && !holder_; ++attempt) {
        holder_ = startHolder();
        char held = 0;
        if (holder_ && !(holder_->ready(kFirstWait * attempt) && holder_->receive(&held, 1))) {
            holder_.reset();
        }
    }
}

StoreLock::~StoreLock()
{
    release();
}

void StoreLock::release()
{
    if (holder_) {
        holder_->kill();
        holder_->wait();
        holder_.reset();
    }
}

}  // namespace testsupport
