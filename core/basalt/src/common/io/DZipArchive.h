#pragma once
// Zip archives of one disk whose entries are stored or deflated.
#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"

#include <cstdint>

class DDataInputStream;
class DHashtable;
class DString;
class DZipEndOfCentralDirectoryHeader;
class DZipFileHeader;

class DZipArchive : public DArchive {
public:
    DZipArchive();
    ~DZipArchive() override;

    // The whole uncompressed entry.
    DRef<DInputStream> openEntry(DRef<DString> name) override;
    bool hasEntry(DRef<DString> name) override;
    // The entry's uncompressed size, -1 when there is none.
    int32_t getEntrySize(DRef<DString> name) override;
    // Reads the end record, the central directory and every local header.
    void open(DRef<DInputStream> stream, DRef<DString> password) override;

    // Compressed data is read in pieces of at most this many bytes: one
    // file read brings in most entries whole.
    static constexpr int32_t kInflateChunk = 65536;

    // Entry names use '/': every '\' becomes '/' and one leading '/' goes.
    static DRef<DString> normaliseEntryName(DRef<DString> name);

private:
    // Finds the last end record in the file's tail and stands the stream
    // right after its signature; false when there is none.
    bool findEndOfCentralDirectory();
    void readCentralHeaders();
    void readCentralDirectory();
    DZipFileHeader* findHeader(DRef<DString> name);

    DRef<DHashtable> entries_;
    DRef<DHashtable> central_;
    DRef<DZipEndOfCentralDirectoryHeader> end_;
    DRef<DInputStream> stream_;
    DRef<DDataInputStream> data_;
    int64_t length_ = 0;
};
