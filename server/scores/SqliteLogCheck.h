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

// The log at logPath read as SQLite would apply it (up to the first frame
// whose salt or checksum does not follow), against the digest of the file's
// first page as the file holds it.
LogVerdict judgeLog(const std::string& logPath, uint64_t firstPageDigest);

}  // namespace scores
