#pragma once
// 7z archives in which every file is compressed on its own (Copy or LZMA).
#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/SevenZipDatabase.h"

#include <cstdint>

class D7zipArchive : public DArchive {
public:
    D7zipArchive();
    ~D7zipArchive() override;

    DRef<DInputStream> openEntry(DRef<DString> name) override;
    bool hasEntry(DRef<DString> name) override;
    int32_t getEntrySize(DRef<DString> name) override;
    void open(DRef<DInputStream> stream, DRef<DString> password) override;

    // The database index of the named file, -1 when there is none. Leading
    // separators are dropped and '\' is taken as '/'; of two files of one
    // name the earlier one is found.
    int32_t findEntry(DRef<DString> name);
    // Empties the name table and the database and drops the archive stream.
    void close();

private:
    static constexpr int kBuckets = 256;
    static constexpr int kReadBufferSize = 65536;

    struct NameNode {
        int32_t hash;
        int32_t fileIndex;  // -1 marks an empty bucket
        NameNode* next;
    };

    friend int sevenZipReadCallback(SevenZipInStream* record, const void** buf, size_t* size);
    friend int sevenZipSeekCallback(SevenZipInStream* record, uint64_t position);

    SevenZipDatabase db_;
    DRef<DInputStream> stream_;
    NameNode buckets_[kBuckets];
    SevenZipInStream inStream_;
    uint8_t readBuffer_[kReadBufferSize];
};

// The bytes of one extracted 7z entry; keeps its archive alive.
class SevenZipEntryStream : public DByteArrayInputStream {
public:
    SevenZipEntryStream(DRef<DbyteArray> data, DRef<D7zipArchive> archive, DRef<DString> name);

    // The name with which the entry was requested.
    DRef<DString> getName() override;
    DRef<D7zipArchive> getArchive();

private:
    DRef<D7zipArchive> archive_;
    DRef<DString> name_;
};
