#pragma once
// An SQLite VFS that is the system's own except for the write-ahead log:
// SQLite writes each page it commits there with two calls (the frame's
// header, then the page), which the system charges for one by one; this VFS
// gathers a commit's appends in memory and writes them with one call when
// SQLite syncs the log. With synchronous = FULL it syncs at every commit,
// before the commit is published to the other connections, so that what is
// durable, and what other processes read, is unchanged; a write that fails
// fails the sync, and with it the commit.

namespace scores {

// The VFS's name for sqlite3_open_v2, registered on the first call.
const char* bufferedLogVfs();

}  // namespace scores
