#pragma once
// Whether the write-ahead log at a path continues a database file: the log
// of the file, or one left at the path by another file. SQLite's log names
// no file: a log is applied to whatever file has the name before it. This
// store's commits each write the file's first page, stamped (PRAGMA
// user_version) with a digest of the first page that the file held as the
// commit began, and marked as the store's (PRAGMA application_id): the file
// continues a log when it is as the log's first commit found it, or holds
// the first page of one of its commits (a checkpoint copied it there).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scores {

// The application id that marks this store's commits.
inline constexpr int32_t kStoreApplicationId = 0x53434D31;

// A page's digest, and the stamp made of it.
uint64_t pageDigest(const unsigned char* page, size_t size);
uint32_t stampOf(uint64_t digest);

enum class LogVerdict {
    // The log holds no committed transaction.
    Empty,
    // Its first commit wrote no first page marked as the store's, so that it
    // cannot tell. (Another program's commit that writes the first page
    // carries the mark and the stamp the page held, and is judged as the
    // store's: a file it changed may then be taken for another file.)
    Unstamped,
    Continues,
    Foreign,
};

// A frame of the log that holds the file's first page: its number, the
// page's digest, the commits before it in the log, and its stamp when the
// page is marked as the store's.
struct FirstPageFrame {
    uint32_t frame = 0;
    uint64_t digest = 0;
    uint32_t commitsBefore = 0;
    bool stamped = false;
    uint32_t stamp = 0;
};

// Reads frames from + 1 to to of the log open at fd, of pages of pageSize
// bytes, which carry salt (its 8 bytes as the log has them): each that
// holds the first page is appended to pages, and each commit among them
// counted in commits. False when a frame is missing or carries another salt
// (the log was started anew meanwhile).
bool readLogFrames(int fd, uint32_t pageSize, const unsigned char* salt, uint32_t from, uint32_t to,
    std::vector<FirstPageFrame>& pages, uint32_t& commits);

// The log at logPath read as SQLite would apply it (up to the first frame
// whose salt or checksum does not follow), against the digest of the file's
// first page as the file holds it.
LogVerdict judgeLog(const std::string& logPath, uint64_t firstPageDigest);

}  // namespace scores
