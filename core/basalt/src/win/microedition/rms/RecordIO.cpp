/*
 * Keeps a store's single record as its record 1 and offers data streams over its bytes. The
 * reading calls open a store only if it exists, so asking never creates one; both writing calls
 * end in updateFirstRecord, which creates it and leaves reading and replacing to a single
 * updateRecord call.
 */
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"

namespace recordio {

DRef<DbyteArray> readFirstRecord(const DRef<DString>& storeName)
{
    DRef<DRecordStore> store = DRecordStore::openIfExists(storeName);
    if (!store || store->getNumRecords() == 0) {
        return nullptr;
    }
    return store->getRecord(1);
}

bool holdsRecord(const DRef<DString>& storeName)
{
    DRef<DRecordStore> store = DRecordStore::openIfExists(storeName);
    return store && store->getNumRecords() > 0;
}

void writeFirstRecord(const DRef<DString>& storeName, const DRef<DbyteArray>& bytes)
{
    // Whatever is stored is ignored; null bytes store nothing, as any null from make does.
    updateFirstRecord(storeName, [&](const DRef<DbyteArray>&) { return bytes; });
}

bool updateFirstRecord(
    const DRef<DString>& storeName, const std::function<DRef<DbyteArray>(const DRef<DbyteArray>& stored)>& make)
{
    return DRecordStore::openRecordStore(storeName, true)->updateRecord(1, make);
}

bool deleteStore(const DRef<DString>& storeName)
{
    return ordinary([&] { DRecordStore::deleteRecordStore(storeName); });
}

bool dropRecord(const DRef<DString>& storeName)
{
    return ordinary([&] {
        DRecordStore::openRecordStore(storeName, false)->deleteRecord(1);
        // Comes after deleteRecord because the store can count as bare only once its record is
        // gone.
        DRecordStore::deleteIfBare(storeName);
    });
}

// The stream is set in the body because in is declared before source and would otherwise be
// initialised from a source not yet made.
RecordReader::RecordReader(const DRef<DbyteArray>& bytes)
    : length(bytes->size()), source(newRef<DByteArrayInputStream>(bytes))
{
    in = newRef<DDataInputStream>(source);
}

int32_t RecordReader::remaining() const
{
    return length - int32_t(source->getPosition());
}

RecordWriter::RecordWriter() : sink(newRef<DByteArrayOutputStream>())
{
    out = newRef<DDataOutputStream>(sink);
}

}  // namespace recordio
