#pragma once
// Opening a file by name without waiting on whatever stands in its place: a
// named pipe or a device opens at once (O_NONBLOCK), its kind is read on
// what was opened (fstat), so nothing can be swapped in between, and only
// then is O_NONBLOCK cleared again. Every file the program opens by name goes
// through here: the plain files of File.h, the SMS spool, the record store
// (SQLite's own opens too) and the single-instance lock.

#include <sys/stat.h>

namespace platform {
namespace posix {

// Opens name (relative to the folder descriptor at, or AT_FDCWD) with flags
// and O_CLOEXEC, without waiting, and fills st; the descriptor, or -1 with
// errno set. O_TRUNC is applied only to a regular file. The caller judges the
// kind.
int openWithoutWaiting(int at, const char* name, int flags, mode_t mode, struct stat& st);

// As openWithoutWaiting, keeping only a regular file: anything else (a
// folder, a pipe, a device, a socket) is closed again and answers -1 with
// errno EISDIR for a folder, else ENXIO.
int openRegular(int at, const char* name, int flags, mode_t mode, struct stat& st);
int openRegular(int at, const char* name, int flags, mode_t mode = 0644);

}  // namespace posix
}  // namespace platform
