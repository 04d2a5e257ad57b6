#pragma once
// Which first page the database file holds while the server runs. Only a
// checkpoint writes the file, copying the log's frames into it: of the
// first page it writes the latest frame of the log if that frame is one it
// may copy (no reader needs an older one), or none. So the file's first page
// only moves on through the log's frames that hold it, from the page the
// file held as the log began; any other first page, an earlier one among
// them, is another file's, copied over the file.
//
// A log that began since the last look (once copied whole, the next writer
// starts it again) began on the last one's last first page, when every
// commit made since is in it; otherwise the first commit's stamp, when a
// store made it, tells what the file held (SqliteLogCheck.h). When neither
// tells (another program began the log on a page no look saw), the page
// found is taken as the one the log began on.
#include "server/scores/SqliteLogCheck.h"

#include <cstdint>
#include <vector>

namespace scores {

// The log as the shared memory has it: its salt, the frames, the commits
// (every commit since the memory was made counts, across the log's
// restarts), and the page size.
struct LogIndex {
    unsigned char salt[8] = {};
    uint32_t frames = 0;
    uint32_t commits = 0;
    uint32_t pageSize = 0;
    bool operator==(const LogIndex&) const = default;
};

class SqliteLogHistory {
public:
    enum class Verdict { Holds, Copy, Unread };

    // From the file's first page (its digest) as it is while the log, read
    // through fd (-1 for none), is as index says.
    void start(int fd, const LogIndex& index, uint64_t firstPage);
    // Whether the file may hold firstPage, read once index was read and
    // before the log held any frame past index's: Unread when the log does
    // not hold the frames index names (started again while it was read).
    Verdict judge(const LogIndex& index, uint64_t firstPage);

    // This process's checkpoint wrote a first page (its digest) into the
    // file while the log was as index says.
    void wrote(const LogIndex& index, uint64_t firstPage);

private:
    // The first page the file was last seen to hold: a page, or only its
    // stamp, or not known.
    struct Held {
        enum class Kind { Page, Stamp, Unknown } kind = Kind::Unknown;
        uint64_t digest = 0;
        uint32_t stamp = 0;
    };
    // Reads the frames index adds to those read, into frames_, or all of a
    // log begun since: false when the log does not hold them.
    bool follow(const LogIndex& index);
    // The file holds firstPage now: the frames up to the one holding it
    // are past.
    void moveTo(uint64_t firstPage);

    int fd_ = -1;
    LogIndex read_;
    // The frames holding the first page, past the one the file holds.
    std::vector<FirstPageFrame> frames_;
    uint32_t logCommits_ = 0;
    Held held_;
};

}  // namespace scores
