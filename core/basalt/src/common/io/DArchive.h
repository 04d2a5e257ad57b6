#pragma once
// A data archive whose entries are read whole into memory by name, and the
// process-wide current archive through which the rest of the system reaches
// "game.dat".
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>

class DString;

// Entries are read whole into memory, so an entry may declare at most this
// many bytes (packed or unpacked); one declaring more is refused when the
// archive is opened, before anything is allocated for it. The engine sets it
// from the setting "ARCHIVE_ENTRY_LIMIT" (MiB).
constexpr int64_t kDefaultArchiveEntryLimit = int64_t(64) << 20;
// Sets the limit for archives opened later; values below 1 put the default back.
void setArchiveEntryLimit(int64_t bytes);
int64_t archiveEntryLimit();
// Raises DIOException from the reader's module and line, naming the entry,
// when declared passes the limit.
void checkEntryLimit(const char* module, int line, const char16_t* entry, uint64_t declared);

class DArchive : public DObject {
public:
    // A stream over the whole uncompressed entry; a missing entry raises DIOException.
    virtual DRef<DInputStream> openEntry(DRef<DString> name) = 0;
    // Whether the entry exists.
    virtual bool hasEntry(DRef<DString> name) = 0;
    // The entry's uncompressed size in bytes, -1 when it does not exist.
    virtual int32_t getEntrySize(DRef<DString> name) = 0;
    // The file name the archive was opened from (null when opened from a bare stream).
    virtual DRef<DString> getName();
    // Reads the archive's directory from the stream; a malformed archive raises.
    // The password is carried along but no format uses it.
    virtual void open(DRef<DInputStream> stream, DRef<DString> password) = 0;

    // Tries the 7z format first and falls back to zip on the same stream.
    // Every refusal raises with a message saying what is wrong: an empty
    // stream, a damaged 7z archive (when the zip reader cannot read it
    // either) or what the zip reader found.
    static DRef<DArchive> load(DRef<DInputStream> stream, DRef<DString> password);

protected:
    friend DRef<DArchive> openArchive(DRef<DString> name, DRef<DString> password);

    DRef<DString> fileName_;
};

// Opens the named file (relative to the program's folder) as an archive of
// either format and records the name in it.
DRef<DArchive> openArchive(DRef<DString> name, DRef<DString> password);

// The current archive: null when none is mounted.
void setCurrentArchive(DRef<DArchive> archive);
DRef<DArchive> getCurrentArchive();

// Mounts the named archive (7z or zip) as the current one; raises
// DIOException when one is mounted already.
void open7zipArchive(DRef<DString> name, DRef<DString> password);
// Unmounts the current archive; entry streams already open stay readable.
void close7zipArchive();
// An entry of the current archive; DIOException without one or for a missing entry.
DRef<DInputStream> open7zipEntry(DRef<DString> name);
// The size of an entry of the current archive, -1 when missing; DIOException without an archive.
int32_t get7zipEntrySize(DRef<DString> name);
