#pragma once
// The SMS spool folder that stands in for the handheld's SMS library and
// message store: a modem script (or a test) takes files from outbox/ and puts
// arrived messages into inbox/.
//
//   spoolFolder()           the folder named by BASALT_SMS_SPOOL, when it is set
//   prepareFolders(spool)   makes outbox/ and inbox/ when they are missing
//   Outbox                  outbox/ opened for sending; one new file per message, written whole or not at all
//   readInbox(spool, max)   the visible regular files of inbox/ up to max bytes each, unchanged
//   InboxWatch              arrivals in inbox/, counted without blocking
//
// Names starting with '.' are work files of a writer and never count.
// outbox/ and inbox/ are used only when they are folders of the spool
// itself: a symbolic link in their place is refused, so the spool never
// reads or writes another folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace sms {

// The spool folder, or nothing when BASALT_SMS_SPOOL is unset or empty.
// Whether it exists is found out when it is used.
std::optional<std::string> spoolFolder();

// A spool folder that cannot be used.
struct FolderFault {
    std::string folder;
    // It is a symbolic link (and was refused).
    bool linked = false;
};

// Makes outbox/ and inbox/ when they are missing; the first that is not a
// folder of the spool (or could not be made), else nothing.
std::optional<FolderFault> prepareFolders(const std::string& spool);

// outbox/ opened for sending, the spool's stand-in for opening the SMS
// library: it fails when outbox/ is missing, a link or cannot be written.
class Outbox {
public:
    explicit Outbox(const std::string& spool);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // 0 when outbox/ is open for writing, else the system's error number.
    int openError() const { return openError_; }
    // Writes the bytes to a temporary file in outbox/ and renames it to a
    // fresh name, so the reader never sees a part of it. 0 on success, else
    // the system's error number.
    int write(const std::vector<std::uint8_t>& bytes);

private:
    int fd_;
    int openError_ = 0;
};

struct InboxFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Every visible regular file of inbox/ of at most maxBytes; larger or
// unreadable ones, pipes, devices, symbolic links and files with a second
// name (a hard link may lead outside the spool) are left out without
// waiting on any of them. The files are only read.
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

}  // namespace sms
}  // namespace platform
