#pragma once
// cubematch-scores --db FILE restore BACKUP: a backup put in place of the
// SQLite file so that nothing of the file it replaces can be applied to it.
#include <string>

namespace scores {

// Refuses while any connection (a server's) has the file at path open, and
// holds it from others meanwhile; copies the backup beside it and checks the
// copy (PRAGMA integrity_check, and the score tables in it); removes the
// file's log, shared memory and rollback journal; renames the copy into
// place with the file's mode and owner. Returns what it did in one line;
// throws StoreError with the cause, nothing at the path changed unless the
// copy could not be renamed once the old log was gone.
std::string restoreSqliteFile(const std::string& path, const std::string& backup);

}  // namespace scores
