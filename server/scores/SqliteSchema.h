#pragma once
// The SQLite store's tables, and how a file of an older version of them is
// brought to this one.
#include <cstdint>

namespace scores::sqliteschema {

// The schema's version, kept in the store's meta table.
inline constexpr int64_t kSchemaVersion = 5;
// A row of scores (WITHOUT ROWID, keyed by table, installation and name)
// also holds the statistics that came with the last submission for it and
// when. A submission is appended to the journal (SqliteJournal), the row as
// it now is with those statistics, which is folded into the rows in large
// batches; meta's 'folded' says up to which entry it has been. A new
// player's row is in the journal alone until then (its entries are marked
// new_row), when the server knows every row's key; otherwise (a command, or
// a name the operator hid) it is written into scores at once. The view
// installations shows each installation's latest. A change of a row's
// score or visibility is appended to the change log, whose last pages every
// change shares, with the row as it now is; other server processes read
// the log to follow the changes (rows() reads the rows themselves). The log
// keeps the last kKeptChanges changes; meta's 'pruned' says up to which
// change it has dropped them. The rows' keys, scores and visibility are also
// held in memory (SqliteRowCache), so that a returning player's row is found
// without reading its page.
inline constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta VALUES ('schema', 5), ('changes', 0), ('pruned', 0), ('folded', 0);
CREATE TABLE IF NOT EXISTS scores (
    id INTEGER NOT NULL UNIQUE,
    score_table TEXT NOT NULL,
    installation TEXT NOT NULL,
    name TEXT NOT NULL,
    score INTEGER NOT NULL,
    reached INTEGER NOT NULL,
    changed INTEGER NOT NULL,
    hidden INTEGER NOT NULL DEFAULT 0,
    minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL,
    PRIMARY KEY (score_table, installation, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS changes (
    change INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, score INTEGER NOT NULL,
    reached INTEGER NOT NULL, hidden INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS journal (
    seq INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, installation TEXT NOT NULL,
    name TEXT NOT NULL, score INTEGER NOT NULL, reached INTEGER NOT NULL, changed INTEGER NOT NULL,
    minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL, new_row INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS hidden_names (
    score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE VIEW IF NOT EXISTS installations AS
SELECT installation, minutes, runs, width, height, platform, system_language, game_language, last_seen
FROM (SELECT *, row_number() OVER (PARTITION BY installation ORDER BY last_seen DESC, seq DESC) AS latest
    FROM (SELECT installation, minutes, runs, width, height, platform, system_language, game_language, last_seen,
            0 AS seq
        FROM scores
        UNION ALL
        SELECT installation, minutes, runs, width, height, platform, system_language, game_language, last_seen, seq
        FROM journal WHERE seq > (SELECT value FROM meta WHERE key = 'folded')))
WHERE latest = 1;
)sql";
static_assert(kSchemaVersion == 5, "the schema above is version 5");

// Versions 1 and 2 kept each installation's statistics in a table of their
// own, whose page every submission read and wrote besides its row's (and
// version 1 its rows with row ids and an index on changed, a page of each
// at random): the rows move into the tables above, in their order, each
// with its installation's statistics, and the log begins empty.
inline constexpr const char* kUpgradeTables = R"sql(
ALTER TABLE scores RENAME TO scores_old;
ALTER TABLE installations RENAME TO installations_old;
DROP INDEX IF EXISTS scores_changed;
)sql";
inline constexpr const char* kUpgradeRows = R"sql(
INSERT INTO scores (id, score_table, installation, name, score, reached, changed, hidden, minutes, runs, width,
    height, platform, system_language, game_language, last_seen)
SELECT s.id, s.score_table, s.installation, s.name, s.score, s.reached, s.changed, s.hidden,
    coalesce(i.minutes, 0), coalesce(i.runs, 0), coalesce(i.width, 0), coalesce(i.height, 0),
    coalesce(i.platform, 0), coalesce(i.system_language, ''), coalesce(i.game_language, ''),
    coalesce(i.last_seen, 0)
FROM scores_old AS s LEFT JOIN installations_old AS i USING (installation)
ORDER BY s.score_table, s.installation, s.name;
DROP TABLE scores_old;
DROP TABLE installations_old;
DELETE FROM changes;
INSERT OR REPLACE INTO meta VALUES ('pruned', (SELECT value FROM meta WHERE key = 'changes'));
UPDATE meta SET value = 5 WHERE key = 'schema';
INSERT OR REPLACE INTO meta VALUES ('rewrite', 1);
)sql";
// Version 3 wrote a returning player's submission into its row, and had no
// journal: its view is made again over both. Version 4 wrote every new row
// into scores at once: its journal gains the mark of entries whose row may
// not be there.
inline constexpr const char* kUpgradeView = "DROP VIEW installations";
inline constexpr const char* kUpgradeJournal = "ALTER TABLE journal ADD COLUMN new_row INTEGER NOT NULL DEFAULT 0";
inline constexpr const char* kUpgraded = "UPDATE meta SET value = 5 WHERE key = 'schema'";
// An upgraded file is written anew (rewriteFile), after which meta loses
// its 'rewrite' row: a file that still has it was not, or not wholly.
inline constexpr const char* kRewritten = "DELETE FROM meta WHERE key = 'rewrite'";
inline constexpr const char* kRewritePending = "SELECT EXISTS (SELECT 1 FROM meta WHERE key = 'rewrite')";
// The version of the tables, 0 for a file without them.
inline constexpr const char* kHasMeta = "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'meta'";
inline constexpr const char* kVersion = "SELECT value FROM meta WHERE key = 'schema'";

}  // namespace scores::sqliteschema
