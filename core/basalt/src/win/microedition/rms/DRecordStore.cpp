#include "basalt/src/win/microedition/rms/DRecordStore.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/lang/EngineHooks.h"

#include <algorithm>
#include <limits>
#include <string>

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
    return std::min(numBytes, length - offset);
}

bool removeSubkeys(reg::Key key)
{
    for (;;) {
        reg::KeyInfo info;
        if (reg::queryInfo(key, info) != reg::Status::Ok) {
            return false;
        }
        if (info.subKeys == 0) {
            return true;
        }
        std::u16string name;
        if (reg::enumSubKey(key, info.subKeys - 1, name) != reg::Status::Ok) {
            return false;
        }
        reg::Key child = reg::kNoKey;
        if (reg::openKey(key, name, child) != reg::Status::Ok) {
            return false;
        }
        bool ok = removeSubkeys(child);
        reg::closeKey(child);
        if (!ok || reg::deleteKey(key, name) != reg::Status::Ok) {
            return false;
        }
    }
}

} // namespace

DRef<DString> recordStoreKeyPath(DRef<DString> name)
{
    const std::u16string& app = engineHooks().applicationName;
    if (app.empty()) {
        throwException<DNullPointerException>(kModule, 60);
    }
    std::u16string_view store = name->view();
    bool emptySegment = store.empty() || store.front() == u'\\' || store.back() == u'\\'
        || store.find(u"\\\\") != std::u16string_view::npos;
    if (emptySegment) {
        throwException<DIllegalArgumentException>(kModule, 66);
    }
    std::u16string path = u"Software\\Quorvane\\";
    path += app;
    path += u'\\';
    path += store;
    return DString::fromUnits(path.data(), int32_t(path.size()));
}

DRecordStore::DRecordStore(DRef<DString> name) : name_(name), key_(reg::kNoKey) {}

DRecordStore::~DRecordStore()
{
    closeRecordStore();
}

DRef<DRecordStore> DRecordStore::openRecordStore(DRef<DString> name, bool createIfNecessary)
{
    if (!name) {
        throwException<DIllegalArgumentException>(kModule, 94);
    }
    DRef<DString> path = recordStoreKeyPath(name);
    DRef<DRecordStore> store(new DRecordStore(name));
    reg::Status st = reg::openKey(reg::kCurrentUser, path->view(), store->key_);
    if (st != reg::Status::Ok && createIfNecessary) {
        st = reg::createKey(reg::kCurrentUser, path->view(), store->key_);
    }
    if (st != reg::Status::Ok) {
        store->key_ = reg::kNoKey;
        if (st == reg::Status::NotFound) {
            throwException<DRecordStoreNotFoundException>(kModule, 132);
        }
        throwException<DRecordStoreException>(kModule, 134);
    }
    return store;
}

void DRecordStore::deleteRecordStore(DRef<DString> name)
{
    DRef<DString> path = recordStoreKeyPath(name);
    reg::Key key = reg::kNoKey;
    if (reg::openKey(reg::kCurrentUser, path->view(), key) != reg::Status::Ok) {
        throwException<DRecordStoreNotFoundException>(kModule, 270);
    }
    bool ok = removeSubkeys(key);
    reg::closeKey(key);
    if (!ok || reg::deleteKey(reg::kCurrentUser, path->view()) != reg::Status::Ok) {
        throwException<DRecordStoreNotFoundException>(kModule, 270);
    }
}

int32_t DRecordStore::getNumRecords()
{
    reg::KeyInfo info;
    if (key_ == reg::kNoKey || reg::queryInfo(key_, info) != reg::Status::Ok) {
        throwException<DRecordStoreNotOpenException>(kModule, 310);
    }
    return int32_t(std::min<uint32_t>(info.values, std::numeric_limits<int32_t>::max()));
}

int32_t DRecordStore::getNextRecordID()
{
    int64_t largest = 0;
    std::u16string name;
    for (uint32_t i = 0; key_ != reg::kNoKey && reg::enumValue(key_, i, name) == reg::Status::Ok; ++i) {
        if (name.size() >= kNameUnits) {
            break;
        }
        largest = std::max(largest, leadingNumber(name));
    }
    if (largest >= std::numeric_limits<int32_t>::max()) {
        // No id is left above the largest; wrapping would reuse or go negative.
        throwException<DRecordStoreException>(kModule, 302);
    }
    return int32_t(largest + 1);
}

void DRecordStore::writeRecord(int32_t id, const DRef<DbyteArray>& data, int32_t offset, int32_t numBytes, int line)
{
    const uint8_t* bytes = numBytes > 0 ? data->bytes() + offset : nullptr;
    if (reg::setValue(key_, idName(id), reg::kBinary, bytes, uint32_t(numBytes)) != reg::Status::Ok) {
        throwException<DRecordStoreException>(kModule, line);
    }
}

int32_t DRecordStore::addRecord(DRef<DbyteArray> data, int32_t offset, int32_t numBytes)
{
    if (!data) {
        return getNextRecordID();
    }
    if (key_ == reg::kNoKey) {
        throwException<DRecordStoreNotOpenException>(kModule, 325);
    }
    int32_t count = recordCount(data, offset, numBytes, 328);
    int32_t id = getNextRecordID();
    writeRecord(id, data, offset, count, 337);
    return id;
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
    if (reg::queryValue(key_, idName(id), size) != reg::Status::Ok) {
        throwException<DInvalidRecordIDException>(kModule, 377);
    }
    writeRecord(id, data, offset, count, 380);
}

int32_t DRecordStore::getRecordSize(int32_t id)
{
    if (key_ == reg::kNoKey) {
        throwException<DRecordStoreNotOpenException>(kModule, 419);
    }
    uint32_t size = 0;
    if (reg::queryValue(key_, idName(id), size) != reg::Status::Ok || size > uint32_t(std::numeric_limits<int32_t>::max())) {
        throwException<DRecordStoreException>(kModule, 423);
    }
    return int32_t(size);
}

DRef<DbyteArray> DRecordStore::getRecord(int32_t id)
{
    int32_t size = getRecordSize(id);
    DRef<DbyteArray> bytes(new DbyteArray(size));
    uint32_t actual = 0;
    std::uint8_t scratch = 0;
    uint8_t* buffer = size > 0 ? bytes->bytes() : &scratch;
    if (reg::queryValue(key_, idName(id), actual, nullptr, buffer, uint32_t(size)) != reg::Status::Ok) {
        throwException<DRecordStoreException>(kModule, 408);
    }
    return bytes;
}

void DRecordStore::closeRecordStore()
{
    if (key_ != reg::kNoKey) {
        reg::closeKey(key_);
        key_ = reg::kNoKey;
    }
}
