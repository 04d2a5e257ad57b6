#include "basalt/src/common/io/D7zipArchive.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/Ordinary.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

namespace {

void* sevenZipAlloc(size_t size)
{
    return size == 0 ? nullptr : std::malloc(size);
}

void sevenZipFree(void* block)
{
    std::free(block);
}

const SevenZipAllocator kAllocator = {sevenZipAlloc, sevenZipFree};

// The name hash of the table: 31 * h + byte, bytes taken as signed, in
// wrapping 32-bit arithmetic.
int32_t nameHash(std::string_view bytes)
{
    uint32_t h = 0;
    for (char c : bytes) {
        h = 31 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return static_cast<int32_t>(h);
}

constexpr int kMaxKeyUnits = 256;

// What the user is told of a refused archive; null for a file that is no 7z
// archive at all, which the zip reader gets to speak for.
const char16_t* openFailure(int result)
{
    switch (result) {
    case SEVENZIP_ERROR_NO_ARCHIVE: return nullptr;
    case SEVENZIP_ERROR_CRC: return u"the 7z header fails its CRC-32 check";
    case SEVENZIP_ERROR_UNSUPPORTED: return u"the 7z archive uses a method or feature this reader lacks";
    case SEVENZIP_ERROR_MEM: return u"the 7z header does not fit in memory";
    case SEVENZIP_ERROR_READ: return u"the 7z archive cannot be read";
    default: return u"the 7z header is damaged, or the archive is cut short";
    }
}

// The bytes of a folder that holds its file as it is, read into out and
// summed into crc on the way: one pass over them, none through the read
// buffer. Answers as decodeFolder.
int readAsIs(
    DInputStream& in, uint64_t position, uint64_t packed, uint8_t* out, size_t outSize, size_t* produced, uint32_t& crc)
{
    const auto want = static_cast<int32_t>(std::min<uint64_t>(packed, outSize));
    int32_t filled = 0;
    const bool read = position <= static_cast<uint64_t>(INT64_MAX) && ordinary<DExceptionBase::IO>([&] {
        for (int32_t n = 1; filled < want && n > 0;) {
            n = in.readAtWithCrc(static_cast<int64_t>(position) + filled, out + filled, want - filled, crc);
            filled += std::max(n, 0);
        }
    });
    *produced = static_cast<size_t>(filled);
    return read && filled == want ? SEVENZIP_OK : SEVENZIP_ERROR_READ;
}

}  // namespace

int sevenZipReadCallback(SevenZipInStream* record, const void** buf, size_t* size)
{
    auto* archive = static_cast<D7zipArchive*>(record->owner);
    int32_t want = static_cast<int32_t>(std::min<size_t>(*size, D7zipArchive::kReadBufferSize));
    *buf = archive->readBuffer_;
    int32_t n = 0;
    if (!ordinary<DExceptionBase::IO>([&] { n = archive->stream_->read(archive->readBuffer_, want); })) {
        *size = 0;
        return SEVENZIP_ERROR_READ;
    }
    *size = n > 0 ? static_cast<size_t>(n) : 0;
    return SEVENZIP_OK;
}

int sevenZipSeekCallback(SevenZipInStream* record, uint64_t position)
{
    auto* archive = static_cast<D7zipArchive*>(record->owner);
    if (position > INT64_MAX) {
        return SEVENZIP_ERROR_READ;
    }
    return ordinaryOr<DExceptionBase::IO>(
        [&] {
            archive->stream_->reset();
            int64_t skipped = archive->stream_->skip(static_cast<int64_t>(position));
            return skipped == static_cast<int64_t>(position) ? SEVENZIP_OK : SEVENZIP_ERROR_READ;
        },
        SEVENZIP_ERROR_READ);
}

D7zipArchive::D7zipArchive()
{
    for (NameNode& b : buckets_) {
        b = NameNode {0, -1, nullptr};
    }
    inStream_ = SevenZipInStream {sevenZipReadCallback, sevenZipSeekCallback, this};
}

D7zipArchive::~D7zipArchive()
{
    close();
}

void D7zipArchive::close()
{
    for (NameNode& b : buckets_) {
        NameNode* node = b.next;
        while (node) {
            NameNode* next = node->next;
            delete node;
            node = next;
        }
        b = NameNode {0, -1, nullptr};
    }
    db_.clear();
    // Only our reference goes: the caller may still read the stream (the
    // loader hands it to the zip reader after a failed attempt).
    stream_ = nullptr;
}

void D7zipArchive::open(DRef<DInputStream> stream, DRef<DString> /*password*/)
{
    close();
    stream_ = stream;
    if (!stream_) {
        throwException<DNullPointerException>(dmodule::D7zipArchive, 48);
    }
    // The length bounds what the database may claim; a stream that cannot
    // tell it fails like one that cannot be read.
    int32_t length = 0;
    const bool readable = ordinary<DExceptionBase::IO>([&] {
        stream_->reset();
        length = stream_->available();
    });
    const int64_t limit = archiveEntryLimit();
    int result = readable ? db_.open(&inStream_, length > 0 ? static_cast<uint64_t>(length) : 0, &kAllocator,
                     static_cast<uint64_t>(limit))
                          : SEVENZIP_ERROR_READ;
    if (result != SEVENZIP_OK) {
        close();
        if (const char16_t* failure = openFailure(result)) {
            throwFormatted<DIOException>(dmodule::D7zipArchive, 62, failure);
        }
        throwException<DIOException>(dmodule::D7zipArchive, 62);
    }
    for (size_t i = 0; i < db_.files.size(); i++) {
        SevenZipFile& file = db_.files[i];
        if (file.isDirectory) {
            continue;
        }
        // Entries are read whole: one over the limit is refused before
        // anything is allocated for it.
        if (file.size > static_cast<uint64_t>(limit)) {
            DRef<DString> entry = DString::fromPlatformText(file.name);
            close();
            checkEntryLimit(dmodule::D7zipArchive, 62, entry->chars(), file.size);
        }
        int32_t hash = nameHash(file.name);
        NameNode& first = buckets_[hash & 0xFF];
        if (first.fileIndex == -1) {
            first = NameNode {hash, static_cast<int32_t>(i), nullptr};
            continue;
        }
        NameNode* node = new (std::nothrow) NameNode {hash, static_cast<int32_t>(i), nullptr};
        if (!node) {
            close();
            throwException<DIOException>(dmodule::D7zipArchive, 89);
        }
        NameNode* last = &first;
        while (last->next) {
            last = last->next;
        }
        last->next = node;
    }
}

int32_t D7zipArchive::findEntry(DRef<DString> name)
{
    if (!name) {
        throwException<DNullPointerException>(dmodule::D7zipArchive, 252);
    }
    char key[kMaxKeyUnits];
    size_t keyLength = 0;
    const char16_t* units = name->chars();
    int32_t count = std::min(name->length(), kMaxKeyUnits);
    for (int32_t i = 0; i < count && units[i] != 0; i++) {
        char c = static_cast<char>(units[i] & 0xFF);
        if (c == '\\') {
            c = '/';
        }
        if (c == '/' && keyLength == 0) {
            continue;
        }
        key[keyLength++] = c;
    }
    std::string_view k(key, keyLength);
    int32_t hash = nameHash(k);
    for (const NameNode* node = &buckets_[hash & 0xFF]; node; node = node->next) {
        if (node->hash == hash && node->fileIndex != -1 && db_.files[node->fileIndex].name == k) {
            return node->fileIndex;
        }
    }
    return -1;
}

bool D7zipArchive::hasEntry(DRef<DString> name)
{
    return findEntry(name) != -1;
}

int32_t D7zipArchive::getEntrySize(DRef<DString> name)
{
    int32_t index = findEntry(name);
    return index == -1 ? -1 : static_cast<int32_t>(db_.files[index].size);
}

DRef<DInputStream> D7zipArchive::openEntry(DRef<DString> name)
{
    if (!name) {
        throwException<DNullPointerException>(dmodule::D7zipArchive, 200);
    }
    int32_t index = findEntry(name);
    if (index == -1) {
        throwException<DIOException>(dmodule::D7zipArchive, 204);
    }
    const SevenZipFile& file = db_.files[index];
    auto size = static_cast<int32_t>(file.size);
    // The decoder writes every byte before the array is handed out, or the
    // array is dropped.
    DRef<DbyteArray> data = newRef<DbyteArray>(size, kUnfilled);
    const char16_t* entry = name->chars();
    // Set when the entry's bytes were summed as they were read.
    bool summed = false;
    uint32_t crc = 0;
    if (size != 0) {
        int32_t folder = db_.fileToFolder[index];
        if (folder == -1) {
            throwFormatted<DIOException>(dmodule::D7zipArchive, 216, u"the entry %s has no data", entry);
        }
        // Only folders of a single file can be served: solid blocks are refused.
        if (db_.folders[folder].numUnpackStreams != 1) {
            throwFormatted<DIOException>(dmodule::D7zipArchive, 222, u"the entry %s is in a solid block", entry);
        }
        size_t produced = 0;
        int result = SEVENZIP_OK;
        // A file held as it is is read from the archive straight into the entry.
        summed = SevenZipDatabase::holdsAsIs(db_.folders[folder]);
        if (summed) {
            result = readAsIs(*stream_, db_.folderStreamPos(folder, 0), db_.folderPackSizes(folder)[0], data->bytes(),
                static_cast<size_t>(size), &produced, crc);
        } else {
            if (sevenZipSeekCallback(&inStream_, db_.folderStreamPos(folder, 0)) != SEVENZIP_OK) {
                throwFormatted<DIOException>(dmodule::D7zipArchive, 227, u"the entry %s cannot be read", entry);
            }
            result = SevenZipDatabase::decodeFolder(db_.folderPackSizes(folder), db_.folders[folder], &inStream_,
                data->bytes(), static_cast<size_t>(size), &produced, &kAllocator);
        }
        if (result != SEVENZIP_OK) {
            const char16_t* why = result == SEVENZIP_ERROR_UNSUPPORTED ? u"the entry %s uses a method this reader lacks"
                                                                       : u"the entry %s is damaged";
            throwFormatted<DIOException>(dmodule::D7zipArchive, 236, why, entry);
        }
        if (produced != static_cast<size_t>(size)) {
            throwFormatted<DIOException>(dmodule::D7zipArchive, 241, u"the entry %s is cut short", entry);
        }
    }
    const bool intact = summed
        ? !file.crcDefined || crc == file.crc
        : db_.checkCrc(static_cast<size_t>(index), data->bytes(), static_cast<size_t>(size)) == SEVENZIP_OK;
    if (!intact) {
        throwFormatted<DIOException>(dmodule::D7zipArchive, __LINE__, u"the entry %s fails its CRC-32 check", entry);
    }
    return newRef<SevenZipEntryStream>(data, DRef<D7zipArchive>(this), name);
}

SevenZipEntryStream::SevenZipEntryStream(DRef<DbyteArray> data, DRef<D7zipArchive> archive, DRef<DString> name)
    : DByteArrayInputStream(data), archive_(archive), name_(name)
{
}

DRef<DString> SevenZipEntryStream::getName()
{
    return name_;
}

DRef<D7zipArchive> SevenZipEntryStream::getArchive()
{
    return archive_;
}
