// fuzz-libs: basalt_runtime
// 7z archives: the database reader and decoder directly, then the archive
// class over the same bytes, by the rules the program reads "game.dat" with
// (every checksum compared, the entry limit). Each input is also tried with
// the signature header's two checksums made right, so that changes inside
// the header reach its parser instead of stopping at the checksum.
#include "basalt/src/common/io/D7zipArchive.h"
#include "basalt/src/common/io/SevenZipDatabase.h"
#include "basalt/src/common/lang/DString.h"
#include "platform/Debug.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct MemoryInput {
    SevenZipInStream record;
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

int memoryRead(SevenZipInStream* self, const void** buf, size_t* size)
{
    auto* m = static_cast<MemoryInput*>(self->owner);
    size_t n = std::min(*size, m->size - m->pos);
    *buf = m->data + m->pos;
    m->pos += n;
    *size = n;
    return 0;
}

int memorySeek(SevenZipInStream* self, uint64_t position)
{
    auto* m = static_cast<MemoryInput*>(self->owner);
    if (position > m->size) {
        return SEVENZIP_ERROR_READ;
    }
    m->pos = static_cast<size_t>(position);
    return 0;
}

const SevenZipAllocator kAlloc = {
    [](size_t size) -> void* { return size ? std::malloc(size) : nullptr; },
    [](void* block) { std::free(block); },
};

constexpr size_t kMaxInput = 1 << 20;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        p[i] = uint8_t(v >> (8 * i));
    }
}

// The signature header's checksums of the next header and of itself, made
// to match; false when there is no header to mend.
bool mendChecksums(std::vector<uint8_t>& a)
{
    if (a.size() < 32) {
        return false;
    }
    const uint64_t offset = le32(&a[12]) | uint64_t(le32(&a[16])) << 32;
    const uint64_t size = le32(&a[20]) | uint64_t(le32(&a[24])) << 32;
    if (offset <= a.size() - 32 && size <= a.size() - 32 - offset) {
        put32(&a[28], uint32_t(crc32(0, a.data() + 32 + offset, uInt(size))));
    }
    put32(&a[8], uint32_t(crc32(0, a.data() + 12, 20)));
    return true;
}

void readDatabase(const uint8_t* data, size_t size)
{
    const uint64_t limit = static_cast<uint64_t>(archiveEntryLimit());
    MemoryInput in {{memoryRead, memorySeek, nullptr}, data, size};
    in.record.owner = &in;
    SevenZipDatabase db;
    if (db.open(&in.record, size, &kAlloc, limit) != SEVENZIP_OK) {
        return;
    }
    for (size_t i = 0; i < db.files.size(); i++) {
        int32_t folder = db.fileToFolder[i];
        if (folder < 0 || db.files[i].size > limit) {
            continue;
        }
        // Left unfilled, as the archive leaves it: the decoder must write what is read.
        const size_t fileSize = static_cast<size_t>(db.files[i].size);
        std::unique_ptr<uint8_t[]> out(new uint8_t[std::max<size_t>(fileSize, 1)]);
        size_t produced = 0;
        if (in.record.seek(&in.record, db.folderStreamPos(folder, 0)) == 0
            && SevenZipDatabase::decodeFolder(
                   db.folderPackSizes(folder), db.folders[folder], &in.record, out.get(), fileSize, &produced, &kAlloc)
                == SEVENZIP_OK
            && produced == fileSize) {
            db.checkCrc(i, out.get(), fileSize);
        }
    }
}

void readArchive(const uint8_t* data, size_t size)
{
    try {
        DRef<DbyteArray> bytes = newRef<DbyteArray>(static_cast<int32_t>(size));
        if (size > 0) {
            std::memcpy(bytes->bytes(), data, size);
        }
        DRef<D7zipArchive> archive = newRef<D7zipArchive>();
        archive->open(newRef<DByteArrayInputStream>(bytes), nullptr);
        for (const char* name : {"Aa", "BB", "img/a.png", "text.txt", "empty.txt", "dir"}) {
            DRef<DString> n = DString::fromNarrow(name);
            const int32_t entrySize = archive->getEntrySize(n);
            if (entrySize < 0) {
                continue;
            }
            try {
                DRef<DInputStream> s = archive->openEntry(n);
                if (s->getDataLength() != entrySize) {
                    std::abort();
                }
            } catch (DExceptionBase&) {
            }
        }
    } catch (DExceptionBase&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::swapDebugSink([](std::u16string_view) {}), true);
    (void)quiet;
    if (size > kMaxInput) {
        return 0;
    }
    readDatabase(data, size);
    readArchive(data, size);
    std::vector<uint8_t> mended(data, data + size);
    if (mendChecksums(mended) && !std::equal(mended.begin(), mended.end(), data)) {
        readDatabase(mended.data(), mended.size());
        readArchive(mended.data(), mended.size());
    }
    return 0;
}
