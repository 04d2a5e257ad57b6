#pragma once
// Stores that hold one record: it is record 1 of its store, written in one
// record write (so a crash leaves the old or the new bytes, never a mix), and
// its reader works on the record's bytes apart from the store.
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DByteArrayOutputStream.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>

namespace recordio {

// Record 1 of the store, or null when the store does not exist or holds no
// record. Other record-store failures raise their ordinary exceptions.
DRef<DbyteArray> readFirstRecord(const DRef<DString>& storeName);

// Whether the store exists and holds a record. Other record-store failures
// raise their ordinary exceptions.
bool holdsRecord(const DRef<DString>& storeName);

// Creates the store when missing and stores the bytes as its record 1.
void writeFirstRecord(const DRef<DString>& storeName, const DRef<DbyteArray>& bytes);

// Deletes the store with every store below it; false when it did not exist
// or could not be deleted.
bool deleteStore(const DRef<DString>& storeName);

// A data stream over the bytes, and the bytes left to read in it.
struct RecordReader {
    explicit RecordReader(const DRef<DbyteArray>& bytes);
    int32_t remaining() const;
    DRef<DDataInputStream> in;
    int32_t length;
    DRef<DByteArrayInputStream> source;
};

// A data stream writing into a growing byte array.
struct RecordWriter {
    RecordWriter();
    DRef<DbyteArray> bytes() const { return sink->toByteArray(); }
    DRef<DByteArrayOutputStream> sink;
    DRef<DDataOutputStream> out;
};

}  // namespace recordio
