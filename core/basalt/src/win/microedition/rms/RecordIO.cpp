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
    DRef<DRecordStore> store = DRecordStore::openRecordStore(storeName, true);
    if (store->getNumRecords() == 0) {
        store->addRecord(bytes, 0, bytes->size());
    } else {
        store->setRecord(1, bytes, 0, bytes->size());
    }
}

bool deleteStore(const DRef<DString>& storeName)
{
    return ordinary([&] { DRecordStore::deleteRecordStore(storeName); });
}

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
