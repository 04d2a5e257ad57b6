/*
 * Creates and deletes keys and stores, updates and deletes values, with the writes made in one
 * transaction under the registry mutex. Changes by handle mostly go through changeKey, deletions
 * by path through removeKey, and values are stored by putValue, which expects the caller's
 * transaction. Any status but Ok from a transaction's body rolls its writes back, so returning
 * early is enough to undo them. The callbacks of addValue and updateValue run with the mutex held,
 * which is not recursive, so they must not call back into the registry.
 */
#include "platform/RegistryStore.h"

#include <vector>

namespace platform {
namespace registry {
namespace store {

namespace {

// Creates or replaces a value of the existing key id.
Status putValue(Registry& r, sqlite3_int64 id, std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
    std::uint32_t size)
{
    // On a conflict just type and data change, so the row keeps its id, its place in enumeration
    // and its first spelling: storing NAME over Name still lists Name. Callers keep size within
    // int, which bindBytes casts it to.
    Stmt s(r.db(),
        "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?)"
        " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!s.ok()) {
        return r.failure();
    }
    s.bind(1, id);
    s.bind(2, name);
    s.bindFolded(3, name);
    s.bind(4, sqlite3_int64(type));
    s.bindBytes(5, data, size);
    int rc = s.step();
    if (rc == SQLITE_DONE) {
        return Status::Ok;
    }
    // Only a key another process deleted since it was looked up is missing;
    // any other constraint refused the write.
    return sqlite3_extended_errcode(r.db()) == SQLITE_CONSTRAINT_FOREIGNKEY ? Status::NotFound : r.failure();
}

// Whether the one-parameter query sql finds a row for id (a key's subkey
// or value); false when it could not be asked.
bool findsRow(Registry& r, const char* sql, sqlite3_int64 id, bool& found)
{
    Stmt s(r.db(), sql);
    if (!s.ok()) {
        return false;
    }
    s.bind(1, id);
    const int rc = s.step();
    found = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

constexpr const char* kAnySubkey = "SELECT 1 FROM keys WHERE parent = ? LIMIT 1";
constexpr const char* kAnyValue = "SELECT 1 FROM vals WHERE key = ? LIMIT 1";

// Runs body(r, id) in one write transaction, under the registry lock, on
// the existing key a handle names.
template <typename Body>
Status changeKey(Key key, Body body)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return transaction(r, [&] {
        sqlite3_int64 id = 0;
        // Looked up after the transaction has begun, so the check and body's work see the same
        // state of the database.
        const Status st = resolve(r, key, id);
        return st == Status::Ok ? body(r, id) : st;
    });
}

}  // namespace

}  // namespace store

using namespace store;

Status createKey(Key parent, std::u16string_view path, Key& out)
{
    return openPath(parent, path, true, out);
}

namespace {

// Deletes the key at path, refused while it has subkeys, and while it holds
// values unless withValues.
Status removeKey(Key parent, std::u16string_view path, bool withValues)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return transaction(r, [&] {
        sqlite3_int64 id = 0;
        // walk refuses an empty path, so the parent's own key cannot be deleted through its handle
        // alone.
        Status st = walk(r, parent, path, false, id);
        if (st != Status::Ok) {
            return st;
        }
        bool found = false;
        if (!findsRow(r, kAnySubkey, id, found)) {
            return r.failure();
        }
        if (found) {
            return Status::HasSubkeys;
        }
        if (!withValues) {
            if (!findsRow(r, kAnyValue, id, found)) {
                return r.failure();
            }
            if (found) {
                return Status::HasValues;
            }
        }
        // Handles open on the key stay in the table and still need closeKey.
        Stmt del(r.db(), "DELETE FROM keys WHERE id = ?");
        if (!del.ok()) {
            return r.failure();
        }
        del.bind(1, id);
        return del.step() == SQLITE_DONE ? Status::Ok : r.failure();
    });
}

}  // namespace

Status deleteKey(Key parent, std::u16string_view path)
{
    return removeKey(parent, path, true);
}

Status deleteBareKey(Key parent, std::u16string_view path)
{
    return removeKey(parent, path, false);
}

Status setValue(Key key, std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size)
{
    // Null data is accepted only with size 0, and the upper limit is the largest int, the type
    // SQLite takes the length as.
    if ((data == nullptr && size != 0) || size > std::uint32_t(0x7FFFFFFF)) {
        return Status::InvalidArgument;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Answers an unknown handle before the transaction, which might wait for a lock or fail first.
    // The row itself is checked by resolve inside.
    if (r.idOf(key) == 0) {
        return Status::InvalidHandle;
    }
    return transaction(r, [&] {
        sqlite3_int64 id = 0;
        const Status st = resolve(r, key, id);
        return st == Status::Ok ? putValue(r, id, name, type, data, size) : st;
    });
}

// pick gets the stored names in row order and sets the new one; when it returns false, nothing is
// written. A picked name that folds to an existing one replaces that value instead of adding
// another.
Status addValue(Key key, const NamePicker& pick, std::uint32_t type, const std::uint8_t* data, std::uint32_t size)
{
    if ((data == nullptr && size != 0) || size > std::uint32_t(0x7FFFFFFF)) {
        return Status::InvalidArgument;
    }
    return changeKey(key, [&](Registry& r, sqlite3_int64 id) {
        Stmt s(r.db(), "SELECT name FROM vals WHERE key = ? ORDER BY id");
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        std::vector<std::u16string> names;
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            names.push_back(s.text(0));
        }
        // A list cut short by an error must not reach pick, which could then choose a name already
        // taken.
        if (rc != SQLITE_DONE) {
            return r.failure();
        }
        std::u16string name;
        if (!pick(names, name)) {
            return Status::InvalidArgument;
        }
        return putValue(r, id, name, type, data, size);
    });
}

// Reading and writing back share one transaction, so no other write falls between them. present
// tells a missing value from an empty one, as both reach update with size 0. The type stored
// before is not looked at, just replaced.
Status updateValue(Key key, std::u16string_view name, std::uint32_t type, const Updater& update)
{
    return changeKey(key, [&](Registry& r, sqlite3_int64 id) {
        std::vector<std::uint8_t> stored;
        bool present = false;
        {
            // The block finalizes this statement before update runs; its blob pointer dies with
            // it, so the bytes are copied to stored.
            Stmt s(r.db(), "SELECT data FROM vals WHERE key = ? AND folded = ?");
            if (!s.ok()) {
                return r.failure();
            }
            s.bind(1, id);
            s.bindFolded(2, name);
            const int rc = s.step();
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                return r.failure();
            }
            present = rc == SQLITE_ROW;
            const auto* data = present ? static_cast<const std::uint8_t*>(s.blob(0)) : nullptr;
            if (data != nullptr) {
                stored.assign(data, data + s.bytes(0));
            }
        }
        std::vector<std::uint8_t> out;
        if (!update(stored.data(), std::uint32_t(stored.size()), present, out)) {
            return Status::InvalidArgument;
        }
        if (out.size() > std::size_t(0x7FFFFFFF)) {
            return Status::InvalidArgument;
        }
        return putValue(r, id, name, type, out.data(), std::uint32_t(out.size()));
    });
}

// Fills a key that holds no values yet, storing the whole list or nothing; subkeys do not matter.
// Sizes are checked before any lock is taken. Names that fold alike share one row: A followed by a
// leaves a value named A with the second one's data.
Status fillKey(Key key, std::uint32_t type, const std::vector<NamedValue>& values)
{
    for (const NamedValue& v : values) {
        if (v.data.size() > std::size_t(0x7FFFFFFF)) {
            return Status::InvalidArgument;
        }
    }
    return changeKey(key, [&](Registry& r, sqlite3_int64 id) {
        bool held = false;
        if (!findsRow(r, kAnyValue, id, held)) {
            return r.failure();
        }
        if (held) {
            return Status::InvalidArgument;
        }
        for (const NamedValue& v : values) {
            const Status st = putValue(r, id, v.name, type, v.data.data(), std::uint32_t(v.data.size()));
            if (st != Status::Ok) {
                return st;
            }
        }
        return Status::Ok;
    });
}

Status deleteValue(Key key, std::u16string_view name)
{
    return changeKey(key, [&](Registry& r, sqlite3_int64 id) {
        Stmt s(r.db(), "DELETE FROM vals WHERE key = ? AND folded = ?");
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        s.bindFolded(2, name);
        if (s.step() != SQLITE_DONE) {
            return r.failure();
        }
        // A DELETE that matches no row also ends in SQLITE_DONE, so the count of changed rows
        // tells whether the value existed.
        return sqlite3_changes(r.db()) > 0 ? Status::Ok : Status::NotFound;
    });
}

}  // namespace registry
}  // namespace platform
