// fuzz-libs: basalt_runtime
// 7z archives: the database reader and decoder directly, then the archive
// class over the same bytes.
#include "basalt/src/common/io/D7zipArchive.h"
#include "basalt/src/common/io/SevenZipDatabase.h"
#include "basalt/src/common/lang/DString.h"
#include "platform/Debug.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
constexpr uint64_t kMaxEntry = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::swapDebugSink([](std::u16string_view) {}), true);
    (void)quiet;
    if (size > kMaxInput) {
        return 0;
    }

    MemoryInput in{{memoryRead, memorySeek, nullptr}, data, size};
    in.record.owner = &in;
    SevenZipDatabase db;
    if (db.open(&in.record, size, &kAlloc) == SEVENZIP_OK) {
        for (size_t i = 0; i < db.files.size(); i++) {
            int32_t folder = db.fileToFolder[i];
            if (folder < 0 || db.files[i].size > kMaxEntry) {
                continue;
            }
            std::vector<uint8_t> out(static_cast<size_t>(db.files[i].size));
            size_t produced = 0;
            if (in.record.seek(&in.record, db.folderStreamPos(folder, 0)) == 0) {
                SevenZipDatabase::decodeFolder(db.folderPackSizes(folder), db.folders[folder], &in.record,
                                               out.data(), out.size(), &produced, &kAlloc);
            }
        }
    }

    try {
        DRef<DbyteArray> bytes = newRef<DbyteArray>(static_cast<int32_t>(size));
        if (size > 0) {
            std::memcpy(bytes->bytes(), data, size);
        }
        DRef<D7zipArchive> archive = newRef<D7zipArchive>();
        archive->open(newRef<DByteArrayInputStream>(bytes), nullptr);
        for (const char* name : {"Aa", "BB", "img/a.png", "text.txt", "empty.txt", "dir"}) {
            DRef<DString> n = DString::fromNarrow(name);
            int32_t entrySize = archive->getEntrySize(n);
            if (entrySize < 0 || entrySize > static_cast<int32_t>(kMaxEntry)) {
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
    return 0;
}
