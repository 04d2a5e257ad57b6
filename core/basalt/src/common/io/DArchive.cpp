/*
 * Opens an archive by trying two readers in turn on one stream, and holds the entry size limit
 * that checkEntryLimit applies. openArchive turns a file name into a stream, load picks the
 * reader, and the name is recorded only once that has succeeded. load first probes the leading
 * bytes for the 7z signature; a 7z refusal is kept while the zip reader has its try, and is raised
 * if that fails too. The limit is one process-wide atomic, read anew at each check.
 */
#include "basalt/src/common/io/DArchive.h"

#include "basalt/src/common/io/D7zipArchive.h"
#include "basalt/src/common/io/DZipArchive.h"
#include "basalt/src/common/io/SevenZipDatabase.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/io/DFileInputStream.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>

namespace {

std::atomic<int64_t> g_entryLimit {kDefaultArchiveEntryLimit};

}  // namespace

void setArchiveEntryLimit(int64_t bytes)
{
    g_entryLimit = bytes > 0 ? bytes : kDefaultArchiveEntryLimit;
}

int64_t archiveEntryLimit()
{
    return g_entryLimit;
}

void checkEntryLimit(const char* module, int line, const char16_t* entry, uint64_t declared)
{
    const auto limit = static_cast<uint64_t>(archiveEntryLimit());
    if (declared > limit) {
        // Rounds up, so an entry one byte over a 64 MiB limit is reported as 65 MiB against 64,
        // not as 64 against 64; the cap keeps the number within %d.
        auto mebibytes
            = [](uint64_t bytes) { return int32_t(std::min<uint64_t>((bytes + (1 << 20) - 1) >> 20, INT32_MAX)); };
        throwFormatted<DIOException>(module, line, u"the entry %s declares %d MiB, over the limit of %d MiB", entry,
            mebibytes(declared), mebibytes(limit));
    }
}

DRef<DString> DArchive::getName()
{
    return fileName_;
}

DRef<DArchive> DArchive::load(DRef<DInputStream> stream, DRef<DString> password)
{
    if (!stream) {
        throwException<DNullPointerException>(dmodule::DArchive, 22);
    }
    // Set when the file is a 7z archive that its reader refused: that
    // refusal says more than the zip reader's.
    std::optional<DExceptionBase> sevenZipFailure;
    {
        DRef<D7zipArchive> sevenZip = newRef<D7zipArchive>();
        // Data without the 7z signature would fail there at once: it goes
        // straight to the zip reader, with the 7z reader's debug line.
        uint8_t head[kSevenZipSignatureSize];
        const bool sevenZipData = ordinaryOr(
            [&] {
                return stream->readAt(0, head, sizeof head) == static_cast<int32_t>(sizeof head)
                    && hasSevenZipSignature(head, sizeof head);
            },
            false);
        if (!sevenZipData) {
            reportException<DIOException>(dmodule::D7zipArchive, 62);
        } else {
            try {
                sevenZip->open(stream, password);
                return sevenZip;
            } catch (DExceptionBase& e) {
                // Failures that are not ordinary pass straight through; the zip reader is not
                // tried after them.
                if (!e.is(DExceptionBase::ORDINARY)) {
                    throw;
                }
                sevenZipFailure = e;
            }
        }
        // The failed attempt only drops its reference: the stream stays
        // open for the zip reader.
    }
    // The signature probe or the failed attempt may have moved the read position.
    stream->reset();
    DRef<DZipArchive> zip = newRef<DZipArchive>();
    try {
        zip->open(stream, password);
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        if (sevenZipFailure) {
            throw *sevenZipFailure;
        }
        // Rewound first, so that zero means an empty stream and not one read to its end.
        stream->reset();
        if (stream->available() == 0) {
            throw DExceptionBase::withFormat(e, u"the file is empty");
        }
        throw;
    }
    return zip;
}

DRef<DArchive> openArchive(DRef<DString> name, DRef<DString> password)
{
    DRef<DInputStream> file = DFileInputStream::open(name);
    DRef<DArchive> archive = DArchive::load(file, password);
    archive->fileName_ = name;
    return archive;
}
