#pragma once
// The registry: a tree of named keys, each holding named binary values, kept
// in one SQLite database file so that it survives the program. Key and value
// names compare without regard to case. Every change is committed on its own
// before the call returns, so a crash at any moment loses no finished change.
//
// The whole surface:
//   openKey, createKey, closeKey, deleteKey      keys by handle and path
//   deleteBareKey                                a key removed only while it holds nothing
//   enumSubKey, enumValue, queryInfo             listing a key
//   queryValue, setValue, addValue               values
//   updateValue, deleteValue                     a value read and changed at once; a value removed
//   fillKey                                      the values of a key that holds none, all at once
//   boundLockWaits, lockWaits                    the waits for another program's lock, shared and counted
//   failureCause                                 why a call answered Failed
//   databasePath, closeDatabase                  where the data live
//
// Where the database file or its folder cannot be written, it is opened for
// reading: queries answer, and every change answers Failed ("read-only", or
// the cause itself when the open for writing failed for want of room, as on
// a full disk). Anything but a regular file at the database's path or a
// companion's (a folder, a pipe, a device) is not opened at all, and no open
// of SQLite's waits on one. A symbolic link at the database's path is
// followed to the regular file it names; one that names nothing is refused
// (SQLite would make its target elsewhere), as is a loop of links. Where the
// database cannot be opened at all, the cause is the system's (its folder is
// not a folder, permission denied), not SQLite's bare "unable to open".
// A database SQLite finds damaged when it is opened (its header, or any page
// by SQLite's quick check) is moved aside with its companion files, renamed
// "<file>.damaged-YYYYMMDD-HHMMSS" beside it, and a fresh one is started; one
// line on stderr says where it went. Nothing is deleted.
// A lock another program holds on the database is waited for at most 100 ms
// at a time, and the waits of all calls together at most the time
// boundLockWaits last shared out; past that the call answers Failed
// ("locked by another program"), and the next call tries again. A database
// that has its tables opens for writing without writing; one that could
// only be opened for reading while another program held it locked is opened
// for writing again at the next change, unless the lock shut out its readers
// too while its log held changes: it was then read as an unchanging file,
// without them, and stays read-only for the run, so that what was read is
// not written back over them.
//
// The database is the file named by the environment variable
// BASALT_REGISTRY_DB when it is set, else "Quorvane/registry.db" in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace registry {

// An open key. 0 is no key; the two roots are always open.
using Key = std::uint32_t;
constexpr Key kNoKey = 0;
constexpr Key kCurrentUser = 0x80000001u;
constexpr Key kLocalMachine = 0x80000002u;

// Registry value type of raw bytes.
constexpr std::uint32_t kBinary = 3;

enum class Status {
    Ok,
    NotFound,  // the key or value does not exist (or was deleted)
    NoMoreItems,  // enumeration index past the last item
    InvalidHandle,  // the handle is not open
    InvalidArgument,  // empty path or path segment
    HasSubkeys,  // deleteKey of a key that still has subkeys
    HasValues,  // deleteBareKey of a key that holds values
    MoreData,  // the caller's buffer is smaller than the value
    Failed,  // the database could not be opened, read or written
};

struct KeyInfo {
    std::uint32_t subKeys = 0;  // number of direct subkeys
    std::uint32_t maxSubKeyLength = 0;  // longest subkey name, in UTF-16 units
    std::uint32_t values = 0;  // number of values
};

// Opens the existing key at path ('\'-separated, no empty segments) below parent.
Status openKey(Key parent, std::u16string_view path, Key& out);

// Opens the key at path below parent, creating it and any missing keys above it.
Status createKey(Key parent, std::u16string_view path, Key& out);

// Closes a handle from openKey or createKey; closing a root does nothing.
Status closeKey(Key key);

// Deletes the key at path below parent with its values; refused while it has subkeys.
Status deleteKey(Key parent, std::u16string_view path);

// Deletes the key at path below parent only while it has neither subkeys
// nor values, judged in the transaction that removes it: another program's
// value written since the caller looked is never removed with it.
Status deleteBareKey(Key parent, std::u16string_view path);

// Gives the name of the index-th direct subkey (in creation order).
Status enumSubKey(Key key, std::uint32_t index, std::u16string& name);

// Gives the name of the index-th value (in creation order).
Status enumValue(Key key, std::uint32_t index, std::u16string& name);

// Gives the counts of subkeys and values and the longest subkey name.
Status queryInfo(Key key, KeyInfo& info);

// Gives a value's size, and with a buffer also its type and bytes (MoreData
// when the buffer is smaller than the value; size is set either way).
Status queryValue(Key key, std::u16string_view name, std::uint32_t& size, std::uint32_t* type = nullptr,
    std::uint8_t* buffer = nullptr, std::uint32_t capacity = 0);

// Creates or replaces a value with size bytes of data; NotFound when the key
// was deleted meanwhile (also by another process).
Status setValue(Key key, std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size);

// Picks the name of a new value from the names the key holds (in creation
// order); false writes nothing.
using NamePicker = std::function<bool(const std::vector<std::u16string>& names, std::u16string& name)>;

// Picks a name and writes the value in one write transaction, so that no
// other writer, in this process or another, can take the same name between.
// A pick that answers false gives InvalidArgument.
Status addValue(Key key, const NamePicker& pick, std::uint32_t type, const std::uint8_t* data, std::uint32_t size);

// Reads a value and writes what update makes of it in one write transaction,
// so that no other writer, in this process or another, changes it between
// the read and the write. update gets the stored bytes (present false, and
// no bytes, when the value is missing) and answers true with the bytes to
// write in out, or false to write nothing (InvalidArgument). It runs under
// the registry's lock and must not call the registry; an exception out of it
// rolls the transaction back and goes on to the caller.
using Updater
    = std::function<bool(const std::uint8_t* data, std::uint32_t size, bool present, std::vector<std::uint8_t>& out)>;
Status updateValue(Key key, std::u16string_view name, std::uint32_t type, const Updater& update);

// Removes a value; NotFound when the key or the value is missing.
Status deleteValue(Key key, std::u16string_view name);

// A value to write: its name and bytes.
struct NamedValue {
    std::u16string name;
    std::vector<std::uint8_t> data;
};

// Writes the values into a key that holds none, in one write transaction:
// all of them or, whatever stops it (a failure, a crash), none. A key that
// holds a value already is left as it is (InvalidArgument): another writer
// filled it first.
Status fillKey(Key key, std::uint32_t type, const std::vector<NamedValue>& values);

// From now on the waits for a lock another program holds last at most
// millis all together (each still at most 100 ms), until the next call; a
// negative millis lifts the shared bound. A loop that must go on, such as a
// game's frames, calls it once a round, so that a round waits no longer
// however many changes it makes.
void boundLockWaits(int millis);

// The waits for a lock since the last boundLockWaits: how many there were
// and the time they took, as the registry measured it.
struct LockWaits {
    std::uint32_t waits = 0;
    std::uint32_t millis = 0;
};
LockWaits lockWaits();

// Why the calling thread's last Failed answer failed: "not a database",
// "read-only", "is a folder", "is not a regular file", "is a symbolic link to
// nothing", "too many levels of symbolic links", "its folder is not a
// folder", "permission denied", "locked by another program", "database or
// disk is full", or SQLite's short text for any other cause (a constraint
// that refused a write: "constraint failed"). SQLite's full message goes to
// the debug output when it happens.
std::string failureCause();

// The database file the registry uses (resolved from the environment at each call).
std::string databasePath();

// Closes the database and every open handle; the next call opens it again.
void closeDatabase();

}  // namespace registry
}  // namespace platform
