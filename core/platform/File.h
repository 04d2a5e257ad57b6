#pragma once
// Plain files by native path, for the runtime's file streams.
//
//   openRead, createWrite, close       handles
//   exists                             whether anything stands at a path
//   read, readAt, write, seek, flush   data
//   map, readMapped, unmap             positioned reads through a read-only view
//
// A handle is a descriptor; kInvalidFile is never a valid one, so a closed
// stream can hold it without aliasing a descriptor the process reuses.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace file {

using Handle = int;
constexpr Handle kInvalidFile = -1;

enum class Whence { Begin, Current, End };

// Why an open answered kInvalidFile.
enum class Refusal {
    None,
    Missing,  // nothing is there (or a folder on the way is missing)
    NotAFile,  // a folder, a pipe, a device or a socket stands there
    Unreadable,  // no permission, or another failure of the system
};

// Opens an existing regular file for reading; kInvalidFile when it is missing,
// unreadable or not a regular file (a folder, a pipe, a device), with the
// cause in why when given. Never waits for a pipe's writer or a device.
Handle openRead(const std::string& path, Refusal* why = nullptr);

// Whether anything stands at path, following links: a file, a folder, a
// pipe or a device; false where openRead would answer Refusal::Missing.
bool exists(const std::string& path);

// Creates a regular file for writing, truncating one that exists; kInvalidFile
// on failure or when something else stands at path, which is neither waited
// on nor truncated.
Handle createWrite(const std::string& path);

// Closes the handle; an invalid handle is ignored.
void close(Handle h);

// Reads up to count bytes (fewer only at the end of the file); the number read, or -1 on failure.
std::int64_t read(Handle h, void* buffer, std::size_t count);

// Reads up to count bytes from the given offset without moving the file
// position (fewer only at the end of the file); the number read, or -1 on
// failure (an invalid handle, a negative offset).
std::int64_t readAt(Handle h, void* buffer, std::size_t count, std::int64_t offset);

// A read-only view of a whole file, as long as the file was when mapped.
struct Mapping {
    const unsigned char* base = nullptr;
    std::int64_t length = 0;
};

// Maps the file read-only; an empty mapping when it is empty or cannot be
// mapped (readMapped then always answers false).
Mapping map(Handle h);

// Copies count bytes from offset when the file still holds every one of them
// and true; false, with the buffer's contents unspecified, when it no longer
// does (it was cut) or when the bytes lie where the view cannot tell (past
// its end or in its last page). On false the caller reads with readAt, which
// reports the file as it is now. Touching a cut part of the view never stops
// the program.
bool readMapped(const Mapping& m, void* buffer, std::size_t count, std::int64_t offset);

// How readMapped moves the bytes: copy(context, target, source, count) does
// memcpy's work and may take what it needs from the bytes on the way (a
// checksum). A read that answers false may have called it on part of them.
struct MappedCopy {
    void (*copy)(void* context, void* target, const unsigned char* source, std::size_t count);
    void* context;
};
bool readMapped(const Mapping& m, void* buffer, std::size_t count, std::int64_t offset, const MappedCopy& copy);

// Releases the view and empties m; an empty mapping is ignored.
void unmap(Mapping& m);

// Writes all count bytes; false on failure.
bool write(Handle h, const void* data, std::size_t count);

// Moves the file position; the new position from the start, or -1 on failure
// (an invalid handle, a position before the start).
std::int64_t seek(Handle h, std::int64_t distance, Whence whence);

// Pushes the file's data to the storage device; false on failure.
bool flush(Handle h);

}  // namespace file
}  // namespace platform
