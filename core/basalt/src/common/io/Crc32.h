#pragma once
// The CRC-32 of zip and 7z entries (reflected polynomial 0xEDB88320, with
// zlib's crc32 conventions), taken while the bytes are copied: one pass over
// them instead of a copy and a second read.
#include <cstddef>
#include <cstdint>

// Copies count bytes from source to target (which must not overlap) and
// answers crc carried over them: start from 0 and pass each answer to the
// next call, as with zlib's crc32.
uint32_t crc32Copy(uint32_t crc, uint8_t* target, const uint8_t* source, size_t count);

// The same over bytes that stay where they are.
uint32_t crc32Of(uint32_t crc, const uint8_t* data, size_t count);
