#include "basalt/src/soundlib/VorbisHeaders.h"

#include "basalt/src/soundlib/StreamOps.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vorbisheaders {
namespace {

// Vorbis packs its header fields least significant bit first; reading past
// the end sets `ended` and answers zeros.
class Bits {
public:
    Bits(const uint8_t* data, size_t size) : data_(data), bits_(static_cast<uint64_t>(size) * 8) {}

    uint32_t read(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (at_ >= bits_) {
                ended = true;
                return 0;
            }
            v |= static_cast<uint32_t>((data_[at_ >> 3] >> (at_ & 7)) & 1) << i;
            ++at_;
        }
        return v;
    }

    void skip(uint64_t n)
    {
        if (n > bits_ - at_) {
            ended = true;
            at_ = bits_;
        } else {
            at_ += n;
        }
    }

    bool ended = false;

private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t at_ = 0;
};

int ilog(uint32_t v)
{
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// base^exp, or limit + 1 once it passes limit.
uint64_t powerUpTo(uint64_t base, uint32_t exp, uint64_t limit)
{
    uint64_t r = 1;
    for (uint32_t i = 0; i < exp; ++i) {
        r *= base;
        if (r > limit) {
            return limit + 1;
        }
    }
    return r;
}

// The largest v with v^dim <= entries: the multiplicand count of a lookup
// type 1 codebook.
uint32_t quantValues(uint32_t entries, uint32_t dim)
{
    uint32_t lo = 0;
    uint32_t hi = entries;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (powerUpTo(mid, dim, entries) <= entries) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

struct Codebook {
    uint32_t dim = 0;
    uint32_t entries = 0;
    uint32_t lookup = 0;
    int64_t lastUsed = -1;  // the highest entry with a codeword
};

// Tremor builds its decode tables from the codeword lengths when decoding
// starts and divides by zero when that fails, so the lengths must describe a
// prefix code exactly: neither overfull nor with gaps (a single used entry
// excepted, whose codeword has no bits to decode).
bool readCodebook(Bits& b, Codebook& book)
{
    if (b.read(24) != 0x564342) {
        return false;
    }
    book.dim = b.read(16);
    book.entries = b.read(24);
    if (book.dim == 0 || book.entries == 0 || ilog(book.dim) + ilog(book.entries) > 24) {
        return false;
    }
    const uint64_t full = uint64_t {1} << 32;
    uint64_t kraft = 0;
    uint32_t used = 0;
    bool tooLong = false;
    auto add = [&](uint32_t entry, uint32_t length, uint32_t count) {
        if (count == 0) {
            return;
        }
        if (length > 32) {
            tooLong = true;
            return;
        }
        kraft += static_cast<uint64_t>(count) << (32 - length);
        used += count;
        book.lastUsed = static_cast<int64_t>(entry) + count - 1;
    };
    if (b.read(1) == 0) {
        const bool sparse = b.read(1) != 0;
        for (uint32_t e = 0; e < book.entries && !b.ended && !tooLong; ++e) {
            if (!sparse || b.read(1) != 0) {
                add(e, b.read(5) + 1, 1);
            }
        }
    } else {
        uint32_t length = b.read(5) + 1;
        for (uint32_t e = 0; e < book.entries && !b.ended && !tooLong; ++length) {
            const uint32_t count = b.read(ilog(book.entries - e));
            if (count > book.entries - e) {
                return false;
            }
            add(e, length, count);
            e += count;
        }
    }
    if (b.ended || tooLong || kraft > full || (used > 1 && kraft != full)) {
        return false;
    }
    book.lookup = b.read(4);
    if (book.lookup == 1 || book.lookup == 2) {
        b.skip(64);
        const uint32_t valueBits = b.read(4) + 1;
        b.skip(1);
        const uint64_t values
            = book.lookup == 1 ? quantValues(book.entries, book.dim) : static_cast<uint64_t>(book.entries) * book.dim;
        b.skip(values * valueBits);
    } else if (book.lookup != 0) {
        return false;
    }
    return !b.ended;
}

// A codebook number that names a book, optionally one with vector values.
bool bookOk(uint32_t n, const std::vector<Codebook>& books, bool vector)
{
    return n < books.size() && (!vector || books[n].lookup != 0);
}

bool readFloor(Bits& b, const std::vector<Codebook>& books)
{
    const uint32_t type = b.read(16);
    if (type == 0) {
        const uint32_t order = b.read(8);
        const uint32_t rate = b.read(16);
        const uint32_t barkMap = b.read(16);
        b.skip(6 + 8);
        const uint32_t count = b.read(4) + 1;
        for (uint32_t i = 0; i < count; ++i) {
            if (!bookOk(b.read(8), books, true)) {
                return false;
            }
        }
        return order > 0 && rate > 0 && barkMap > 0;
    }
    if (type != 1) {
        return false;
    }
    const uint32_t partitions = b.read(5);
    uint32_t partitionClass[32];
    int maxClass = -1;
    for (uint32_t i = 0; i < partitions; ++i) {
        partitionClass[i] = b.read(4);
        maxClass = std::max(maxClass, static_cast<int>(partitionClass[i]));
    }
    uint32_t classDim[16] = {};
    for (int c = 0; c <= maxClass; ++c) {
        classDim[c] = b.read(3) + 1;
        const uint32_t subclasses = b.read(2);
        if (subclasses != 0 && !bookOk(b.read(8), books, false)) {
            return false;
        }
        for (uint32_t s = 0; s < (1u << subclasses); ++s) {
            const uint32_t book = b.read(8);
            if (book != 0 && !bookOk(book - 1, books, false)) {
                return false;
            }
        }
    }
    b.skip(2);  // multiplier
    const int rangeBits = static_cast<int>(b.read(4));
    // Decoders keep the posts in fixed arrays of 65, and a repeated X
    // position makes a line segment of zero width (a division by zero).
    std::vector<uint32_t> xs {0, 1u << rangeBits};
    for (uint32_t i = 0; i < partitions; ++i) {
        for (uint32_t k = 0; k < classDim[partitionClass[i]]; ++k) {
            xs.push_back(b.read(rangeBits));
        }
    }
    if (b.ended || xs.size() > 65) {
        return false;
    }
    std::sort(xs.begin(), xs.end());
    return std::adjacent_find(xs.begin(), xs.end()) == xs.end();
}

bool readResidue(Bits& b, const std::vector<Codebook>& books)
{
    if (b.read(16) > 2) {
        return false;
    }
    b.skip(24 + 24 + 24);  // begin, end, partition size
    const uint32_t classifications = b.read(6) + 1;
    const uint32_t classBook = b.read(8);
    if (!bookOk(classBook, books, false)) {
        return false;
    }
    // The classbook's entries name combinations of `dim` classifications:
    // the decoder tabulates classifications^dim of them and looks every
    // decoded entry up there.
    const Codebook& phrase = books[classBook];
    const uint64_t combinations = powerUpTo(classifications, phrase.dim, phrase.entries);
    if (combinations > phrase.entries || phrase.lastUsed >= static_cast<int64_t>(combinations)) {
        return false;
    }
    uint32_t cascade[64];
    for (uint32_t i = 0; i < classifications; ++i) {
        cascade[i] = b.read(3);
        if (b.read(1) != 0) {
            cascade[i] |= b.read(5) << 3;
        }
    }
    for (uint32_t i = 0; i < classifications; ++i) {
        for (int j = 0; j < 8; ++j) {
            if ((cascade[i] >> j & 1) != 0 && !bookOk(b.read(8), books, true)) {
                return false;
            }
        }
    }
    return !b.ended;
}

bool readMapping(Bits& b, int channels, uint32_t floors, uint32_t residues)
{
    if (b.read(16) != 0) {
        return false;
    }
    const uint32_t submaps = b.read(1) != 0 ? b.read(4) + 1 : 1;
    if (b.read(1) != 0) {
        const uint32_t steps = b.read(8) + 1;
        const int width = ilog(static_cast<uint32_t>(channels - 1));
        for (uint32_t i = 0; i < steps; ++i) {
            const uint32_t magnitude = b.read(width);
            const uint32_t angle = b.read(width);
            if (magnitude == angle || magnitude >= static_cast<uint32_t>(channels)
                || angle >= static_cast<uint32_t>(channels)) {
                return false;
            }
        }
    }
    if (b.read(2) != 0) {
        return false;
    }
    if (submaps > 1) {
        for (int c = 0; c < channels; ++c) {
            if (b.read(4) >= submaps) {
                return false;
            }
        }
    }
    for (uint32_t i = 0; i < submaps; ++i) {
        b.skip(8);
        if (b.read(8) >= floors || b.read(8) >= residues) {
            return false;
        }
    }
    return !b.ended;
}

bool isHeader(const uint8_t* packet, size_t size, uint8_t type)
{
    return size >= 7 && packet[0] == type && std::memcmp(packet + 1, "vorbis", 6) == 0;
}

}  // namespace

bool identificationValid(const uint8_t* packet, size_t size)
{
    if (!isHeader(packet, size, 1) || size < 30) {
        return false;
    }
    const uint32_t version = streamops::le32(packet + 7);
    const int channels = packet[11];
    const uint32_t rate = streamops::le32(packet + 12);
    const int small = packet[28] & 15;
    const int large = packet[28] >> 4;
    return version == 0 && channels > 0 && rate > 0 && rate <= 0x7FFFFFFF && small >= 6 && small <= 13 && large >= 6
        && large <= 13 && small <= large && (packet[29] & 1) != 0;
}

bool setupValid(const uint8_t* packet, size_t size, int channels)
{
    if (!isHeader(packet, size, 5) || channels <= 0) {
        return false;
    }
    Bits b(packet + 7, size - 7);
    std::vector<Codebook> books(b.read(8) + 1);
    for (Codebook& book : books) {
        if (!readCodebook(b, book)) {
            return false;
        }
    }
    const uint32_t transforms = b.read(6) + 1;
    for (uint32_t i = 0; i < transforms; ++i) {
        if (b.read(16) != 0) {
            return false;
        }
    }
    const uint32_t floors = b.read(6) + 1;
    for (uint32_t i = 0; i < floors; ++i) {
        if (!readFloor(b, books)) {
            return false;
        }
    }
    const uint32_t residues = b.read(6) + 1;
    for (uint32_t i = 0; i < residues; ++i) {
        if (!readResidue(b, books)) {
            return false;
        }
    }
    const uint32_t mappings = b.read(6) + 1;
    for (uint32_t i = 0; i < mappings; ++i) {
        if (!readMapping(b, channels, floors, residues)) {
            return false;
        }
    }
    const uint32_t modes = b.read(6) + 1;
    for (uint32_t i = 0; i < modes; ++i) {
        b.skip(1);  // block flag
        if (b.read(16) != 0 || b.read(16) != 0 || b.read(8) >= mappings) {
            return false;
        }
    }
    return b.read(1) == 1 && !b.ended;
}

namespace {

// One logical stream whose headers are being gathered.
struct Logical {
    ogg_stream_state state {};
    int packets = 0;
    int channels = 0;
    bool vorbis = true;
};

// Answers false on an invalid header; a stream whose headers are all
// checked, or that is not Vorbis, is marked done.
bool takePackets(Logical& l, bool& done)
{
    ogg_packet op;
    int r;
    while (!done && (r = ogg_stream_packetout(&l.state, &op)) != 0) {
        if (r < 0) {
            return false;  // a gap among the headers: Tremor refuses those too
        }
        const size_t size = op.bytes > 0 ? static_cast<size_t>(op.bytes) : 0;
        if (l.packets == 0) {
            if (!isHeader(op.packet, size, 1)) {
                done = true;  // another codec: not Tremor's business
                break;
            }
            if (!identificationValid(op.packet, size)) {
                return false;
            }
            l.channels = op.packet[11];
        } else if (l.packets == 2) {
            if (!setupValid(op.packet, size, l.channels)) {
                return false;
            }
            done = true;
        }
        ++l.packets;
    }
    return true;
}

}  // namespace

bool streamValid(SoundStream* stream)
{
    if (!streamops::seekTo(stream, 0)) {
        return false;
    }
    // More logical streams starting at once than any real file has.
    constexpr size_t MAX_OPEN = 32;
    std::vector<std::unique_ptr<Logical>> open;
    auto drop = [&](size_t i) {
        ogg_stream_clear(&open[i]->state);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    };
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool valid = true;
    bool more = true;
    int links = 0;
    bool inFirstPages = false;
    bool linkHasVorbis = false;
    while (valid && more) {
        ogg_page page;
        const int r = ogg_sync_pageout(&sync, &page);
        if (r < 0) {
            continue;
        }
        if (r == 0) {
            char* buffer = ogg_sync_buffer(&sync, 4096);
            const int64_t got = buffer == nullptr ? 0 : streamops::readFully(stream, buffer, 4096);
            ogg_sync_wrote(&sync, static_cast<long>(got));
            more = got > 0;
            continue;
        }
        const int serial = ogg_page_serialno(&page);
        size_t i = 0;
        while (i < open.size() && open[i]->state.serialno != serial) {
            ++i;
        }
        // The first pages of the streams of one link of a chain come
        // together; Tremor fails (and leaks) on a link without Vorbis.
        const bool bos = ogg_page_bos(&page) != 0;
        if (bos && !inFirstPages) {
            if (links > 0 && !linkHasVorbis) {
                valid = false;
                break;
            }
            ++links;
            linkHasVorbis = false;
        }
        inFirstPages = bos;
        // Pages of a stream being gathered continue it whatever their flags
        // say, as they do for Tremor; a first page starts a new one.
        if (i == open.size() && bos) {
            if (open.size() >= MAX_OPEN) {
                valid = false;
                break;
            }
            open.push_back(std::make_unique<Logical>());
            ogg_stream_init(&open.back()->state, serial);
            i = open.size() - 1;
        } else if (i == open.size()) {
            continue;
        }
        ogg_stream_pagein(&open[i]->state, &page);
        bool done = false;
        valid = takePackets(*open[i], done);
        linkHasVorbis = linkHasVorbis || open[i]->packets > 0;
        if (done) {
            drop(i);
        }
    }
    if (links > 0 && !linkHasVorbis) {
        valid = false;
    }
    // A Vorbis stream that ends before its headers do cannot be played,
    // and Tremor's refusal of it leaks.
    for (size_t i = open.size(); i > 0; --i) {
        if (open[i - 1]->packets > 0) {
            valid = false;
        }
        drop(i - 1);
    }
    ogg_sync_clear(&sync);
    streamops::seekTo(stream, 0);
    return valid;
}

}  // namespace vorbisheaders
