#pragma once
// Persistent numbered byte records, one registry key per store and one
// binary value per record under "Software\Quorvane\<application>\<store>".
// Nothing is cached: every call goes to the registry. Every change of a
// store's records asks DamagedRecords.h first: a damaged record of the store
// that waits to be kept aside, or a store that keeps one ("\damaged-N"),
// refuses it with DRecordStoreException after the line that says so.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "platform/Registry.h"

#include <cstdint>
#include <functional>
#include <vector>

class DString;

class DRecordStore : public DObject {
public:
    // Opens the store, creating it when asked. A null name raises
    // DIllegalArgumentException, and so does an empty name or one with an
    // empty segment; a missing store raises DRecordStoreNotFoundException.
    static DRef<DRecordStore> openRecordStore(DRef<DString> name, bool createIfNecessary);
    // As openRecordStore without creating, but a missing store answers null
    // (after the debug line of that raise): for stores that may not exist yet.
    static DRef<DRecordStore> openIfExists(DRef<DString> name);
    // Removes the store with every store named below it (the damaged records
    // kept below it too); a missing store raises
    // DRecordStoreNotFoundException. A kept copy of a damaged record on its
    // own is not removed: DRecordStoreException, after the line that says so.
    static void deleteRecordStore(DRef<DString> name);
    // Removes the store when it holds no record and no store lies below it
    // (a record, or a copy of a damaged record, written meanwhile, also by
    // another process, keeps it: the registry judges the key bare in the
    // transaction that removes it); false when it stays or does not exist. A registry failure raises
    // DRecordStoreException after the line that says so.
    static bool deleteIfBare(DRef<DString> name);
    // The names of the stores at the top of the application's tree (the
    // first segment of every store name), in the order they were made;
    // empty when the application has none. A failure of the registry
    // raises DRecordStoreException.
    static DRef<DObjectArray> listRecordStores();

    ~DRecordStore() override;

    int32_t getNumRecords();
    // Stores bytes data[offset ..] (at most numBytes) as a new record and
    // returns its id; with null data only answers the next id.
    int32_t addRecord(DRef<DbyteArray> data, int32_t offset, int32_t numBytes);
    // Replaces an existing record's bytes by the same rule as addRecord.
    void setRecord(int32_t id, DRef<DbyteArray> data, int32_t offset, int32_t numBytes);
    // Reads the record (null when the store has none of that id) and stores
    // what make gives in its place, creating it when missing, in one registry
    // transaction: no other writer, even in another process, writes the
    // store between. A null from make stores nothing (false); true when
    // stored. make must not use a record store; what it raises goes on to
    // the caller with nothing stored. A registry failure raises
    // DRecordStoreException, after the line that a save that stores nothing
    // writes.
    bool updateRecord(int32_t id, const std::function<DRef<DbyteArray>(const DRef<DbyteArray>& stored)>& make);
    // Stores the records as ids 1 up in a store that holds none, in one
    // registry transaction: all of them or, whatever stops it, none. False,
    // storing nothing, when the store holds a record already (another writer
    // filled it first). A registry failure raises DRecordStoreException,
    // after the line that a save that stores nothing writes.
    bool fillRecords(const std::vector<DRef<DbyteArray>>& records);
    // Removes the record; a missing one raises DInvalidRecordIDException.
    void deleteRecord(int32_t id);
    // A new array with the record's bytes.
    DRef<DbyteArray> getRecord(int32_t id);
    int32_t getRecordSize(int32_t id);
    // Closes the key; raises nothing.
    void closeRecordStore();
    // One more than the largest record id (1 for an empty store).
    int32_t getNextRecordID();

private:
    explicit DRecordStore(DRef<DString> name);
    static DRef<DRecordStore> open(DRef<DString> name, bool createIfNecessary, bool raiseMissing);
    // Writes the record value; the checks are the caller's.
    void writeRecord(int32_t id, const DRef<DbyteArray>& data, int32_t offset, int32_t numBytes, int line);

    DRef<DString> name_;
    platform::registry::Key key_;
};

// The registry path of a store: "Software\Quorvane\", the application's
// name, "\" and the store name. Without a running application it raises
// DNullPointerException; an empty name or path segment raises
// DIllegalArgumentException, so no store can name the whole tree.
DRef<DString> recordStoreKeyPath(DRef<DString> name);
