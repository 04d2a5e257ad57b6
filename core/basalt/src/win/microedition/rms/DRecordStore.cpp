/*
 * Stores numbered byte records in the per-user registry: a store is a key below the running
 * application's key, and a record is a binary value named by its decimal id. The static calls
 * build the path and open the key; the instance methods work on that key until closeRecordStore
 * resets it to kNoKey. Adding, replacing, updating and deleting a record first pass the damaged
 * records' guard and then make their registry call. Registry statuses reach the caller as
 * exceptions, or as null or false where a method offers that answer. Deleting a store also drops
 * what the guard remembers of it.
 */
#include "basalt/src/win/microedition/rms/DRecordStore.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"
#include "platform/Debug.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace reg = platform::registry;

namespace {
constexpr const char* kModule = dmodule::DRecordStore;

// Value names longer than this end the id scan.
constexpr std::size_t kNameUnits = 64;

std::u16string idName(int32_t id)
{
    char16_t buf[12];
    int32_t n = DInteger::formatDecimal(buf, id);
    return std::u16string(buf, std::size_t(n));
}

// A value name read as "%d" reads it: blanks, a sign, then digits; 0 without digits.
int64_t leadingNumber(std::u16string_view name)
{
    // Examples: "12" gives 12, " -7x" gives -7, and "x7" gives 0 because no digit follows the
    // blanks and the sign.
    std::size_t i = 0;
    while (i < name.size() && (name[i] == u' ' || (name[i] >= u'\t' && name[i] <= u'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < name.size() && (name[i] == u'-' || name[i] == u'+')) {
        negative = name[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    while (i < name.size() && name[i] >= u'0' && name[i] <= u'9') {
        // The cap of 2^40 keeps a long run of digits from overflowing: even 2^40 * 10 + 9 fits in
        // 64 bits. A capped value still lies above the largest int32_t, so nextIdAfter sees that
        // no id is left.
        value = std::min<int64_t>(value * 10 + (name[i] - u'0'), int64_t(1) << 40);
        ++i;
    }
    return negative ? -value : value;
}

// Bytes to write: a negative offset or count is an index error, an offset
// past the data a record-store error, and the count is cut at the data's end.
int32_t recordCount(const DRef<DbyteArray>& data, int32_t offset, int32_t numBytes, int offsetLine)
{
    if (offset < 0 || numBytes < 0) {
        throwException<DArrayIndexOutOfBoundsException>(kModule, offsetLine);
    }
    int32_t length = data->size();
    if (offset > length) {
        throwException<DRecordStoreException>(kModule, offsetLine);
    }
    // The checks above leave offset between 0 and length, so the subtraction cannot go negative.
    // With 10 bytes of data, offset 4 and numBytes 20 give 6; offset 10 gives 0, an empty record.
    return std::min(numBytes, length - offset);
}

// Raises C from line; a registry failure names its cause in the message.
template <class C>
[[noreturn]] void raise(reg::Status status, int line)
{
    if (status != reg::Status::Failed) {
        throwException<C>(kModule, line);
    }
    const std::string cause = reg::failureCause();
    const std::u16string text(cause.begin(), cause.end());
    throwFormatted<C>(kModule, line, u"%s", text.c_str());
}

// A change the registry could not make is lost, and the program goes on
// without it: one line on stderr, whatever the debug output, names the store
// and the cause.
void reportLostChange(const DRef<DString>& name, const char* what, const std::string& cause)
{
    std::fprintf(stderr, "record store \"%s\" %s: %s (%s)\n", platform::utf16ToUtf8(name->view()).c_str(), what,
        cause.c_str(), reg::databasePath().c_str());
}

// Every save that stores nothing says so, whatever refused it: the registry
// (its cause), a store deleted meanwhile (also by another process) or a
// record that is not there.
void reportNotSaved(const DRef<DString>& name, reg::Status status, reg::Key key)
{
    // This text stands only when the status is not Failed and the key still answers queryInfo: the
    // store is there, so it was the record that was missing.
    std::string cause = "no such record";
    reg::KeyInfo info;
    if (status == reg::Status::Failed) {
        cause = reg::failureCause();
    } else if (key == reg::kNoKey || reg::queryInfo(key, info) != reg::Status::Ok) {
        cause = "the store was deleted";
    }
    reportLostChange(name, "not saved", cause);
}

// Every change of a store's records asks the damaged records' guard first
// (DamagedRecords.h), which has said why when it refuses.
void guardChange(const DRef<DString>& name, int line)
{
    if (!recordio::mayChange(name)) {
        throwException<DRecordStoreException>(kModule, line);
    }
}

// One more than the largest id the names give; the scan ends at a name too
// long for the id buffer. 0 when no id is left.
int64_t nextIdAfter(const std::vector<std::u16string>& names)
{
    // Starting at 0 leaves names without digits and negative numbers out of account: "1", "7" and
    // "x" give 8, and no names at all give 1.
    int64_t largest = 0;
    for (const std::u16string& name : names) {
        if (name.size() >= kNameUnits) {
            break;
        }
        largest = std::max(largest, leadingNumber(name));
    }
    // One more than 2147483647 would leave the int32_t range; 0 is never a real next id, so
    // callers can test for it.
    return largest >= std::numeric_limits<int32_t>::max() ? 0 : largest + 1;
}

// Deletes what lies below the key, deepest first, and leaves the key itself to the caller. Each
// pass asks for the number of subkeys again and takes the last one, so no index goes stale as
// children vanish. The loop ends when the count reaches 0 or a call fails.
reg::Status removeSubkeys(reg::Key key)
{
    for (;;) {
        reg::KeyInfo info;
        reg::Status st = reg::queryInfo(key, info);
        if (st != reg::Status::Ok || info.subKeys == 0) {
            return st;
        }
        std::u16string name;
        reg::Key child = reg::kNoKey;
        if ((st = reg::enumSubKey(key, info.subKeys - 1, name)) != reg::Status::Ok
            || (st = reg::openKey(key, name, child)) != reg::Status::Ok) {
            return st;
        }
        st = removeSubkeys(child);
        // Closed before the status is looked at, so the handle is given back on failure too, and
        // before the child's name is deleted from its parent.
        reg::closeKey(child);
        if (st != reg::Status::Ok || (st = reg::deleteKey(key, name)) != reg::Status::Ok) {
            return st;
        }
    }
}

}  // namespace

namespace {

// The key of the application's stores; without a running application
// raises DNullPointerException.
std::u16string applicationKeyPath()
{
    // With an empty name the path would stop above the keys of the single applications, so it is
    // refused before a path is built.
    const std::u16string& app = engineHooks().applicationName;
    if (app.empty()) {
        throwException<DNullPointerException>(kModule, 60);
    }
    return u"Software\\Quorvane\\" + app;
}

}  // namespace

DRef<DString> recordStoreKeyPath(DRef<DString> name)
{
    std::u16string path = applicationKeyPath();
    std::u16string_view store = name->view();
    // Refused are the empty name, "\a", "a\" and "a\\b". A single backslash inside a name passes
    // and nests one store below another, as "scores\damaged-1" lies below "scores".
    bool emptySegment = store.empty() || store.front() == u'\\' || store.back() == u'\\'
        || store.find(u"\\\\") != std::u16string_view::npos;
    if (emptySegment) {
        throwException<DIllegalArgumentException>(kModule, 66);
    }
    path += u'\\';
    path += store;
    return DString::fromUnits(path.data(), int32_t(path.size()));
}

DRecordStore::DRecordStore(DRef<DString> name) : name_(name), key_(reg::kNoKey)
{
}

DRecordStore::~DRecordStore()
{
    closeRecordStore();
}

DRef<DRecordStore> DRecordStore::openRecordStore(DRef<DString> name, bool createIfNecessary)
{
    return open(name, createIfNecessary, true);
}

DRef<DRecordStore> DRecordStore::openIfExists(DRef<DString> name)
{
    return open(name, false, false);
}

// Shared by openRecordStore and openIfExists; raiseMissing decides whether a missing store raises
// or answers null. The object is made before the key is opened, so the handle has an owner from
// the start and the destructor closes it.
DRef<DRecordStore> DRecordStore::open(DRef<DString> name, bool createIfNecessary, bool raiseMissing)
{
    if (!name) {
        throwException<DIllegalArgumentException>(kModule, 94);
    }
    DRef<DString> path = recordStoreKeyPath(name);
    DRef<DRecordStore> store(new DRecordStore(name));
    reg::Status st = reg::openKey(reg::kCurrentUser, path->view(), store->key_);
    // Creation is tried after any failed open, and its status replaces the open's, so the checks
    // below judge the last attempt.
    if (st != reg::Status::Ok && createIfNecessary) {
        st = reg::createKey(reg::kCurrentUser, path->view(), store->key_);
        if (st != reg::Status::Ok) {
            reportNotSaved(name, st, reg::kNoKey);
        }
    }
    if (st != reg::Status::Ok) {
        // Reset ahead of each way out, so that the destructor has no handle to close for an open
        // that failed.
        store->key_ = reg::kNoKey;
        if (st == reg::Status::NotFound) {
            if (!raiseMissing) {
                reportException<DRecordStoreNotFoundException>(kModule, 132);
                return nullptr;
            }
            throwException<DRecordStoreNotFoundException>(kModule, 132);
        }
        raise<DRecordStoreException>(st, 134);
    }
    return store;
}

// Refuses a kept copy before touching the registry, then removes the stores below, closes the key
// and deletes it by its path. The guard's memory is cleared last, so a deletion that fails leaves
// a record that waits to be kept aside still waiting.
void DRecordStore::deleteRecordStore(DRef<DString> name)
{
    DRef<DString> path = recordStoreKeyPath(name);
    if (recordio::isKeptCopy(name)) {
        reportLostChange(
            name, "not deleted", "it keeps a damaged record, which goes only with the store it lies below");
        throwException<DRecordStoreException>(kModule, 270);
    }
    reg::Key key = reg::kNoKey;
    reg::Status st = reg::openKey(reg::kCurrentUser, path->view(), key);
    if (st == reg::Status::Ok) {
        st = removeSubkeys(key);
        reg::closeKey(key);
    }
    if (st == reg::Status::Ok) {
        st = reg::deleteKey(reg::kCurrentUser, path->view());
    }
    if (st != reg::Status::Ok) {
        if (st == reg::Status::Failed) {
            reportLostChange(name, "not deleted", reg::failureCause());
        }
        raise<DRecordStoreNotFoundException>(st, 270);
    }
    // An entry left behind would make mayChange guard a new store of the same name for bytes of
    // the old one.
    recordio::forgetBelow(name);
}

bool DRecordStore::deleteIfBare(DRef<DString> name)
{
    DRef<DString> path = recordStoreKeyPath(name);
    // The registry judges the key bare in the transaction that removes it, so
    // that a record or a copy another program writes meanwhile stays.
    const reg::Status st = reg::deleteBareKey(reg::kCurrentUser, path->view());
    if (st == reg::Status::Ok) {
        recordio::forgetBelow(name);
        return true;
    }
    // These are ordinary answers: no such store, a store below it, or a record in it. Any other
    // status counts as a failure and raises.
    if (st == reg::Status::NotFound || st == reg::Status::HasSubkeys || st == reg::Status::HasValues) {
        return false;
    }
    reportLostChange(name, "not deleted", reg::failureCause());
    raise<DRecordStoreException>(st, 270);
}

DRef<DObjectArray> DRecordStore::listRecordStores()
{
    reg::Key key = reg::kNoKey;
    reg::Status st = reg::openKey(reg::kCurrentUser, applicationKeyPath(), key);
    std::vector<std::u16string> names;
    std::u16string name;
    while (st == reg::Status::Ok && (st = reg::enumSubKey(key, uint32_t(names.size()), name)) == reg::Status::Ok) {
        names.push_back(name);
    }
    reg::closeKey(key);
    // NoMoreItems is the normal end of the scan, and NotFound at the open means that the
    // application has no key yet, which gives an empty array.
    if (st != reg::Status::NotFound && st != reg::Status::NoMoreItems) {
        raise<DRecordStoreException>(st, 280);
    }
    DRef<DObjectArray> stores = newRef<DObjectArray>(int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        stores->at(int32_t(i)) = DString::fromUnits(names[i].data(), int32_t(names[i].size())).get();
    }
    return stores;
}

int32_t DRecordStore::getNumRecords()
{
    reg::KeyInfo info;
    // A closed store does not reach the registry: its status is set to InvalidHandle and raises
    // like a failed query. Only values are counted, so a store kept below this one adds nothing.
    const reg::Status st = key_ == reg::kNoKey ? reg::Status::InvalidHandle : reg::queryInfo(key_, info);
    if (st != reg::Status::Ok) {
        raise<DRecordStoreNotOpenException>(st, 310);
    }
    return int32_t(std::min<uint32_t>(info.values, std::numeric_limits<int32_t>::max()));
}

// Reserves nothing: another writer may take the id before it is used, which is why addRecord picks
// its own inside a transaction. A closed store reads no names and so answers 1.
int32_t DRecordStore::getNextRecordID()
{
    std::vector<std::u16string> names;
    std::u16string name;
    for (uint32_t i = 0; key_ != reg::kNoKey && reg::enumValue(key_, i, name) == reg::Status::Ok; ++i) {
        names.push_back(name);
        if (name.size() >= kNameUnits) {
            break;
        }
    }
    const int64_t next = nextIdAfter(names);
    if (next == 0) {
        // No id is left above the largest; wrapping would reuse or go negative.
        throwException<DRecordStoreException>(kModule, 302);
    }
    return int32_t(next);
}

// Expects a range already cut by recordCount, since numBytes bytes are taken from offset on
// without another check.
void DRecordStore::writeRecord(int32_t id, const DRef<DbyteArray>& data, int32_t offset, int32_t numBytes, int line)
{
    const uint8_t* bytes = numBytes > 0 ? data->bytes() + offset : nullptr;
    const reg::Status st = reg::setValue(key_, idName(id), reg::kBinary, bytes, uint32_t(numBytes));
    if (st != reg::Status::Ok) {
        reportNotSaved(name_, st, key_);
        raise<DRecordStoreException>(st, line);
    }
}

int32_t DRecordStore::addRecord(DRef<DbyteArray> data, int32_t offset, int32_t numBytes)
{
    // This answer comes before the open check and the guard, so a closed store gives it as well.
    if (!data) {
        return getNextRecordID();
    }
    if (key_ == reg::kNoKey) {
        throwException<DRecordStoreNotOpenException>(kModule, 325);
    }
    int32_t count = recordCount(data, offset, numBytes, 328);
    guardChange(name_, 337);
    // The id is taken and the record written in one registry transaction:
    // another writer of the same store, even in another process, cannot take
    // the same id in between and overwrite the record.
    int64_t id = 0;
    const uint8_t* bytes = count > 0 ? data->bytes() + offset : nullptr;
    const reg::Status st = reg::addValue(
        key_,
        [&id](const std::vector<std::u16string>& names, std::u16string& name) {
            id = nextIdAfter(names);
            name = idName(int32_t(id));
            return id != 0;
        },
        reg::kBinary, bytes, uint32_t(count));
    // A false from the lambda comes back as InvalidArgument. The test of id singles out that
    // refusal: the same status with an id already chosen goes on to the general branch below.
    if (st == reg::Status::InvalidArgument && id == 0) {
        reportLostChange(name_, "not saved", "no record id is left");
        throwException<DRecordStoreException>(kModule, 302);
    }
    if (st != reg::Status::Ok) {
        reportNotSaved(name_, st, key_);
        raise<DRecordStoreException>(st, 337);
    }
    return int32_t(id);
}

void DRecordStore::setRecord(int32_t id, DRef<DbyteArray> data, int32_t offset, int32_t numBytes)
{
    if (key_ == reg::kNoKey) {
        throwException<DRecordStoreNotOpenException>(kModule, 364);
    }
    if (!data) {
        throwException<DNullPointerException>(kModule, 365);
    }
    int32_t count = recordCount(data, offset, numBytes, 367);
    uint32_t size = 0;
    // This method may only replace, so the record must exist already. Asking before the guard
    // means that a wrong id does not set off the keeping of a damaged record.
    const reg::Status st = reg::queryValue(key_, idName(id), size);
    if (st != reg::Status::Ok) {
        reportNotSaved(name_, st, key_);
        throwException<DInvalidRecordIDException>(kModule, 377);
    }
    guardChange(name_, 380);
    writeRecord(id, data, offset, count, 380);
}

bool DRecordStore::updateRecord(int32_t id, const std::function<DRef<DbyteArray>(const DRef<DbyteArray>& stored)>& make)
{
    if (key_ == reg::kNoKey) {
        throwException<DRecordStoreNotOpenException>(kModule, 384);
    }
    // The guard may open and fill another record store, which must not happen inside the
    // transaction, so it comes first.
    guardChange(name_, 392);
    bool declined = false;
    const reg::Status st = reg::updateValue(key_, idName(id), reg::kBinary,
        [&](const uint8_t* data, uint32_t size, bool present, std::vector<uint8_t>& out) {
            DRef<DbyteArray> stored;
            // make can tell the two cases apart: a missing record reaches it as null, a record of
            // no bytes as an array of size 0.
            if (present) {
                stored = newRef<DbyteArray>(int32_t(size));
                std::copy(data, data + size, stored->bytes());
            }
            const DRef<DbyteArray> made = make(stored);
            declined = !made;
            if (made) {
                out.assign(made->bytes(), made->bytes() + made->size());
            }
            return !declined;
        });
    // The flag shows that make itself declined, so that no other cause of InvalidArgument passes
    // as a plain false.
    if (st == reg::Status::InvalidArgument && declined) {
        return false;
    }
    if (st != reg::Status::Ok) {
        reportNotSaved(name_, st, key_);
        raise<DRecordStoreException>(st, 392);
    }
    return true;
}

// The guard is not asked here: keepDamaged fills its "\damaged-N" stores through this method, and
// mayChange refuses changes to stores of that name.
bool DRecordStore::fillRecords(const std::vector<DRef<DbyteArray>>& records)
{
    if (key_ == reg::kNoKey) {
        throwException<DRecordStoreNotOpenException>(kModule, 325);
    }
    std::vector<reg::NamedValue> values;
    for (size_t i = 0; i < records.size(); ++i) {
        const DRef<DbyteArray>& r = records[i];
        // Ids follow the order of the list: records[0] goes under "1", records[1] under "2". The
        // entries must not be null, as their bytes are read directly.
        values.push_back({idName(int32_t(i + 1)), std::vector<uint8_t>(r->bytes(), r->bytes() + r->size())});
    }
    const reg::Status st = reg::fillKey(key_, reg::kBinary, values);
    if (st == reg::Status::InvalidArgument) {
        return false;
    }
    if (st != reg::Status::Ok) {
        reportNotSaved(name_, st, key_);
        raise<DRecordStoreException>(st, 337);
    }
    return true;
}

void DRecordStore::deleteRecord(int32_t id)
{
    if (key_ == reg::kNoKey) {
        throwException<DRecordStoreNotOpenException>(kModule, 396);
    }
    guardChange(name_, 401);
    const reg::Status st = reg::deleteValue(key_, idName(id));
    if (st == reg::Status::NotFound) {
        throwException<DInvalidRecordIDException>(kModule, 399);
    }
    if (st != reg::Status::Ok) {
        reportLostChange(name_, "not deleted", reg::failureCause());
        raise<DRecordStoreException>(st, 401);
    }
}

int32_t DRecordStore::getRecordSize(int32_t id)
{
    if (key_ == reg::kNoKey) {
        throwException<DRecordStoreNotOpenException>(kModule, 419);
    }
    uint32_t size = 0;
    const reg::Status st = reg::queryValue(key_, idName(id), size);
    if (st != reg::Status::Ok) {
        raise<DRecordStoreException>(st, 423);
    }
    // The registry gives an unsigned size; one above 2147483647 would not fit the int32_t
    // returned, so it raises instead.
    if (size > uint32_t(std::numeric_limits<int32_t>::max())) {
        throwException<DRecordStoreException>(kModule, 423);
    }
    return int32_t(size);
}

DRef<DbyteArray> DRecordStore::getRecord(int32_t id)
{
    // Also checks that the store is open, and raises for a missing record before an array is made.
    int32_t size = getRecordSize(id);
    DRef<DbyteArray> bytes(new DbyteArray(size));
    uint32_t actual = 0;
    std::uint8_t scratch = 0;
    // For a record of size 0 the call gets the address of scratch with a capacity of 0, in place
    // of a pointer into an empty array.
    uint8_t* buffer = size > 0 ? bytes->bytes() : &scratch;
    const reg::Status st = reg::queryValue(key_, idName(id), actual, nullptr, buffer, uint32_t(size));
    if (st != reg::Status::Ok) {
        raise<DRecordStoreException>(st, 408);
    }
    return bytes;
}

void DRecordStore::closeRecordStore()
{
    // The reset makes a second close, or the destructor after an explicit close, do nothing; later
    // calls such as getRecord then raise DRecordStoreNotOpenException.
    if (key_ != reg::kNoKey) {
        reg::closeKey(key_);
        key_ = reg::kNoKey;
    }
}
