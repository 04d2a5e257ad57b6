/*
 * Entries come from stored or deflated, or are filled in by hand, and build turns them into one
 * byte vector: local records first, then the central directory, then the end record. The start of
 * each local record is noted in the first pass, because the directory written in the second pass
 * must point back to it. The override and delta fields change only the numbers written, not the
 * bytes around them, so an archive can contradict itself in one chosen place.
 */
#pragma once
// Builds small zip archives in memory, including damaged ones, for the
// archive tests.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Raw deflate data (no zlib header); with finish false the stream is only
// sync-flushed, so its final block is still missing.
inline Bytes deflateRaw(const Bytes& data, int level = 9, bool finish = true)
{
    z_stream zs {};
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // A single deflate call has to take all the input, so the room is reserved up front.
    // deflateBound covers a finished stream, and the extra 64 bytes leave space for the empty
    // block that a sync flush appends.
    Bytes out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The size and crc are written as they stand and build does not compute them, so an entry filled
// in by hand must set them or will carry zeros.
struct Entry {
    std::string name;
    uint16_t method = 0;
    Bytes payload;  // the bytes stored in the archive
    uint32_t size = 0;  // uncompressed size
    uint32_t crc = 0;
    bool descriptor = false;  // sizes after the data (flag bit 3), with a signature
    // Any value from 0 up replaces the payload size, so 0 is a usable override. With a descriptor
    // the local header holds 0, and the number goes to the descriptor and the central record
    // instead.
    int64_t packedOverride = -1;  // lie about the compressed size in both headers
};

inline Entry stored(const std::string& name, const std::string& text)
{
    Entry e;
    e.name = name;
    e.payload = bytesOf(text);
    e.size = static_cast<uint32_t>(text.size());
    e.crc = static_cast<uint32_t>(crc32(0, e.payload.data(), static_cast<uInt>(e.payload.size())));
    return e;
}

// Size and crc describe the data before packing, while the payload holds the packed bytes.
inline Entry deflated(const std::string& name, const Bytes& data)
{
    Entry e;
    e.name = name;
    e.method = 8;
    e.payload = deflateRaw(data);
    e.size = static_cast<uint32_t>(data.size());
    e.crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    return e;
}

struct Layout {
    std::string comment;
    uint16_t thisDisk = 0;
    uint16_t centralDisk = 0;
    int32_t entriesOnDiskOverride = -1;
    // Added with 32-bit wrap-around, so a negative delta moves the recorded offset back: a
    // directory at 100 with -1 is recorded at 99.
    int32_t centralOffsetDelta = 0;
};

class Writer {
public:
    // Zip fields are little-endian. Only the low 16 bits are kept, so 0x12345 is written as 45 23.
    void u16(uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void raw(const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
    void raw(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    Bytes out;
};

inline Bytes build(const std::vector<Entry>& entries, const Layout& layout = {})
{
    Writer w;
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries) {
        offsets.push_back(static_cast<uint32_t>(w.out.size()));
        uint32_t packed = e.packedOverride >= 0 ? uint32_t(e.packedOverride) : uint32_t(e.payload.size());
        w.u32(0x04034B50);
        w.u16(20);
        w.u16(e.descriptor ? 8 : 0);
        w.u16(e.method);
        w.u16(0);
        w.u16(0);
        // With flag bit 3 set the local header leaves crc and both sizes zero, and a reader finds
        // them after the data or in the central directory.
        w.u32(e.descriptor ? 0 : e.crc);
        w.u32(e.descriptor ? 0 : packed);
        w.u32(e.descriptor ? 0 : e.size);
        w.u16(static_cast<uint32_t>(e.name.size()));
        w.u16(0);
        w.raw(e.name);
        w.raw(e.payload);
        if (e.descriptor) {
            w.u32(0x08074B50);
            w.u32(e.crc);
            w.u32(packed);
            w.u32(e.size);
        }
    }
    uint32_t centralStart = static_cast<uint32_t>(w.out.size());
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        uint32_t packed = e.packedOverride >= 0 ? uint32_t(e.packedOverride) : uint32_t(e.payload.size());
        w.u32(0x02014B50);
        w.u16(20);
        w.u16(20);
        w.u16(e.descriptor ? 8 : 0);
        w.u16(e.method);
        w.u16(0);
        w.u16(0);
        w.u32(e.crc);
        w.u32(packed);
        w.u32(e.size);
        w.u16(static_cast<uint32_t>(e.name.size()));
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.u32(0);
        w.u32(offsets[i]);
        w.raw(e.name);
    }
    // Taken before the end record is written, so it counts the directory records alone.
    uint32_t centralSize = static_cast<uint32_t>(w.out.size()) - centralStart;
    uint32_t count = static_cast<uint32_t>(entries.size());
    w.u32(0x06054B50);
    w.u16(layout.thisDisk);
    w.u16(layout.centralDisk);
    // Only the count for this disk can be overridden; the total in the next field stays true.
    w.u16(layout.entriesOnDiskOverride >= 0 ? uint32_t(layout.entriesOnDiskOverride) : count);
    w.u16(count);
    w.u32(centralSize);
    w.u32(centralStart + layout.centralOffsetDelta);
    w.u16(static_cast<uint32_t>(layout.comment.size()));
    w.raw(layout.comment);
    return w.out;
}

}  // namespace ziptest
