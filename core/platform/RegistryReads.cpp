/*
 * Looks up keys and values kept as rows of a SQLite database, where a handle stands for a key's
 * row id. Lookups by handle take the registry mutex, have resolve turn the handle into an id whose
 * row still exists, and then query below that id. Paths go through walk, one query per part; it
 * can also insert missing keys, so openPath runs it in a transaction when creating. Names match by
 * a stored folded form, so changing fold would strand rows already written.
 */
#include "platform/RegistryStore.h"

#include <vector>

namespace platform {
namespace registry {
namespace store {

namespace {

// Upper-case form used for comparing names: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic, which covers the names players type.
char16_t foldUnit(char16_t c)
{
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return char16_t(c - 0x20);
    }
    // The capital of this letter lies outside Latin-1; subtracting 0x20 would give 0xDF, a
    // different letter.
    if (c == 0xFF) {
        return 0x178;
    }
    if (c >= 0x100 && c <= 0x17F) {
        // Capitals sit on even codes in some runs and on odd codes in others: 0x101 folds to
        // 0x100, but 0x13A to 0x139. The codes 0x138, 0x149, 0x178 and 0x17F fall in neither and
        // stay unchanged.
        bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenUpper && (c & 1)) {
            return char16_t(c - 1);
        }
        if (oddUpper && !(c & 1)) {
            return char16_t(c - 1);
        }
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9) {
        return c == 0x3C2 ? char16_t(0x3A3) : char16_t(c - 0x20);
    }
    if (c >= 0x430 && c <= 0x44F) {
        return char16_t(c - 0x20);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return char16_t(c - 0x50);
    }
    return c;
}

std::vector<std::u16string_view> splitPath(std::u16string_view path, bool& ok)
{
    std::vector<std::u16string_view> parts;
    ok = !path.empty();
    std::size_t start = 0;
    while (ok) {
        std::size_t end = path.find(u'\\', start);
        std::u16string_view part = path.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (part.empty()) {
            ok = false;
            break;
        }
        parts.push_back(part);
        if (end == std::u16string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// Whether the key row still exists (a handle may outlive a deleted key).
Status checkKey(Registry& r, sqlite3_int64 id)
{
    Stmt s(r.db(), "SELECT 1 FROM keys WHERE id = ?");
    if (!s.ok()) {
        return r.failure();
    }
    s.bind(1, id);
    int rc = s.step();
    return rc == SQLITE_ROW ? Status::Ok : rc == SQLITE_DONE ? Status::NotFound : r.failure();
}

// id is written only when the row is found. A missing row and a failed query answer differently,
// because walk creates a key on NotFound alone.
Status findChild(Registry& r, sqlite3_int64 parent, std::u16string_view name, sqlite3_int64& id)
{
    Stmt s(r.db(), "SELECT id FROM keys WHERE parent = ? AND folded = ?");
    if (!s.ok()) {
        return r.failure();
    }
    s.bind(1, parent);
    s.bindFolded(2, name);
    int rc = s.step();
    if (rc == SQLITE_ROW) {
        id = s.int64(0);
        return Status::Ok;
    }
    return rc == SQLITE_DONE ? Status::NotFound : r.failure();
}

// sql must take the key id and then the offset, and give the name as column 0. Indexes start at 0
// and follow row ids, so a deletion moves later rows down: once index 0 is deleted, the old index
// 1 answers to 0.
Status enumName(Key key, std::uint32_t index, std::u16string& name, const char* sql)
{
    return onKey(key, [&](Registry& r, sqlite3_int64 id) {
        Stmt s(r.db(), sql);
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        s.bind(2, sqlite3_int64(index));
        int rc = s.step();
        if (rc == SQLITE_ROW) {
            name = s.text(0);
            return Status::Ok;
        }
        return rc == SQLITE_DONE ? Status::NoMoreItems : r.failure();
    });
}

}  // namespace

std::u16string fold(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out) {
        c = foldUnit(c);
    }
    return out;
}

// The id of the open key a handle names, with the key checked to still exist.
Status resolve(Registry& r, Key key, sqlite3_int64& id)
{
    id = r.idOf(key);
    if (id == 0) {
        return Status::InvalidHandle;
    }
    return checkKey(r, id);
}

// The caller must hold the registry mutex. On failure id may hold a key partway down, so use it
// only after Ok. With create, call this inside a transaction, or a failure at the third part could
// leave the first two behind.
Status walk(Registry& r, Key parent, std::u16string_view path, bool create, sqlite3_int64& id)
{
    bool ok = false;
    auto parts = splitPath(path, ok);
    if (!ok) {
        return Status::InvalidArgument;
    }
    Status st = resolve(r, parent, id);
    if (st != Status::Ok) {
        return st;
    }
    for (auto part : parts) {
        sqlite3_int64 child = 0;
        st = findChild(r, id, part, child);
        if (st == Status::NotFound && create) {
            Stmt ins(r.db(), "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)");
            if (!ins.ok()) {
                return r.failure();
            }
            ins.bind(1, id);
            ins.bind(2, part);
            ins.bindFolded(3, part);
            if (ins.step() != SQLITE_DONE) {
                return r.failure();
            }
            child = sqlite3_last_insert_rowid(r.db());
            st = Status::Ok;
        }
        if (st != Status::Ok) {
            return st;
        }
        id = child;
    }
    return Status::Ok;
}

// Opens, or with create makes in one transaction, the key at path below parent.
Status openPath(Key parent, std::u16string_view path, bool create, Key& out)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    out = kNoKey;
    sqlite3_int64 id = 0;
    Status st = Status::Failed;
    if (!create) {
        st = walk(r, parent, path, false, id);
    } else {
        // Has to come before readOnly, or a lock released since the open would still count as
        // read-only.
        r.reopenIfLocked();
        if (!r.readOnly()) {
            st = transaction(r, [&] { return walk(r, parent, path, true, id); });
        } else if ((st = walk(r, parent, path, false, id)) == Status::NotFound) {
            // Keys that are missing cannot be made: the cause is why the
            // database is open for reading only (another program holding it
            // locked while it makes it, its roots included), never a deleted key.
            st = r.readOnlyFailure();
        }
    }
    if (st == Status::Ok) {
        out = r.newHandle(id);
    }
    return st;
}

}  // namespace store

using namespace store;

Status openKey(Key parent, std::u16string_view path, Key& out)
{
    return openPath(parent, path, false, out);
}

Status closeKey(Key key)
{
    // idOf answers for the roots without the handle table, so there is nothing to drop.
    if (key == kCurrentUser || key == kLocalMachine) {
        return Status::Ok;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.dropHandle(key) ? Status::Ok : Status::InvalidHandle;
}

Status enumSubKey(Key key, std::uint32_t index, std::u16string& name)
{
    return enumName(key, index, name, "SELECT name FROM keys WHERE parent = ? ORDER BY id LIMIT 1 OFFSET ?");
}

Status enumValue(Key key, std::uint32_t index, std::u16string& name)
{
    return enumName(key, index, name, "SELECT name FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
}

Status queryInfo(Key key, KeyInfo& info)
{
    info = KeyInfo();
    return onKey(key, [&](Registry& r, sqlite3_int64 id) {
        // The subqueries share parameter 1 and yield one row even for an empty key, so any other
        // result is a failure.
        Stmt s(r.db(),
            "SELECT (SELECT count(*) FROM keys WHERE parent = ?1),"
            " (SELECT coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1),"
            " (SELECT count(*) FROM vals WHERE key = ?1)");
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        if (s.step() != SQLITE_ROW) {
            return r.failure();
        }
        info.subKeys = std::uint32_t(s.int64(0));
        // Names are stored as blobs, whose length counts bytes: a five-unit name measures 10 and
        // is halved to 5.
        info.maxSubKeyLength = std::uint32_t(s.int64(1) / sqlite3_int64(sizeof(char16_t)));
        info.values = std::uint32_t(s.int64(2));
        return Status::Ok;
    });
}

// size reports the stored size even when the copy is refused: 50 stored bytes against a capacity
// of 20 give MoreData, size 50 and an untouched buffer. A null buffer just asks for size and type.
Status queryValue(Key key, std::u16string_view name, std::uint32_t& size, std::uint32_t* type, std::uint8_t* buffer,
    std::uint32_t capacity)
{
    size = 0;
    return onKey(key, [&](Registry& r, sqlite3_int64 id) {
        Stmt s(r.db(), "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        s.bindFolded(2, name);
        int rc = s.step();
        if (rc != SQLITE_ROW) {
            return rc == SQLITE_DONE ? Status::NotFound : r.failure();
        }
        const void* data = s.blob(1);
        size = std::uint32_t(s.bytes(1));
        if (type != nullptr) {
            *type = std::uint32_t(s.int64(0));
        }
        if (buffer != nullptr) {
            if (capacity < size) {
                return Status::MoreData;
            }
            // SQLite returns a null pointer for an empty blob, which memcpy must not be given.
            if (size > 0) {
                std::memcpy(buffer, data, size);
            }
        }
        return Status::Ok;
    });
}

}  // namespace registry
}  // namespace platform
