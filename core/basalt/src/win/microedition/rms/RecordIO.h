#pragma once
// Stores that hold one record: it is record 1 of its store, written in one
// registry transaction (so a crash, or another game writing it at the same
// moment, leaves the one bytes or the other, never a mix), and its reader
// works on the record's bytes apart from the store. A record its reader
// found damaged is kept aside before any of these writes goes over it
// (DamagedRecords.h).
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DByteArrayOutputStream.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>
#include <functional>

namespace recordio {

// Record 1 of the store, or null when the store does not exist or holds no
// record. Other record-store failures raise their ordinary exceptions.
DRef<DbyteArray> readFirstRecord(const DRef<DString>& storeName);

// Whether the store exists and holds a record. Other record-store failures
// raise their ordinary exceptions.
bool holdsRecord(const DRef<DString>& storeName);

// Creates the store when missing and stores the bytes as its record 1. A
// damaged record of the store that cannot be kept aside first stops the
// write: it raises DRecordStoreException, after the line that says so.
void writeFirstRecord(const DRef<DString>& storeName, const DRef<DbyteArray>& bytes);

// Creates the store when missing, reads its record 1 (null for none) and
// stores what make gives in its place, in one registry transaction, so that
// what another game stored meanwhile is never written over unread; a null
// from make stores nothing (false). make must not use a record store. Raises
// as writeFirstRecord does.
bool updateFirstRecord(
    const DRef<DString>& storeName, const std::function<DRef<DbyteArray>(const DRef<DbyteArray>& stored)>& make);

// Deletes the store with every store below it; false when it did not exist
// or could not be deleted.
bool deleteStore(const DRef<DString>& storeName);

// Deletes the store's record, and the store with it unless a store lies
// below it (the copies of its damaged records, which stay) or it holds
// another record. False when it held no record or could not be changed.
bool dropRecord(const DRef<DString>& storeName);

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
