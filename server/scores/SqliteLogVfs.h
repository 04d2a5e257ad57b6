#pragma once
// An SQLite VFS that is the system's own except for two of the store's
// files:
//   - the write-ahead log: SQLite writes each page it commits there with two
//     calls (the frame's header, then the page), which the system charges
//     for one by one; this VFS gathers a commit's appends in memory and
//     writes them with one call when SQLite syncs the log. It needs every
//     commit to sync the log (PRAGMA synchronous = FULL): then the sync
//     comes before the commit is published to the other connections, so
//     that what is durable, and what other processes read, is unchanged; a
//     write that fails fails the sync, and with it the commit. Without it,
//     another connection would read frames still gathered here (SQLite's
//     "disk I/O error").
//   - the database file, whose first page a checkpoint writes before any
//     other: a watch attached to the file may refuse that write, so that a
//     log is never copied into a file that another has been copied over.
struct sqlite3_file;

namespace scores {

// The VFS's name for sqlite3_open_v2, registered on the first call.
const char* bufferedLogVfs();

// Writes the database file's first page, or refuses to.
class FirstPageWatch {
public:
    // Writes page (size bytes) as file's (the system's) first page, within
    // a checkpoint, when it may be written: SQLite's result code,
    // SQLITE_IOERR_WRITE when refused, which fails the checkpoint.
    virtual int writeFirstPage(sqlite3_file* file, const void* page, int size) = 0;

protected:
    ~FirstPageWatch() = default;
};

// The file control (sqlite3_file_control on "main", with a FirstPageWatch*)
// that attaches a watch to a connection's database file of this VFS.
inline constexpr int kWatchFirstPage = 0x53435731;

}  // namespace scores
