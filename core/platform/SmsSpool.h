#pragma once
// The SMS spool folder that stands in for the handheld's SMS library and
// message store: a modem script (or a test) takes files from outbox/ and puts
// arrived messages into inbox/.
//
//   spoolFolder()           the folder named by BASALT_SMS_SPOOL, when it exists
//   prepareFolders(spool)   makes outbox/ and inbox/ when they are missing
//   writeOutbox(spool, b)   one new file in outbox/, written whole or not at all
//   readInbox(spool, max)   the visible files of inbox/ up to max bytes each, unchanged
//   InboxWatch              arrivals in inbox/, counted without blocking
//
// Names starting with '.' are work files of a writer and never count.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace sms {

// The spool folder, or nothing when BASALT_SMS_SPOOL is unset, empty or
// names no folder.
std::optional<std::string> spoolFolder();

// False when outbox/ or inbox/ is missing and cannot be made.
bool prepareFolders(const std::string& spool);

// Writes the bytes to a temporary file in outbox/ and renames it to a fresh
// name, so the reader never sees a part of it. 0 on success, else the
// system's error number.
int writeOutbox(const std::string& spool, const std::vector<std::uint8_t>& bytes);

struct InboxFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Every visible regular file of inbox/ of at most maxBytes; larger or
// unreadable ones are left out. The files are only read.
std::vector<InboxFile> readInbox(const std::string& spool, std::size_t maxBytes);

// Watches inbox/ for files that were written or moved in.
class InboxWatch {
public:
    explicit InboxWatch(const std::string& spool);
    ~InboxWatch();
    InboxWatch(const InboxWatch&) = delete;
    InboxWatch& operator=(const InboxWatch&) = delete;

    // False when the watch could not be set up.
    bool valid() const { return fd_ >= 0; }
    // The arrivals since the last call; never waits.
    int drain();

private:
    int fd_;
};

} // namespace sms
} // namespace platform
