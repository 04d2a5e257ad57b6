#pragma once
// Plain files by native path, for the runtime's file streams.
//
//   openRead, createWrite, close       handles
//   read, readAt, write, seek, flush   data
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

// Opens an existing regular file for reading; kInvalidFile when it is missing,
// unreadable or not a regular file (a folder, a device).
Handle openRead(const std::string& path);

// Creates a regular file for writing, truncating one that exists; kInvalidFile on failure.
Handle createWrite(const std::string& path);

// Closes the handle; an invalid handle is ignored.
void close(Handle h);

// Reads up to count bytes (fewer only at the end of the file); the number read, or -1 on failure.
std::int64_t read(Handle h, void* buffer, std::size_t count);

// Reads up to count bytes from the given offset without moving the file
// position (fewer only at the end of the file); the number read, or -1 on
// failure (an invalid handle, a negative offset).
std::int64_t readAt(Handle h, void* buffer, std::size_t count, std::int64_t offset);

// Writes all count bytes; false on failure.
bool write(Handle h, const void* data, std::size_t count);

// Moves the file position; the new position from the start, or -1 on failure
// (an invalid handle, a position before the start).
std::int64_t seek(Handle h, std::int64_t distance, Whence whence);

// Pushes the file's data to the storage device; false on failure.
bool flush(Handle h);

} // namespace file
} // namespace platform
