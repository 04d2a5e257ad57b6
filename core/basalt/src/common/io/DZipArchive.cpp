#include "basalt/src/common/io/DZipArchive.h"

#include "basalt/src/common/io/Crc32.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DZipHeaders.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/util/DHashtable.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr int16_t kStored = 0;
constexpr int16_t kDeflated = 8;
constexpr int32_t kEndRecordTail = 65556;
// Deflate cannot expand a byte of input to more than about 1032 bytes.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether the next four bytes are the signature; a stream that ends or fails
// first has none. One read, where the field reader would make four.
bool signatureFollows(DDataInputStream& in, uint32_t signature)
{
    uint8_t bytes[4];
    int32_t filled = 0;
    const bool read = ordinary([&] {
        for (int32_t n = 1; filled < 4 && n > 0;) {
            n = in.read(bytes + filled, 4 - filled);
            filled += n > 0 ? n : 0;
        }
    });
    return read && filled == 4 && le32(bytes) == signature;
}

// Refuses an entry whose sizes cannot be true of a file of the given length
// or pass the entry limit.
void checkSizes(const DZipFileHeader& h, int64_t fileLength)
{
    checkEntryLimit(dmodule::DZipArchive, 369, h.name->chars(), std::max(h.compressedSize, h.uncompressedSize));
    bool plausible
        = h.dataOffset >= 0 && h.dataOffset <= fileLength && int64_t(h.compressedSize) <= fileLength - h.dataOffset;
    if (plausible && h.method == kStored) {
        plausible = h.compressedSize == h.uncompressedSize;
    } else if (plausible && h.method == kDeflated) {
        plausible = h.uncompressedSize <= uint64_t(h.compressedSize) * kMaxDeflateRatio + 64;
    }
    if (!plausible) {
        throwFormatted<DIOException>(
            dmodule::DZipArchive, 369, u"the entry %s has sizes the file cannot hold", h.name->chars());
    }
}

// The directory's record of an entry and the entry's own header must tell
// the same. A record whose offset leads to another entry's header names the
// directory damaged there; a method, flags, sizes or CRC-32 that differ
// refuse the entry. Where the sizes follow the data (flag bit 3) the local
// header took them from the record. The entry limit applies to the record's
// sizes as to the header's.
void checkAgainstDirectory(const DZipCentralDirectoryHeader& central, const DZipFileHeader& local)
{
    if (!central.name->equals(local.name)) {
        throwFormatted<DIOException>(dmodule::DZipArchive, 369,
            u"the zip central directory is damaged at its entry %s: it leads to the local header of %s",
            central.name->chars(), local.name->chars());
    }
    checkEntryLimit(
        dmodule::DZipArchive, 369, central.name->chars(), std::max(central.compressedSize, central.uncompressedSize));
    if (central.method != local.method || central.flags != local.flags || central.crc32 != local.crc32
        || central.compressedSize != local.compressedSize || central.uncompressedSize != local.uncompressedSize) {
        throwFormatted<DIOException>(dmodule::DZipArchive, 369,
            u"the entry %s is recorded otherwise in the zip central directory than in its local header",
            central.name->chars());
    }
}

// The entry's bytes must give the CRC-32 its headers hold.
void checkCrc(const DZipFileHeader& h, uint32_t crc)
{
    if (crc != uint32_t(h.crc32)) {
        throwFormatted<DIOException>(
            dmodule::DZipArchive, __LINE__, u"the entry %s fails its CRC-32 check", h.name->chars());
    }
}

// Ends an inflate stream on every way out.
struct InflateStream {
    z_stream zs {};
    bool live = false;
    ~InflateStream()
    {
        if (live) {
            inflateEnd(&zs);
        }
    }
};

}  // namespace

DZipArchive::DZipArchive() = default;

DZipArchive::~DZipArchive()
{
    data_ = nullptr;
    stream_ = nullptr;
    end_ = nullptr;
    central_ = nullptr;
    entries_ = nullptr;
}

DRef<DString> DZipArchive::normaliseEntryName(DRef<DString> name)
{
    // Most names are already in entry form: they are kept, not copied.
    DRef<DString> key = name->indexOf(u'\\') < 0 ? name : name->replace(u'\\', u'/');
    if (key->length() > 0 && key->charAt(0) == u'/') {
        key = key->substringFrom(1);
    }
    return key;
}

void DZipArchive::open(DRef<DInputStream> stream, DRef<DString> /*password*/)
{
    if (!stream) {
        throwException<DNullPointerException>(dmodule::DZipArchive, 128);
    }
    stream_ = stream;
    data_ = newRef<DDataInputStream>(stream);
    try {
        if (!findEndOfCentralDirectory()) {
            throwFormatted<DIOException>(
                dmodule::DZipArchive, 135, u"no zip end record: not an archive, or one cut short");
        }
        end_ = newRef<DZipEndOfCentralDirectoryHeader>();
        end_->read(*data_);
        if (end_->thisDisk != 0 || end_->thisDisk != end_->centralDirectoryDisk) {
            throwFormatted<DIOException>(dmodule::DZipArchive, 140, u"a zip archive of several disks");
        }
        if (end_->entriesOnThisDisk != end_->totalEntries) {
            throwFormatted<DIOException>(dmodule::DZipArchive, 146, u"a zip archive of several disks");
        }
        stream_->reset();
        stream_->skip(end_->centralDirectoryOffset);
        readCentralHeaders();
        readCentralDirectory();
    } catch (DExceptionBase& e) {
        // A header the file ends inside raises from the stream readers, which know nothing of zip.
        if (e.is(DExceptionBase::ORDINARY) && e.getMessage().empty()) {
            throw DExceptionBase::withFormat(e, u"the zip directory is cut short");
        }
        throw;
    }
}

bool DZipArchive::findEndOfCentralDirectory()
{
    stream_->reset();
    int32_t length = stream_->available();
    length_ = length;
    if (length < 20) {
        return false;
    }
    int32_t tail = std::min(length, kEndRecordTail);
    stream_->skip(length - tail);
    std::vector<uint8_t> bytes(static_cast<size_t>(tail));
    if (stream_->read(bytes.data(), tail) != tail) {
        return false;
    }
    for (int32_t i = tail - 20; i >= 0; i--) {
        if (le32(&bytes[i]) == kEndSignature) {
            stream_->reset();
            stream_->skip(int64_t(length) - tail + i + 4);
            return true;
        }
    }
    return false;
}

void DZipArchive::readCentralHeaders()
{
    central_ = newRef<DHashtable>();
    for (int32_t i = 0; i < end_->entriesOnThisDisk; i++) {
        if (!signatureFollows(*data_, kCentralSignature)) {
            throwFormatted<DIOException>(dmodule::DZipArchive, 340,
                u"the zip central directory is damaged at its entry %d of %d", i + 1, int32_t(end_->entriesOnThisDisk));
        }
        DRef<DZipCentralDirectoryHeader> header = newRef<DZipCentralDirectoryHeader>();
        header->read(*data_);
        central_->put(header->name, header);
    }
}

void DZipArchive::readCentralDirectory()
{
    entries_ = newRef<DHashtable>();
    for (auto e = central_->elements(); e->hasMoreElements();) {
        DRef<DZipCentralDirectoryHeader> central
            = staticRefCast<DZipCentralDirectoryHeader>(DRef<DObject>(e->nextElement()));
        stream_->reset();
        stream_->skip(central->localHeaderOffset);
        if (!signatureFollows(*data_, kLocalSignature)) {
            throwFormatted<DIOException>(dmodule::DZipArchive, 369,
                u"the zip central directory is damaged: no local header of %s", central->name->chars());
        }
        DRef<DZipFileHeader> header = newRef<DZipFileHeader>();
        header->read(*data_, *central);
        // Sizes that cannot fit the file or the limit are refused here,
        // before any entry read could allocate for them or read past the data.
        checkAgainstDirectory(*central, *header);
        checkSizes(*header, length_);
        entries_->put(header->name, header);
    }
}

DZipFileHeader* DZipArchive::findHeader(DRef<DString> name)
{
    DRef<DString> key = normaliseEntryName(name);
    return static_cast<DZipFileHeader*>(entries_->get(key));
}

bool DZipArchive::hasEntry(DRef<DString> name)
{
    return findHeader(name) != nullptr;
}

int32_t DZipArchive::getEntrySize(DRef<DString> name)
{
    DZipFileHeader* header = findHeader(name);
    return header ? static_cast<int32_t>(header->uncompressedSize) : -1;
}

DRef<DInputStream> DZipArchive::openEntry(DRef<DString> name)
{
    DRef<DZipFileHeader> header(findHeader(name));
    if (!header) {
        throwFormatted<DIOException>(dmodule::DZipArchive, 32, u"no entry %s", name->chars());
    }
    auto size = static_cast<int32_t>(header->uncompressedSize);
    auto packed = static_cast<int32_t>(header->compressedSize);

    if (header->method == kStored) {
        // Filled whole below, or dropped. The sum is taken as the bytes are
        // copied in.
        DRef<DbyteArray> out = newRef<DbyteArray>(size, kUnfilled);
        int32_t filled = 0;
        uint32_t crc = 0;
        while (filled < size) {
            int32_t n = stream_->readAtWithCrc(header->dataOffset + filled, out->bytes() + filled, size - filled, crc);
            if (n <= 0) {
                throwFormatted<DIOException>(
                    dmodule::DZipArchive, 60, u"the entry %s is cut short", header->name->chars());
            }
            filled += n;
        }
        checkCrc(*header, crc);
        return newRef<DByteArrayInputStream>(out);
    }

    if (header->method != kDeflated) {
        throwFormatted<DIOException>(dmodule::DZipArchive, 100, u"the entry %s uses compression method %d",
            header->name->chars(), int32_t(header->method));
    }
    // Inflate writes every byte before the array is handed out: an entry
    // whose data ends short is refused.
    DRef<DbyteArray> out = newRef<DbyteArray>(size, kUnfilled);
    if (packed == 0 && size == 0) {
        checkCrc(*header, 0);
        return newRef<DByteArrayInputStream>(out);
    }
    int32_t chunk = std::min(packed, kInflateChunk);
    // Every byte of the input buffer is read before inflate sees it.
    std::unique_ptr<uint8_t[]> in(new uint8_t[static_cast<size_t>(std::max(chunk, 1))]);
    // Read by position: one file read for most entries, no seek.
    int64_t at = header->dataOffset;

    InflateStream inflater;
    z_stream& zs = inflater.zs;
    // inflate refuses a null output pointer even when no output is wanted.
    Bytef noOutput = 0;
    zs.next_out = size > 0 ? out->bytes() : &noOutput;
    zs.avail_out = static_cast<uInt>(size);
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        throwException<DIOException>(dmodule::DZipArchive, 72);
    }
    inflater.live = true;
    int32_t unread = packed;
    int r = Z_OK;
    // Run until the stream's end code: it may lie in a later chunk than the
    // last output byte.
    while (r == Z_OK) {
        if (zs.avail_in == 0 && unread > 0) {
            int32_t n = stream_->readAt(at, in.get(), std::min(unread, chunk));
            if (n <= 0) {
                break;
            }
            at += n;
            unread -= n;
            zs.next_in = in.get();
            zs.avail_in = static_cast<uInt>(n);
        }
        // With all input in, the stream must end in this call: finishing
        // spares inflate its copy of the output into the sliding window.
        r = inflate(&zs, unread == 0 ? Z_FINISH : Z_SYNC_FLUSH);
    }
    // Data that ends early or runs past the stated size is damaged; nothing
    // is padded or cut. Output stops at the stated size, so a bomb costs no
    // more than the size its headers admit to.
    if (r != Z_STREAM_END || zs.total_out != static_cast<uLong>(size)) {
        const char16_t* why = r == Z_DATA_ERROR      ? u"the entry %s is damaged"
            : zs.avail_out == 0 && r != Z_STREAM_END ? u"the entry %s inflates past its size"
                                                     : u"the entry %s is cut short";
        throwFormatted<DIOException>(dmodule::DZipArchive, 92, why, header->name->chars());
    }
    checkCrc(*header, crc32Of(0, out->bytes(), size_t(size)));
    return newRef<DByteArrayInputStream>(out);
}
