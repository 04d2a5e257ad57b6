#include "StoreLock.h"

#include "platform/Registry.h"

#include <chrono>
#include <thread>
#include <vector>

namespace testsupport {

namespace reg = platform::registry;

StoreLock::StoreLock()
{
    reg::closeDatabase();
    holder_ = platform::ChildProcess::start([](platform::ChildProcess& self) {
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
    char held = 0;
    if (holder_ && !holder_->receive(&held, 1)) {
        holder_.reset();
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
