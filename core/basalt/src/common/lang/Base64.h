#pragma once
// Base64 text with a CR LF after every 76 characters.
#include <cstddef>
#include <cstdint>

// Bytes of output room base64Encode needs for count input bytes, terminating zero included.
size_t base64EncodedRoom(int32_t count);

// Writes the Base64 text of count bytes into out, which must hold
// base64EncodedRoom(count) bytes; that whole room is zeroed first, so the
// text is always terminated. A count below 1 gives the empty text.
void base64Encode(const uint8_t* data, int32_t count, char* out);
