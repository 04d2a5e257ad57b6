/*
 * Wraps the system's VFS so that small appends to the log become few large writes and first-page
 * writes of the database file can go through a watch. vfsOpen() builds a LogFile around the
 * system's file for those two kinds and picks its method table. Log writes gather in the buffer,
 * and flush() hands them to the system's file before a read that overlaps them, a sync, a
 * truncate, a size query or the close. The rest forwards to the system's VFS, which makeVfs()
 * keeps in pAppData.
 */
#include "server/scores/SqliteLogVfs.h"

#include <sqlite3.h>

#include <cstring>

namespace scores {

namespace {

// Appends gathered before they are written: a hundred pages or so. The
// system's VFS takes writes below 128 KiB only.
constexpr int kLogBuffer = 96 * 1024;

// A log or a database file: the system's file follows this struct in the
// same allocation.
struct LogFile {
    // First in the struct, so that SQLite's sqlite3_file pointer and the LogFile pointer are the
    // same address, as logOf() needs.
    sqlite3_file base;
    sqlite3_file* real;
    // A log's: the bytes gathered, which belong at [start, start + used) of
    // the file.
    char* buffer;
    sqlite3_int64 start;
    // Zero means nothing is gathered, and start then has no meaning.
    int used;
    // A database file's.
    FirstPageWatch* watch;
};

sqlite3_vfs* systemVfs(sqlite3_vfs* vfs)
{
    // Forwarders pass this one on, not the wrapper, since the system's methods expect their own
    // VFS object.
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

LogFile* logOf(sqlite3_file* file)
{
    return reinterpret_cast<LogFile*>(file);
}

// Writes the gathered bytes in one call. The buffer counts as empty afterwards even when the write
// failed, so the error is reported to this caller alone and a later flush does not try those bytes
// again.
int flush(LogFile* f)
{
    if (f->used == 0) {
        return SQLITE_OK;
    }
    const int rc = f->real->pMethods->xWrite(f->real, f->buffer, f->used, f->start);
    f->used = 0;
    return rc;
}

// The system's file is closed and the buffer freed even when the flush fails; the flush's error is
// then the one returned. A database file has a null buffer, which sqlite3_free() ignores.
int logClose(sqlite3_file* file)
{
    LogFile* f = logOf(file);
    const int flushed = flush(f);
    const int rc = f->real->pMethods->xClose(f->real);
    sqlite3_free(f->buffer);
    return flushed != SQLITE_OK ? flushed : rc;
}

int logRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    LogFile* f = logOf(file);
    // Flushes only when the two ranges overlap. With 24 bytes gathered at 4096, a read at 4096
    // flushes first, while one at 4120 or one ending at 4096 goes straight to the file.
    if (f->used > 0 && offset < f->start + f->used && offset + amount > f->start) {
        if (const int rc = flush(f); rc != SQLITE_OK) {
            return rc;
        }
    }
    return f->real->pMethods->xRead(f->real, out, amount, offset);
}

int logWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    LogFile* f = logOf(file);
    // Only a write that starts where the gathered bytes end may join them. With 4096-byte pages a
    // frame takes 4120 bytes: 23 frames fill 94760 of the 98304, the next header still fits
    // (94784), and its page (98880) does not, so it flushes and starts the buffer anew.
    if (f->used > 0 && offset == f->start + f->used && f->used + amount <= kLogBuffer) {
        std::memcpy(f->buffer + f->used, data, size_t(amount));
        f->used += amount;
        return SQLITE_OK;
    }
    // Older bytes go out before the new ones, so writes reach the file in the order SQLite made
    // them.
    if (const int rc = flush(f); rc != SQLITE_OK) {
        return rc;
    }
    if (amount > kLogBuffer) {
        return f->real->pMethods->xWrite(f->real, data, amount, offset);
    }
    std::memcpy(f->buffer, data, size_t(amount));
    f->start = offset;
    f->used = amount;
    return SQLITE_OK;
}

int mainWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    LogFile* f = logOf(file);
    // The first page is known by its offset alone; with no watch attached it is written like any
    // other.
    if (offset != 0 || !f->watch) {
        return f->real->pMethods->xWrite(f->real, data, amount, offset);
    }
    return f->watch->writeFirstPage(f->real, data, amount);
}

// Every other operation sees the file with what was gathered written.
template <auto Method, typename... Args>
int flushed(sqlite3_file* file, Args... args)
{
    LogFile* f = logOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK) {
        return rc;
    }
    // Method is a member of the system's table fixed at compile time. For a database file the
    // flush does nothing, as its used stays 0.
    return (f->real->pMethods->*Method)(f->real, args...);
}

int mainFileControl(sqlite3_file* file, int op, void* arg)
{
    if (op == kWatchFirstPage) {
        // Only the pointer is kept, so the watch must outlive its use by the file; a null argument
        // detaches it.
        logOf(file)->watch = static_cast<FirstPageWatch*>(arg);
        return SQLITE_OK;
    }
    return logOf(file)->real->pMethods->xFileControl(logOf(file)->real, op, arg);
}

int logLock(sqlite3_file* file, int lock)
{
    return logOf(file)->real->pMethods->xLock(logOf(file)->real, lock);
}

int logUnlock(sqlite3_file* file, int lock)
{
    return logOf(file)->real->pMethods->xUnlock(logOf(file)->real, lock);
}

int logCheckReservedLock(sqlite3_file* file, int* out)
{
    return logOf(file)->real->pMethods->xCheckReservedLock(logOf(file)->real, out);
}

int logSectorSize(sqlite3_file* file)
{
    return logOf(file)->real->pMethods->xSectorSize(logOf(file)->real);
}

int logDeviceCharacteristics(sqlite3_file* file)
{
    return logOf(file)->real->pMethods->xDeviceCharacteristics(logOf(file)->real);
}

int logShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    return logOf(file)->real->pMethods->xShmMap(logOf(file)->real, page, size, extend, out);
}

int logShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return logOf(file)->real->pMethods->xShmLock(logOf(file)->real, offset, n, flags);
}

void logShmBarrier(sqlite3_file* file)
{
    logOf(file)->real->pMethods->xShmBarrier(logOf(file)->real);
}

int logShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return logOf(file)->real->pMethods->xShmUnmap(logOf(file)->real, deleteFlag);
}

int logUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* p)
{
    return logOf(file)->real->pMethods->xUnfetch(logOf(file)->real, offset, p);
}

// Both files' methods, which differ in their writes and file controls alone.
constexpr sqlite3_io_methods methods(
    int (*write)(sqlite3_file*, const void*, int, sqlite3_int64), int (*fileControl)(sqlite3_file*, int, void*))
{
    // The order is that of the fields of sqlite3_io_methods. Version 3 is what lets SQLite call
    // the last two, xFetch and xUnfetch.
    return {
        3,
        logClose,
        logRead,
        write,
        flushed<&sqlite3_io_methods::xTruncate, sqlite3_int64>,
        flushed<&sqlite3_io_methods::xSync, int>,
        flushed<&sqlite3_io_methods::xFileSize, sqlite3_int64*>,
        logLock,
        logUnlock,
        logCheckReservedLock,
        fileControl,
        logSectorSize,
        logDeviceCharacteristics,
        logShmMap,
        logShmLock,
        logShmBarrier,
        logShmUnmap,
        flushed<&sqlite3_io_methods::xFetch, sqlite3_int64, int, void**>,
        logUnfetch,
    };
}

const sqlite3_io_methods kLogMethods = methods(logWrite, flushed<&sqlite3_io_methods::xFileControl, int, void*>);
// The database file's: the system's own but for the first page's writes
// and the file control that attaches a watch to them.
const sqlite3_io_methods kMainMethods = methods(mainWrite, mainFileControl);

// Files other than a log and the database file are the system's own, made
// in the memory SQLite gives; those two are wrapped in methods of version 3,
// which call the system's (of version 3 too: shared memory and mapped
// reads). A database file's wrapper gathers nothing.
int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* system = systemVfs(vfs);
    const bool log = (flags & SQLITE_OPEN_WAL) != 0;
    if (!log && (flags & SQLITE_OPEN_MAIN_DB) == 0) {
        return system->xOpen(system, name, file, flags, outFlags);
    }
    LogFile* f = logOf(file);
    // SQLite closes a file whose open failed if its methods are set, so they stay null until the
    // system's open has succeeded.
    f->base.pMethods = nullptr;
    // The room behind the struct is there because szOsFile counts it.
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    // Taken before the system's open, so that running out of memory leaves no open file behind.
    f->buffer = log ? static_cast<char*>(sqlite3_malloc(kLogBuffer)) : nullptr;
    f->start = 0;
    f->used = 0;
    f->watch = nullptr;
    if (log && !f->buffer) {
        return SQLITE_NOMEM;
    }
    const int rc = system->xOpen(system, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(f->buffer);
        return rc;
    }
    f->base.pMethods = log ? &kLogMethods : &kMainMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return systemVfs(vfs)->xDelete(systemVfs(vfs), name, syncDir);
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return systemVfs(vfs)->xAccess(systemVfs(vfs), name, flags, out);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return systemVfs(vfs)->xFullPathname(systemVfs(vfs), name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return systemVfs(vfs)->xDlOpen(systemVfs(vfs), name);
}

void vfsDlError(sqlite3_vfs* vfs, int size, char* out)
{
    systemVfs(vfs)->xDlError(systemVfs(vfs), size, out);
}

void (*vfsDlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void)
{
    return systemVfs(vfs)->xDlSym(systemVfs(vfs), library, symbol);
}

void vfsDlClose(sqlite3_vfs* vfs, void* library)
{
    systemVfs(vfs)->xDlClose(systemVfs(vfs), library);
}

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return systemVfs(vfs)->xRandomness(systemVfs(vfs), size, out);
}

int vfsSleep(sqlite3_vfs* vfs, int microseconds)
{
    return systemVfs(vfs)->xSleep(systemVfs(vfs), microseconds);
}

int vfsCurrentTime(sqlite3_vfs* vfs, double* out)
{
    return systemVfs(vfs)->xCurrentTime(systemVfs(vfs), out);
}

int vfsLastError(sqlite3_vfs* vfs, int size, char* out)
{
    return systemVfs(vfs)->xGetLastError(systemVfs(vfs), size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return systemVfs(vfs)->xCurrentTimeInt64(systemVfs(vfs), out);
}

sqlite3_vfs makeVfs()
{
    // A null name finds the default VFS.
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    sqlite3_vfs vfs {};
    // Version 2 reaches as far as xCurrentTimeInt64; the system call methods of version 3 are not
    // offered.
    vfs.iVersion = 2;
    // SQLite allocates this much per file, enough for a wrapped file and for one passed through.
    vfs.szOsFile = int(sizeof(LogFile)) + system->szOsFile;
    vfs.mxPathname = system->mxPathname;
    vfs.zName = "scores-buffered-log";
    vfs.pAppData = system;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    return vfs;
}

}  // namespace

const char* bufferedLogVfs()
{
    // Static, because SQLite keeps the pointer after registering it.
    static sqlite3_vfs vfs = makeVfs();
    // The 0 leaves the default VFS as it was: a connection gets this one only by name.
    static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registered ? vfs.zName : nullptr;
}

}  // namespace scores
